// The one error type of a run that cannot go on. It carries what the listing
// says of the failure (its message records, as the listing prints them),
// the one line standard error says, the deck line at fault with its hint,
// the phase that failed and the exit status. The phases throw it; every
// program (korva, korva-plan, korva-deck, the library and its Python module)
// catches it once and turns it into its listing, its standard-error lines
// and its status.
#pragma once

#include <stdexcept>
#include <string>

#include "core/deck_fault.hpp"
#include "core/notes.hpp"

namespace korva {

// The phases of a run, in their order.
enum class Phase {
  kDeck,           // the deck's lines
  kOutputs,        // the outputs' names and checks
  kLattice,        // the cell and the primary's lattice values
  kCrystalReport,  // the primary reflection and the bulk crystal
  kMeasuredData,   // the measured-data file and the incident intensity
  kPasses,         // the wavelength passes and their event search
  kScan,           // the scan's books and summary
  kWriting,        // the listing and the files written
};

// The phase's name as messages say it ("the crystal report").
const char* phase_name(Phase phase);

// The exit status of every failed run.
inline constexpr int kFailedRun = 1;

struct Failure : std::runtime_error {
  // summary: the line for standard error ("" takes it from the records,
  // as message_summary does).
  Failure(Phase phase, Notes records, std::string summary = "", DeckFault fault = {},
          std::string hint = "", std::string hint_line = "");

  Phase phase;
  Notes records;     // what the listing says of it, in order
  DeckFault fault;   // values of a deck line refused after the deck ("" line: none)
  std::string hint;       // the deck reader's own hint of the line at fault ("" : none)
  std::string hint_line;  // the deck line the hint names ("9")
  int exit_status = kFailedRun;
};

// A message's text in one line: its last paragraph (the lines after the
// last empty one), with earlier paragraphs added while it is shorter than a
// sentence, at most three paragraphs of at most three lines each; blanks
// collapsed.
std::string message_summary(const std::string& text);

}  // namespace korva
