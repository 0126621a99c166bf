// The outputs of a run never touch its inputs: once the deck has named
// every file, neither the diagram, the profile file nor a results file of
// the command line may be the deck, the listing (standard output), the
// measured-data file or another output. A collision is refused before
// anything is written to any output; then the profile file is created.
#pragma once

#include <iosfwd>
#include <string>

#include "core/file_identity.hpp"
#include "output/run_state.hpp"

namespace korva {

// The files the main program connected the run to.
struct StandardFiles {
  FileId deck;     // the deck: standard input or the file named on the command line
  FileId listing;  // standard output
  bool deck_named = false;  // the deck is a file of the command line, not standard input
};

// The machine-readable results the command line asked for ("" for none).
struct ResultFiles {
  std::string json;        // the results document
  std::string events_csv;  // the events table
  std::string report;      // the interactive report (HTML)
};

// Returns false after the message that ends the run, in the style of the
// file messages: the output's name, then which input it is.
bool prepare_outputs(RunState& st, const FileNames& names, const StandardFiles& standard,
                     const ResultFiles& results, std::ostream& listing);

// The file the results document would overwrite, in the words of the
// messages ("the measured-data file"), or "" when it is none of the run's
// inputs and other outputs known so far: for a run that failed before, or
// because, its outputs were checked.
std::string overwritten_by_results(const RunState& st, const FileNames& names,
                                   const StandardFiles& standard, const ResultFiles& results);

}  // namespace korva
