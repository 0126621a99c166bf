// The hint for a deck line that the reader could not take: the line named
// as the deck describes it, its text quoted, and what was found there, for
// the line on standard error after the failure summary.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

// How a deck line is read.
enum class LineForm {
  kText,       // a text by columns (line 1, the title)
  kName,       // a file name in columns 1 to 72 (lines 2 and 12)
  kRadiation,  // line 4: a name or code in columns 1 and 2, or six numbers
  kFree,       // free-format numbers
  kSymbol,     // line 8: a chemical symbol and numbers by columns
};

// A deck line as the reader took it.
struct DeckLine {
  std::string line;                  // its number as the deck is described: "4", "7a"
  LineForm form = LineForm::kFree;
  std::string kinds;                 // kFree: its values in order, 'i' an integer, 'r' a real
  std::string names;                 // kFree: their names, blank-separated (the first ones)
  bool one_record = true;            // kFree: its values belong on its own record
  bool neutrons = false;             // kSymbol: the neutron table, else the X-ray table
  long long record = 0;              // its record of the deck file, counted from 1
  std::vector<std::string> records;  // the records its read took; none: the deck ended before it
};

// True for a free line read one line off: its own record held more numbers
// than it takes, or fewer so that its read went on into the next record.
bool read_off(const DeckLine& line);

// A hint and the deck line it names ("9"; "" with no hint).
struct DeckHint {
  std::string line;
  std::string text;
};

// The hint for `failed`, the line being read when the deck reader failed;
// `off` the first earlier line read one line off, if any: of `failed`, or of
// `off` when that is the more likely fault. Its text is "" when nothing
// wrong is found in the line (the listing's message says it all).
DeckHint deck_hint(const DeckLine& failed, const std::optional<DeckLine>& off);

// The hint for a line whose values were read but refused: the line named
// and quoted, the values meant (`values` of them from `value`, counted from
// 0; none for value -1) with their names and texts, then `why`, e.g.
// deck line 5: "0.02 0.02 -150. 5. 0.003": value 3 (r) "-150." must be positive
std::string refusal_hint(const DeckLine& line, int value, int values, std::string_view why);

// What may not be what it seems in a line the reader took, each as it
// follows "korva: warning: ": when its values could all be read, a count of
// numbers other than it reads (more on its records than it takes, or, for a
// line of its own record, fewer, so that the read went on into the next
// line); and a comma between two digits of its values (a separator, so that
// "0,02" is read as 0 and 2).
std::vector<std::string> line_warnings(const DeckLine& line);

}  // namespace korva
