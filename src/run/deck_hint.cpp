/*
 * Repeats the read of a deck line on its quoted text and turns what it finds into one sentence for
 * the user. deck_hint chooses between the line that failed and an earlier one read one line off,
 * and own_hint passes the failed line to the check for its form. free_values splits records into
 * values and find_free compares them with the kinds the line should hold; the warnings, the
 * read-off test and the hints for free lines build on these two, so their counts and positions
 * agree. An empty hint means that nothing wrong was found in the line.
 */
#include "run/deck_hint.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <span>
#include <string_view>

#include "core/edit_distance.hpp"
#include "core/quoted_text.hpp"
#include "core/record.hpp"
#include "core/tube_lines.hpp"
#include "crystal/tables/neutron_lengths.hpp"
#include "crystal/tables/xray_scattering.hpp"

namespace korva {

namespace {

// The file names of lines 2 and 12 end by this column.
constexpr std::size_t kNameColumns = 72;
// Nearest symbols: at most this many, at most this many edits away.
constexpr std::size_t kMostNearest = 5;
constexpr std::size_t kMostEdits = 2;

// The forms of line 4: "the radiation is Cu, Mo or Ag (K-alpha doublets), ...".
std::string radiation_forms() {
  std::string tubes;
  for (std::size_t i = 0; i < std::size(kTubes); ++i) {
    // The last name is joined by " or ": with three names, i = 1 gives ", " and i = 2 gives " or
    // ".
    if (i > 0) tubes += i + 1 < std::size(kTubes) ? ", " : " or ";
    tubes += kTubes[i].name;
  }
  return "the radiation is " + tubes +
         " (K-alpha doublets), \"1 \"/\"2 \" (synchrotron), \"3 \" (neutrons), or six numbers "
         "lambda1 dlam1 w1 lambda2 dlam2 w2";
}
// symbol_hint shows this text to the user, so the columns must agree with those of kXray there.
constexpr std::string_view kSymbolColumns =
    "symbol 1-4, f' 5-14, f'' 15-24, 0 or 1 in 25";
// The same for kNeutron, whose fields pass over columns 15-24.
constexpr std::string_view kNeutronColumns = "symbol 1-4, b 5-14, 0 or 1 in 25";

// Takes blanks and tabs off the end only. Leading ones stay, since symbol_hint must still see a
// symbol that starts too far right.
std::string trimmed(std::string_view s) {
  const std::size_t end = s.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// An empty text counts as blank too.
bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// "deck line 9", and where the file's record number differs, "(line 12 of
// the file)".
std::string where(const DeckLine& l, long long record) {
  // "7a" never equals a record number, so that line is always given with its record.
  std::string s = "deck line " + l.line;
  if (l.line != std::to_string(record)) s += " (line " + std::to_string(record) + " of the file)";
  return s;
}

std::string numbers(std::size_t n) { return std::to_string(n) + (n == 1 ? " number" : " numbers"); }

// Counts from 0: k = 1 of "a b c" gives "b". Past the last name the result is "", which callers
// take as a value without a name, so the names may be fewer than the kinds.
std::string word(std::string_view names, std::size_t k) {
  std::size_t pos = 0;
  for (std::size_t i = 0;; ++i) {
    pos = names.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos) return "";
    const std::size_t end = std::min(names.find(' ', pos), names.size());
    if (i == k) return std::string(names.substr(pos, end - pos));
    pos = end;
  }
}

// Leaves the decision to rec::read_free, where 0 means success, instead of having a number syntax
// of its own. The value read is dropped.
bool is_integer(std::string_view t) {
  int v = 0;
  const rec::FreeTarget target[] = {&v};
  return rec::read_free(t, target) == 0;
}

bool is_real(std::string_view t) {
  float v = 0;
  const rec::FreeTarget target[] = {&v};
  return rec::read_free(t, target) == 0;
}

// One value of a free read, the record (index into the records) it is on
// and the position after it there.
struct Token {
  // The value alone, with a repeat count r* already taken off.
  std::string text;
  std::size_t record;
  // The separator after the value, or the end of the record; line_warnings looks here for a comma.
  std::size_t end;
};

// The values of a free read over the records as the reader takes them
// (separated by blanks, tabs or commas; r*v stands for r values v; a '/'
// ends the list), at most `most` of them.
std::vector<Token> free_values(const std::vector<std::string>& records, std::size_t most,
                               bool& ended_by_slash) {
  std::vector<Token> out;
  ended_by_slash = false;
  for (std::size_t r = 0; r < records.size() && out.size() < most; ++r) {
    const std::string& s = records[r];
    std::size_t pos = 0;
    while (out.size() < most) {
      pos = s.find_first_not_of(" \t,", pos);
      if (pos == std::string::npos) break;
      // Seen only if fewer than `most` values came before it; find_free then accepts the values
      // left out.
      if (s[pos] == '/') {
        ended_by_slash = true;
        return out;
      }
      // A '/' also ends a value that it touches: "5/" gives 5, and the next turn finds the slash.
      const std::size_t end = std::min(s.find_first_of(" \t,/", pos), s.size());
      std::string tok = s.substr(pos, end - pos);
      pos = end;
      std::size_t repeat = 1;
      const std::size_t star = tok.find('*');
      // "3*0.5" gives 0.5 three times, all with the same record and end. A '*' in front, or after
      // a text that is no integer, stays in the value for the number checks to judge.
      if (star != std::string::npos && star > 0 && is_integer(tok.substr(0, star))) {
        repeat = static_cast<std::size_t>(std::max(1, std::stoi(tok.substr(0, star))));
        tok.erase(0, star + 1);
        // The 0 passes as an integer and as a real, so a null value is counted and not reported as
        // bad.
        if (tok.empty()) tok.push_back('0');  // r*: null values, the targets kept
      }
      // The limit also holds back a huge repeat count, which would otherwise fill the memory.
      for (std::size_t i = 0; i < repeat && out.size() < most; ++i) out.push_back({tok, r, end});
    }
  }
  return out;
}

// What a free read of the records finds.
struct FreeFinding {
  enum class Kind { kFine, kBad, kShort } kind = Kind::kFine;
  std::size_t value = 0;   // kBad: the value, from 0
  std::size_t record = 0;  // kBad: the record it is on
  std::string token;       // kBad: its text
  // At most the number of kinds, as find_free asks for no more values; leading_numbers counts a
  // record without that limit.
  std::size_t own = 0;     // the values of the first record with any
  // Equal to the number of records when all are blank, so it must be checked before it is used as
  // an index.
  std::size_t first = 0;   // that record
  std::size_t found = 0;   // kShort: the values of all records
};

// Stops at the first value that is missing or of the wrong type. With kinds "rri" and the records
// "1.5 2" and "x", own is 2 and the finding is kBad with value 2, record 1 and token "x".
FreeFinding find_free(const std::vector<std::string>& records, std::string_view kinds) {
  FreeFinding f;
  while (f.first < records.size() && blank(records[f.first])) ++f.first;
  bool slash = false;
  const std::vector<Token> values = free_values(records, kinds.size(), slash);
  for (const Token& t : values) f.own += t.record == f.first ? 1 : 0;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (k >= values.size()) {
      // A list ended by '/' is a complete read, so it stays kFine with fewer values than kinds.
      if (slash) return f;
      f.kind = FreeFinding::Kind::kShort;
      f.found = values.size();
      return f;
    }
    const std::string& t = values[k].text;
    if (kinds[k] == 'i' ? !is_integer(t) : !is_real(t)) {
      f.kind = FreeFinding::Kind::kBad;
      f.value = k;
      f.record = values[k].record;
      f.token = t;
      return f;
    }
  }
  return f;
}

// The numbers at the start of a record (up to the first text that is none).
std::size_t leading_numbers(std::string_view s) {
  bool slash = false;
  // The limit is above what a record of this length can hold without repeats, and it bounds those
  // that r*v adds. "1 2 3 atoms 4" gives 3.
  const std::vector<Token> values = free_values({std::string(s)}, s.size() + 1, slash);
  std::size_t n = 0;
  while (n < values.size() && is_real(values[n].text)) ++n;
  return n;
}

// The finding must come from a read with the same kinds, so that f.value is a valid index. The
// text counts values from 1. Where an integer is due, a text that still reads as a real, such as
// "2.5", gets a message about the decimal point.
std::string bad_value(const DeckLine& l, const FreeFinding& f) {
  std::string s = "value " + std::to_string(f.value + 1);
  const std::string name = word(l.names, f.value);
  if (!name.empty()) s += " (" + name + ")";
  s += " ";
  s += quoted_text(f.token);
  if (l.kinds[f.value] == 'i') {
    s += is_real(f.token) ? ": an integer is written without a decimal point" : " is not an integer";
  } else {
    s += " is not a number";
  }
  return s;
}

// The record named is the one where the line would have begun.
std::string ends_before(const DeckLine& l, std::string_view expected) {
  return where(l, l.record) + ": the deck ends before this line; " + std::string(expected);
}

std::string expected_values(const DeckLine& l) {
  std::string s = numbers(l.kinds.size()) + " expected";
  if (!l.names.empty()) s += " (" + l.names + ")";
  return s;
}

// The hint of a free line from what its read finds; "" when it finds
// nothing wrong.
std::string free_hint(const DeckLine& l, const FreeFinding& f) {
  using Kind = FreeFinding::Kind;
  const std::size_t n = l.kinds.size();
  // Blank records hold no value, so a line that found nothing else is reported as missing.
  if (f.first >= l.records.size()) return ends_before(l, expected_values(l));
  // l.record is the first record the read took: with record 12 and two blank ones in front, the
  // text quoted is that of record 14.
  const std::string own = where(l, l.record + static_cast<long long>(f.first)) + ": " +
                          quoted_text(l.records[f.first]) + ": ";
  const bool went_on = l.one_record && f.own < n;
  // When one_record is set, a bad value on a later record belongs to the next line. It is left to
  // the went_on case below, which then holds, since fewer than n values stood on the first record.
  if (f.kind == Kind::kBad && (f.record == f.first || !l.one_record)) {
    std::string s = where(l, l.record + static_cast<long long>(f.record)) + ": " +
                    quoted_text(l.records[f.record]) + ": " + bad_value(l, f);
    // The reader takes line 12 only after the nine numbers of line 11.
    if (l.line == "11" && f.value == 0) {
      s += "; the measured-data file of line 12 is named only after the UB matrix of line 11";
    }
    return s;
  }
  // All values found stand on the line's own record, so the read met the end of the deck looking
  // for the rest.
  if (f.kind == Kind::kShort && f.found == f.own) {
    return own + numbers(n) + " expected, " + std::to_string(f.found) + " found, and the deck ends";
  }
  if (f.kind == Kind::kShort && !l.one_record) {
    return own + numbers(n) + " expected, " + std::to_string(f.found) + " found, and the deck ends";
  }
  // Also reached by kShort when the next line gave some values: with 6 expected, 4 on the own
  // record and 1 after it, the message says 4, the count the user sees on the quoted line.
  if (went_on) {
    return own + numbers(n) + " expected, " + std::to_string(f.own) +
           " found (the read went on into the next line)";
  }
  return "";
}

// The hint of an earlier line read one line off, when a later line failed.
std::string off_hint(const DeckLine& off, const DeckLine& failed) {
  // `off` must have passed read_off, which makes sure that the record at f.first exists.
  const FreeFinding f = find_free(off.records, off.kinds);
  const std::size_t n = off.kinds.size();
  const std::string later = " (the reading failed later, on line " + failed.line + ")";
  const std::string head = where(off, off.record + static_cast<long long>(f.first)) + ": " +
                           quoted_text(off.records[f.first]) + ": " + numbers(n) + " expected, ";
  const std::size_t held = leading_numbers(off.records[f.first]);
  if (held > n) {
    return head + std::to_string(held) + " found: is line " + off.line + " missing?" + later;
  }
  return head + std::to_string(f.own) + " found, so the read took the rest from the next line" +
         later;
}

// Expects a text without leading blanks. The blank after the digit keeps "1.54" from passing as
// code 1, and the bare digits cover a record that ends right after its code.
bool starts_with_code(std::string_view s) {
  if (find_tube(s) != nullptr) return true;
  for (const std::string_view code : {"1 ", "2 ", "3 "}) {
    if (s.substr(0, code.size()) == code) return true;
  }
  return s == "1" || s == "2" || s == "3";
}

// The code of line 4: its first two characters.
std::string radiation_code(const DeckLine& l) {
  // The padding turns a record of the one character "3" into "3 ", the form the callers compare
  // with.
  return l.records.empty() ? std::string() : (l.records.front() + "  ").substr(0, 2);
}

// Line 4 as the free read of its code takes it.
DeckLine radiation_as_free(const DeckLine& l) {
  const std::string code = radiation_code(l);
  DeckLine as_free = l;
  as_free.form = LineForm::kFree;
  as_free.one_record = true;
  // The code itself is the first value, an integer: "3 1.5 0.01" holds three values, and lambda is
  // called value 2 in a message.
  if (code == "1 " || code == "2 ") {
    as_free.kinds = "irriiir";
    as_free.names = "code lambda a_mono h k l f_mono";
  } else if (code == "3 ") {
    as_free.kinds = "irr";
    as_free.names = "code lambda dlam";
  } else {
    as_free.kinds = "rrrrrr";
    as_free.names = "lambda1 dlam1 w1 lambda2 dlam2 w2";
  }
  return as_free;
}

std::string radiation_hint(const DeckLine& l) {
  if (l.records.empty()) return ends_before(l, radiation_forms());
  const std::string& text = l.records.front();
  const std::string head = where(l, l.record) + ": " + quoted_text(text) + ": ";
  const std::size_t first = text.find_first_not_of(" \t");
  // Tested before the values: " 3 1.5 0.01" has the code " 3", so it would be judged as six
  // numbers and reported as too short.
  if (first != 0 && first != std::string::npos && starts_with_code(text.substr(first))) {
    return head + "the radiation must start in column 1";
  }
  const std::string code = radiation_code(l);
  const DeckLine as_free = radiation_as_free(l);
  const FreeFinding f = find_free(as_free.records, as_free.kinds);
  using Kind = FreeFinding::Kind;
  if (f.kind == Kind::kBad) {
    // Without a code and without a number in front, the line matches none of the accepted forms,
    // so these are listed rather than one value called bad.
    if (code != "1 " && code != "2 " && code != "3 " && f.value == 0) {
      return head + radiation_forms();
    }
    return head + bad_value(as_free, f);
  }
  if (f.kind == Kind::kShort) {
    std::string s = head + numbers(as_free.kinds.size()) + " expected, " +
                    std::to_string(f.found) + " found";
    if (code == "1 " || code == "2 " || code == "3 ") return s + " (" + as_free.names + ")";
    return s + "; " + radiation_forms();
  }
  // The values could all be read, so for codes 1 and 2 the failure is put down to what they say
  // together.
  if (code == "1 " || code == "2 ") {
    return head + "the monochromator a_mono h k l cannot reflect this wavelength";
  }
  return "";
}

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for a negative char, which a byte above 127 may be, hence the cast
  // to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The symbols of the table nearest to `symbol`: those that begin with it
// (letters of either case), else those fewest edits away (at most
// kMostEdits), in table order.
std::vector<std::string> nearest_symbols(const std::string& symbol, bool neutrons) {
  std::vector<std::string> table;
  if (neutrons) {
    for (const NeutronEntry& e : neutron_table) table.push_back(trimmed(e.symbol));
  } else {
    for (const XrayEntry& e : symtab) table.push_back(trimmed(e.symbol));
  }
  const std::string key = lower(symbol);
  std::vector<std::string> out;
  for (const std::string& t : table) {
    // rfind at position 0 tests the beginning only. An exact symbol matches as well, and an empty
    // key matches every symbol, which gives the first ones of the table.
    if (out.size() < kMostNearest && lower(t).rfind(key, 0) == 0) out.push_back(t);
  }
  // Typing errors are considered only if no symbol begins with the text.
  if (!out.empty()) return out;
  std::size_t best = kMostEdits + 1;
  for (const std::string& t : table) best = std::min(best, edit_distance(key, lower(t)));
  // Only the smallest distance counts: a symbol one edit away keeps out those two edits away.
  for (const std::string& t : table) {
    if (out.size() < kMostNearest && edit_distance(key, lower(t)) == best) out.push_back(t);
  }
  return out;
}

// Neutral atoms whose symbol in the tables is not the element's.
struct NeutralSpelling {
  std::string_view element, written, name;
};
// symbol_hint compares the element with exact case and puts this advice before the nearest
// symbols.
constexpr NeutralSpelling kNeutralSpellings[] = {{"Si", "Siv", "silicon"}};

// The checks run in order: line absent, line blank, number fields from left to right, then the
// symbol. The first fault ends them, so a bad number is named even if the symbol is unknown too.
std::string symbol_hint(const DeckLine& l) {
  const std::string_view columns = l.neutrons ? kNeutronColumns : kSymbolColumns;
  if (l.records.empty()) {
    return ends_before(l, "a chemical symbol line expected (" + std::string(columns) + ")");
  }
  const std::string& text = l.records.front();
  const std::string head = where(l, l.record) + ": " + quoted_text(text) + ": ";
  if (blank(text)) return head + "an empty line; a chemical symbol line expected (" + std::string(columns) + ")";
  // The fields by columns, each read on its own to find the one at fault.
  struct Field {
    // Must agree with `from` and `width`: "( 14X, F10.4 )" skips 14 characters and reads ten,
    // which are columns 15-24.
    const char* layout;
    std::size_t from, width;  // its columns, from 0
    const char* columns;
    const char* name;
    bool integer;
  };
  static const Field kXray[] = {{"( 4X, F10.4 )", 4, 10, "columns 5-14", "f'", false},
                                {"( 14X, F10.4 )", 14, 10, "columns 15-24", "f''", false},
                                {"( 24X, I1 )", 24, 1, "column 25", "0 or 1", true}};
  static const Field kNeutron[] = {{"( 4X, F10.4 )", 4, 10, "columns 5-14", "b", false},
                                   {"( 24X, I1 )", 24, 1, "column 25", "0 or 1", true}};
  const std::span<const Field> fields = l.neutrons ? std::span<const Field>(kNeutron)
                                                   : std::span<const Field>(kXray);
  for (const Field& field : fields) {
    int i = 0;
    float x = 0;
    const rec::Layout layout(field.layout);
    const rec::Layout::Target t[] = {field.integer ? rec::Layout::Target(&i)
                                                   : rec::Layout::Target(&x)};
    if (layout.read(text, t) != 0) {
      // substr throws when it starts beyond the end of the text, so a field past the end of a
      // short record is quoted as empty.
      const std::string got =
          field.from < text.size() ? text.substr(field.from, field.width) : std::string();
      return head + field.columns + " (" + field.name + ") hold " + quoted_text(got) +
             ", not a number; the line is read by columns: " + std::string(columns);
    }
  }
  // Columns 1-4 without trailing blanks; a leading blank survives for the next test.
  const std::string symbol = trimmed((text + "    ").substr(0, 4));
  if (!symbol.empty() && (symbol[0] == ' ' || symbol[0] == '\t')) {
    return head + "the symbol must start in column 1";
  }
  std::vector<std::string> near = nearest_symbols(symbol, l.neutrons);
  const std::string table = l.neutrons ? "the neutron table" : "the X-ray table";
  // Case matters here, though nearest_symbols ignores it: where the table holds "Fe", "FE" is not
  // accepted as known.
  if (std::find(near.begin(), near.end(), symbol) != near.end()) return "";  // a known symbol
  std::string s = head;
  for (const NeutralSpelling& n : kNeutralSpellings) {
    if (symbol == n.element) {
      s += "neutral " + std::string(n.name) + " is written " + std::string(n.written) + "; ";
    }
  }
  if (near.empty()) return s + "no symbol of " + table + " is near " + quoted_text(symbol);
  s += "nearest symbols of " + table + ":";
  for (std::size_t i = 0; i < near.size(); ++i) s += (i == 0 ? " " : ", ") + near[i];
  return s;
}

std::string name_hint(const DeckLine& l) {
  if (l.records.empty()) return ends_before(l, "a file name expected (columns 1-72)");
  const std::string& text = l.records.front();
  // With trailing blanks gone, the length is the column of the last character: 72 passes and 73
  // gets the hint.
  const std::string t = trimmed(text);
  if (t.size() <= kNameColumns) return "";
  return where(l, l.record) + ": " + quoted_text(text) + ": the name must end by column 72 (it ends in column " +
         std::to_string(t.size()) + ")";
}

// A result of "" lets deck_hint go on to an earlier line read one line off. A title can be any
// text, so only its absence is a fault.
std::string own_hint(const DeckLine& l) {
  switch (l.form) {
    case LineForm::kText:
      return l.records.empty() ? where(l, l.record) + ": the deck is empty" : "";
    case LineForm::kName:
      return name_hint(l);
    case LineForm::kRadiation:
      return radiation_hint(l);
    case LineForm::kSymbol:
      return symbol_hint(l);
    case LineForm::kFree:
      return free_hint(l, find_free(l.records, l.kinds));
  }
  return "";
}

// The numbers of the records from `first` on, as many as each holds at its
// start.
std::size_t numbers_held(const std::vector<std::string>& records, std::size_t first) {
  // The records "1 2 3" and "4 5 x" give 5.
  std::size_t n = 0;
  for (std::size_t r = first; r < records.size(); ++r) n += leading_numbers(records[r]);
  return n;
}

// The text around position `at` of `s` up to the blanks before and after it.
std::string word_around(const std::string& s, std::size_t at) {
  // For "5. 0,02" and the comma at position 4, the blank before is at 2, so the result is "0,02".
  const std::size_t before = s.find_last_of(" \t", at);
  const std::size_t from = before == std::string::npos ? 0 : before + 1;
  const std::size_t to = std::min(s.find_first_of(" \t", at), s.size());
  return s.substr(from, to - from);
}

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string refusal_hint(const DeckLine& l, int value, int values, std::string_view why) {
  if (l.records.empty()) return where(l, l.record) + ": " + std::string(why);
  // The search stops at the last record, so there is one to quote even if all are blank.
  std::size_t first = 0;
  while (first + 1 < l.records.size() && blank(l.records[first])) ++first;
  std::string s =
      where(l, l.record + static_cast<long long>(first)) + ": " + quoted_text(l.records[first]) + ": ";
  if (value >= 0 && values > 0) {
    const DeckLine v = l.form == LineForm::kRadiation ? radiation_as_free(l) : l;
    const auto from = static_cast<std::size_t>(value);
    const auto to = from + static_cast<std::size_t>(values);
    bool slash = false;
    const std::vector<Token> tokens = free_values(v.records, to, slash);
    std::string names, texts;
    for (std::size_t k = from; k < to; ++k) {
      const std::string name = word(v.names, k);
      if (!name.empty()) names += (names.empty() ? "" : " ") + name;
      // The list may be shorter than asked for, as after a '/'; the value is then named without
      // its text.
      if (k < tokens.size()) texts += (texts.empty() ? "" : " ") + tokens[k].text;
    }
    s += values == 1 ? "value " + std::to_string(from + 1)
                     : "values " + std::to_string(from + 1) + (values == 2 ? " and " : " to ") +
                           std::to_string(to);
    if (!names.empty()) s += " (" + names + ")";
    if (!texts.empty()) s += " " + quoted_text(texts);
    s += " ";
  }
  return s + std::string(why);
}

std::vector<std::string> line_warnings(const DeckLine& l) {
  // A line that names a tube has no list of values to compare.
  if (l.form == LineForm::kRadiation && find_tube(radiation_code(l)) != nullptr) return {};
  if (l.form != LineForm::kFree && l.form != LineForm::kRadiation) return {};
  const DeckLine v = l.form == LineForm::kRadiation ? radiation_as_free(l) : l;
  const FreeFinding f = find_free(v.records, v.kinds);
  if (f.first >= v.records.size()) return {};
  const std::size_t n = v.kinds.size();
  std::vector<std::string> out;
  const std::string line = quoted_text(v.records[f.first]);
  const std::string at = where(v, v.record + static_cast<long long>(f.first));
  if (f.kind == FreeFinding::Kind::kFine) {
    // f.own cannot show a surplus, as find_free stops after n values, so the numbers are counted
    // again without that limit.
    const std::size_t held =
        v.one_record ? leading_numbers(v.records[f.first]) : numbers_held(v.records, f.first);
    if (held > n) {
      out.push_back(at + " holds " + numbers(held) + ", of which " + std::to_string(n) +
                    (n == 1 ? " is" : " are") + " read: " + line);
    } else if (v.one_record && f.own < n && v.records.size() > f.first + 1) {
      out.push_back(at + " holds " + numbers(f.own) + ", and " + std::to_string(n) +
                    " are read: the read went on into the next line: " + line);
    }
  }
  // A comma right after the digits of a real written without a decimal
  // point, and before a digit: "0,02" (integers and reals with a point,
  // "2,2,2" and "0.02,0.02", are lists).
  bool slash = false;
  const std::vector<Token> values = free_values(v.records, n, slash);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const Token& t = values[k];
    const std::string& s = v.records[t.record];
    const std::size_t c = t.end;
    // A sign is passed over, but a digit must follow: "-0,5" is reported, a lone "-" is not.
    const std::size_t sign = t.text.find_first_of("+-") == 0 ? 1 : 0;
    const bool digits =
        t.text.size() > sign && std::all_of(t.text.begin() + sign, t.text.end(), digit);
    // In "0,02" the first value is "0" and its end is the comma, which the digit 0 follows. The
    // bound on c + 1 covers a comma that ends the record.
    if (v.kinds[k] == 'r' && digits && c + 1 < s.size() && s[c] == ',' && digit(s[c + 1])) {
      out.push_back(where(v, v.record + static_cast<long long>(t.record)) +
                    ": a comma between digits (" + quoted_text(word_around(s, c)) +
                    ") separates two numbers; a decimal point is written \".\"");
      break;
    }
  }
  return out;
}

