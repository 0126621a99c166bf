// The listing's texts of a deck mistake and of a file that cannot be read
// or created, shared by the deck reader, the measured-data readers and the
// outputs; and where a file of the deck is taken, for standard error.
#pragma once

#include <string>

namespace korva {

// ( /, /, text ), the form of every deck failure message.
std::string deck_error_text(const char* text);

// The message of a file that cannot be opened or created (the diagram, the
// measured-data file, the profile file) with its 72-character name.
std::string file_error_text(const std::string& name);

// Where the file `name` of deck line 2 or 12 was `done` ("looked for"): a
// relative name in the current folder, named absolute (the names are not
// taken in the deck's folder); an absolute name as it stands.
std::string where_taken(const std::string& name, const char* done);

}  // namespace korva
