#include "api/failures.hpp"

#include <utility>

namespace korva::api {

void throw_failure(const std::string& failure, const std::string& hint, const std::string& line,
                   std::shared_ptr<const Result> result) {
  if (!hint.empty()) throw DeckError(failure, line, hint, std::move(result));
  throw RunError(failure, 1, std::move(result));
}

}  // namespace korva::api