// Too few values count only if a further record was taken, so a list cut short by '/' on its own
// record is not off. Lines that may span records are left out, since the count on one record says
// nothing about them.
bool read_off(const DeckLine& l) {
  if (l.form != LineForm::kFree || !l.one_record) return false;
  const FreeFinding f = find_free(l.records, l.kinds);
  if (f.first >= l.records.size()) return false;
  return (f.own < l.kinds.size() && l.records.size() > f.first + 1) ||
         leading_numbers(l.records[f.first]) > l.kinds.size();
}

DeckHint deck_hint(const DeckLine& failed, const std::optional<DeckLine>& off) {
  if (failed.form == LineForm::kFree && off) {
    // A bad value on the line's own record is the line's own fault; a line
    // that runs short is more likely the symptom of the earlier one.
    const FreeFinding f = find_free(failed.records, failed.kinds);
    // A bad value on a later record does not count as the line's own, as the read had already left
    // its record.
    const bool own_bad = f.kind == FreeFinding::Kind::kBad && f.record == f.first;
    if (!own_bad) return {off->line, off_hint(*off, failed)};
  }
  // Reached by lines of the other forms, by a free line with a bad value of its own, and when no
  // earlier line was off.
  std::string own = own_hint(failed);
  if (!own.empty()) return {failed.line, std::move(own)};
  if (!off) return {};
  return {off->line, off_hint(*off, failed)};
}

}  // namespace korva
