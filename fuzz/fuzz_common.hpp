// Shared by the fuzz targets: a private work folder and one in-process run of
// the program on a deck held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korva_fuzz {

// Creates (once per process) a fresh temporary folder and makes it the
// working directory; afterwards empties it, so that every run starts from the
// same empty folder. The folder is removed when the process exits.
void fresh_work_folder();

// Writes `content` to the file `name` of the work folder.
void put_file(const std::string& name, std::string_view content);

// Runs korva() on `deck` with a fixed clock; the listing is discarded.
void run_deck(const std::string& deck);

// The content of a file given at build time (the fixed decks of the
// measured-data targets).
std::string slurp(const char* path);

}  // namespace korva_fuzz
