// Shared by the fuzz targets: a private work folder, the files put into it,
// the deck's file names kept inside it, and the fixed clock of a run.
#pragma once

#include <string>
#include <string_view>

#include "core/zeit.hpp"

namespace korva_fuzz {

// Creates (once per process) a fresh folder and makes it the working
// directory: in $TMPDIR when it is set, else under /dev/shm when there is
// one (in memory, where the syncs of the staged outputs cost nothing), else
// in the system's temporary folder. It is removed when the process exits
// (not after a finding, which ends the process at once: fuzz/run.sh gives
// every run a TMPDIR of its own and removes it).
void enter_work_folder();

// Writes `content` to the file `name` of the work folder.
void put_file(const std::string& name, std::string_view content);

// Writes the test measured-data files of the end-to-end cases into the work
// folder, one of each form: si222.dat (CAD-4 blocks), si222.obs (CAD-4
// list), si222.fio (beamline blocks), si222-beam.obs (beamline list),
// si222.neu (neutrons). Their contents are read once.
void put_measured_files();

// Whether `name` is one of those files; puts it back as it was when it is.
bool put_back_measured_file(const std::string& name);

// The content of a file given at build time (decks, data files).
std::string slurp(const char* path);

// The deck with the names that could reach outside the work folder (an
// absolute name, a name with '/' or "..") replaced by a fixed name inside
// it: line 2 (the diagram) and every line from line 12 on, where the
// measured-data name stands (the profile file's name is derived from it).
std::string confined_deck(std::string_view input);

// The clock of every run: a fixed date and time.
korva::Clock fixed_clock();

}  // namespace korva_fuzz
