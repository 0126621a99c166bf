// What a run's results are, as plain values: everything the results document
// holds (the deck's values as the run took them, the crystal report, the
// passes with their listed events, the scan summary, the profile grid, the
// psi-lambda curves of the first pass's events, how the run ended), collected
// once from the finished run state. The document (output/results) is written
// from them, and the library's result is made of them: one structure, the
// public API's values.
#pragma once

#include <string>

#include "korva/run_values.hpp"
#include "output/run_state.hpp"

namespace korva {

// How a run ended, as the driver says it.
struct RunOutcome {
  int exit_status = 0;   // 0 complete, 1 failed
  std::string failure;   // the one-line reason of a failed run, "" otherwise
};

// The document's values (korva/run_values.hpp, the public API's own): the
// profile's measured scan NaN where nothing was measured.
using RunResults = api::RunValues;

// The results of a run that ended with `outcome`: a failed run's with what
// it had computed when it ended (the passes it finished, no summary,
// profile or curves).
RunResults collect_results(const RunState& st, const FileNames& names, const RunOutcome& outcome);

}  // namespace korva
