// The edit (Levenshtein) distance of two words: the least number of
// insertions, deletions and substitutions that make one into the other;
// for the nearest names offered after a slip of typing.
#pragma once

#include <cstddef>
#include <string_view>

namespace korva {

std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace korva
