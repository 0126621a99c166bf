#include "api/failures.hpp"

#include <utility>

namespace korva::api {

namespace {

// The deck line a hint names: "deck line 9 (line 11 of the file): ..." is
// line "9".
std::string hint_line(const std::string& hint) {
  static const std::string kStart = "deck line ";
  if (hint.rfind(kStart, 0) != 0) return "";
  const std::size_t end = hint.find_first_of(" :", kStart.size());
  return hint.substr(kStart.size(), end == std::string::npos ? end : end - kStart.size());
}

}  // namespace

void throw_failure(const std::string& failure, const std::string& hint, const DeckFault& fault,
                   std::shared_ptr<const Result> result) {
  if (!hint.empty()) {
    std::string line = hint_line(hint);
    if (line.empty()) line = fault.line;
    throw DeckError(failure, std::move(line), hint, std::move(result));
  }
  throw RunError(failure, 1, std::move(result));
}

}  // namespace korva::api
