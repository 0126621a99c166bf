// A JSON value as its text (nlohmann-json's dump), every string of it in
// UTF-8 first: deck text of another code page taken as Latin-1
// (core/utf8_text.hpp), so that a document is always written.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace korva {

std::string json_text(nlohmann::ordered_json value);

}  // namespace korva
