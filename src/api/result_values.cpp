// The public Result filled from the results the document is written from.
#include "api/run_record.hpp"
#include "core/version.hpp"
#include "output/results.hpp"

namespace korva::api {

void fill_result(const RunResults& from, Result& to) {
  static_cast<RunValues&>(to) = from;
  to.version = std::string(kVersion);
  to.format = kResultsFormat;
  to.exit_status = from.status.exit_status;
}

}  // namespace korva::api
