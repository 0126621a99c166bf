// The deck lines as the reader takes them, so that the line being read when
// the reader fails can be named, quoted and judged (run/deck_hint). Only the
// records of the current line are kept in full, and the first earlier line
// that was read one line off; of every line ended, its first record with
// values (for a failure found later in its values) and its warnings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "core/state.hpp"
#include "run/deck_hint.hpp"

namespace korva {

struct DeckTrace {
  std::vector<std::string> records;  // the records of the current line (kept by the file)
  long long records_before = 0;      // the records of the deck before them
  std::optional<DeckLine> current;   // the line being read
  std::optional<DeckLine> off;       // the first earlier line read one line off
  std::vector<DeckRecord> kept;      // every line ended, in deck order
  std::vector<std::string> warnings;        // of the lines ended, at most kMostWarnings a line
  std::map<std::string, long long> warned;  // the warnings of each line, said or not
};

// The warnings said of one deck line ("9": of all atom lines together); the
// rest are counted in one more.
inline constexpr long long kMostWarnings = 3;

// A deck line as the deck is described ("5", "7a", "12"): its form and, for
// a free line, the kinds of its values ('i' an integer, 'r' a real) and their
// names. A line the table does not know is a free line without values.
DeckLine deck_line(std::string_view line);

// Ends the current line (judged, kept, its warnings taken) and begins `next`.
void begin_line(DeckTrace& trace, DeckLine next);
// Ends the current line: what fails from now on is no line's fault.
void end_lines(DeckTrace& trace);
// The warnings of the lines ended, with a last one for those not said.
std::vector<std::string> trace_warnings(const DeckTrace& trace);
// The hint for the current line ("" without one).
DeckHint trace_hint(const DeckTrace& trace);

// The hint for the refused values of a line that has been read (`fault`),
// from the kept lines; "" when the fault names no line or a line not kept.
std::string fault_hint(const std::vector<DeckRecord>& lines, const DeckFault& fault);

// Keeps the records of `file` in `trace` while it lives.
class KeptRecords {
 public:
  KeptRecords(rec::RecordFile& file, DeckTrace& trace) : file_(file) { file.keep(&trace.records); }
  ~KeptRecords() { file_.keep(nullptr); }
  KeptRecords(const KeptRecords&) = delete;
  KeptRecords& operator=(const KeptRecords&) = delete;

 private:
  rec::RecordFile& file_;
};

}  // namespace korva
