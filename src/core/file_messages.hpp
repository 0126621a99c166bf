// The listing's messages of a deck mistake and of a file that cannot be
// read or created, shared by the deck reader, the measured-data readers and
// the outputs; and where a file of the deck is taken, for standard error.
#pragma once

#include <iosfwd>
#include <string>

namespace korva {

// Writes ( /, /, text ), the form of every deck failure message.
void deck_error(std::ostream& listing, const char* text);

// Writes the message of a file that cannot be opened or created (the
// diagram, the measured-data file, the profile file) with its 72-character
// name; file_error_text is its text.
void file_error(std::ostream& listing, const std::string& name);
std::string file_error_text(const std::string& name);

// Where the file `name` of deck line 2 or 12 was `done` ("looked for"): a
// relative name in the current folder, named absolute (the names are not
// taken in the deck's folder); an absolute name as it stands.
std::string where_taken(const std::string& name, const char* done);

}  // namespace korva
