// What a Result of the library keeps of its run for the writers: the
// results as the document holds them, the finished run state (for the
// events table and the report), the file names of the deck, and the
// diagram and profile file as the run wrote them into memory.
#pragma once

#include <memory>
#include <string>

#include "core/state.hpp"
#include "korva/result.hpp"
#include "output/run_results.hpp"

namespace korva::api {

struct RunRecord {
  RunResults results;
  std::unique_ptr<RunState> state;
  FileNames names;
  std::string diagram;  // a complete run's only
  std::string profile;  // a complete run's only
};

// The public result filled from the run's results.
void fill_result(const RunResults& from, Result& to);

}  // namespace korva::api
