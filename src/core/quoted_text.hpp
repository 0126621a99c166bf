// A line of an input quoted in a message: as one line, its trailing blanks
// dropped, control characters (ESC, BEL, NUL, ...) shown as '?' so that
// they neither act on the terminal nor cut the message, and at most its
// first 80 characters (not cut inside a UTF-8 character), then "...".
#pragma once

#include <string>
#include <string_view>

namespace korva {

std::string quoted_text(std::string_view text);

}  // namespace korva
