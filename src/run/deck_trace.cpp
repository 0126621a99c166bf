/*
 * Keeps account of the records each deck line takes, so that messages can name and quote them
 * later. begin_line closes the line before it through end_lines, which hands over the records
 * gathered in the trace, keeps a text, collects warnings and remembers the first line read one
 * line off. trace_hint serves a line still open when the reading fails, while fault_hint works
 * from kept texts of lines that were read.
 */
#include "run/deck_trace.hpp"

#include <algorithm>
#include <utility>

namespace korva {

namespace {

// The lines of the deck as README.md describes them.
struct Described {
  std::string_view line;
  LineForm form;
  std::string_view kinds;  // free lines
  std::string_view names;
  bool one_record = true;
};

constexpr Described kDeckLines[] = {
    {"1", LineForm::kText, "", ""},
    {"2", LineForm::kName, "", ""},
    {"3", LineForm::kFree, "rrrrrr", "a b c alpha beta gamma"},
    {"4", LineForm::kRadiation, "", ""},
    {"5", LineForm::kFree, "rrrrr", "div_par div_norm r rb eta"},
    {"6", LineForm::kFree, "rrrirr", "psia psie zsw nnn drumin iplotmax"},
    {"7", LineForm::kFree, "iii", "sgno nat ntyp"},
    // (and per operator twelve reals, added when ns is known)
    {"7a", LineForm::kFree, "ii", "centric ns", false},
    {"8", LineForm::kSymbol, "", ""},
    {"9", LineForm::kFree, "rrrrrrrrrrr", "type occ x y z b11 b22 b33 b12 b13 b23"},
    {"10", LineForm::kFree, "iiirrrr", "h k l F phase psiia psiie"},
    {"11", LineForm::kFree, "rrrrrrrrr", "", false},
    {"12", LineForm::kName, "", ""},
};

// The ended line kept for a later hint: its first record with any text
// (of a line of blanks, its record).
void keep(DeckTrace& trace, const DeckLine& l) {
  if (l.records.empty()) return;
  std::size_t r = 0;
  while (r + 1 < l.records.size() && l.records[r].find_first_not_of(" \t") == std::string::npos) {
    ++r;
  }
  trace.kept.push_back(
      {l.line, l.record + static_cast<long long>(r), l.records[r].substr(0, kKeptText)});
}

void take_warnings(DeckTrace& trace, const DeckLine& l) {
  for (std::string& w : line_warnings(l)) {
    // The count goes on past the limit, so that trace_warnings can tell how many were dropped.
    // Lines of one number, such as the atom lines, share it.
    if (++trace.warned[l.line] <= kMostWarnings) trace.warnings.push_back(std::move(w));
  }
}

}  // namespace

DeckLine deck_line(std::string_view line) {
  DeckLine l;
  l.line = std::string(line);
  for (const Described& d : kDeckLines) {
    if (d.line != line) continue;
    l.form = d.form;
    l.kinds = std::string(d.kinds);
    l.names = std::string(d.names);
    l.one_record = d.one_record;
  }
  return l;
}

void end_lines(DeckTrace& trace) {
  // Counted before the move below takes the records away.
  const auto taken = static_cast<long long>(trace.records.size());
  if (trace.current) {
    trace.current->records = std::move(trace.records);
    keep(trace, *trace.current);
    take_warnings(trace, *trace.current);
    if (!trace.off && read_off(*trace.current)) trace.off = std::move(trace.current);
    // A moved-from optional still holds a value, so it has to be reset.
    trace.current.reset();
  }
  trace.records_before += taken;
  trace.records.clear();
}

void begin_line(DeckTrace& trace, DeckLine next) {
  // Must come first: it adds the records of the line before to records_before.
  end_lines(trace);
  next.record = trace.records_before + 1;
  trace.current = std::move(next);
}

std::vector<std::string> trace_warnings(const DeckTrace& trace) {
  std::vector<std::string> out = trace.warnings;
  for (const auto& [line, n] : trace.warned) {
    if (n > kMostWarnings) {
      out.push_back("deck line " + line + ": " + std::to_string(n - kMostWarnings) +
                    " more warnings of this line are not shown");
    }
  }
  return out;
}

DeckHint trace_hint(const DeckTrace& trace) {
  if (!trace.current) return {};
  DeckLine failed = *trace.current;
  // The line is still open, so its records are in the trace and not yet in the line itself.
  failed.records = trace.records;
  return deck_hint(failed, trace.off);
}

std::string fault_hint(const std::vector<DeckRecord>& lines, const DeckFault& fault) {
  if (fault.line.empty()) return "";
  // The lines of one number (the atom lines) stand together in deck order.
  std::size_t at = 0;
  while (at < lines.size() && lines[at].line != fault.line) ++at;
  at += static_cast<std::size_t>(std::max(fault.atom, 0));
  // The step by fault.atom may leave the lines of this number, so the number is compared again.
  if (at >= lines.size() || lines[at].line != fault.line) return "";
  DeckLine l = deck_line(fault.line);
  l.record = lines[at].record;
  l.records = {lines[at].text};
  return refusal_hint(l, fault.value, fault.values, fault.why);
}

}  // namespace korva
