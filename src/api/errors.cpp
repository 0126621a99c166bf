#include "korva/errors.hpp"

#include <utility>

namespace korva::api {

RunError::RunError(const std::string& message, int status, std::shared_ptr<const Result> r)
    : Error(message), exit_status(status), result(std::move(r)) {}

DeckError::DeckError(const std::string& message, std::string l, std::string h,
                     std::shared_ptr<const Result> r)
    : RunError(message, 1, std::move(r)), line(std::move(l)), hint(std::move(h)) {}

Cancelled::Cancelled() : Error("the run was cancelled") {}

}  // namespace korva::api
