// A failed run of korva as the exception of the library: DeckError when
// its hint names a deck line, RunError otherwise.
#pragma once

#include <memory>
#include <string>

#include "korva/errors.hpp"

namespace korva::api {

// failure: the summary standard error gives after "korva: the run failed: ";
// hint: its second line without "korva: " ("" for none); line: the deck
// line the hint names.
[[noreturn]] void throw_failure(const std::string& failure, const std::string& hint,
                                const std::string& line, std::shared_ptr<const Result> result);

}  // namespace korva::api
