// A failed run of korva as the exception of the library: DeckError when
// its hint names a deck line, RunError otherwise.
#pragma once

#include <memory>
#include <string>

#include "core/deck_fault.hpp"
#include "korva/errors.hpp"

namespace korva::api {

// failure: the summary standard error gives after "korva: the run failed: ";
// hint: its second line without "korva: " ("" for none).
[[noreturn]] void throw_failure(const std::string& failure, const std::string& hint,
                                const DeckFault& fault, std::shared_ptr<const Result> result);

}  // namespace korva::api
