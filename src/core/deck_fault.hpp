// The deck lines as the reader took them and the values of one that a
// phase refused: what the hint of a failure found after the deck is made of.
#pragma once

#include <cstddef>
#include <string>

namespace korva {

// A deck line as the reader took it, kept for the hint of a failure that a
// later phase finds in its values: its number as the deck is described
// ("9"), the record of the file that holds its first values (from 1) and the
// text of that record (its first kKeptText characters).
struct DeckRecord {
  std::string line;
  long long record = 0;
  std::string text;
};
inline constexpr std::size_t kKeptText = 256;

// Values of a deck line that were read but refused, by the deck reader or a
// later phase: the line ("5"; "" for none), on the atom lines the atom (from
// 0, in deck order), the first value at fault (from 0; -1 for the line as a
// whole) and how many are meant, and why, as the hint ends ("must be
// positive").
struct DeckFault {
  std::string line;
  int atom = 0;
  int value = -1;
  int values = 1;
  std::string why;
};

}  // namespace korva
