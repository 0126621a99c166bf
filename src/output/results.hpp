// The results document: one JSON object per run for programs to read (a
// script, a notebook, pandas), beside the listing. It holds the version,
// the deck values, the crystal report, every wavelength pass with its
// primary and the events its listing printed, the profile grid, the scan
// summary and how the run ended. Single-precision values are written in
// their shortest round-trip form; docs/results.schema.json describes every
// member.
#pragma once

#include <iosfwd>
#include <string>

#include "core/state.hpp"
#include "output/run_results.hpp"

namespace korva {

// The version of the document's layout; a reader checks it before it reads.
inline constexpr int kResultsFormat = 1;

// Writes the document; the stream's state tells whether every write
// succeeded. A failed run is written with what it had computed when it
// ended (the passes it finished, no profile before the profile was made).
void write_results(std::ostream& out, const RunState& st, const FileNames& names,
                   const RunOutcome& outcome);

// The document of the results collected from a run (output/run_results).
void write_results(std::ostream& out, const RunResults& results);

}  // namespace korva
