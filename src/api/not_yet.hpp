// What a function of the API that is not written yet throws.
#pragma once

#include <string>

#include "korva/errors.hpp"

namespace korva::api {

[[noreturn]] inline void not_implemented_yet(const char* what) {
  throw RunError(std::string(what) + ": not implemented yet");
}

}  // namespace korva::api
