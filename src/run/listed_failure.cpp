#include "run/listed_failure.hpp"

#include "run/deck_trace.hpp"
#include "run/listed_notes.hpp"

namespace korva {

void take_failure(const Failure& f, Control& control, std::ostream& listing) {
  list_notes(f.records, control, listing);
  control.failure = f.what();
  if (!f.fault.line.empty()) control.fault = f.fault;
  if (!f.hint.empty()) {
    control.deck_hint = f.hint;
    control.deck_hint_line = f.hint_line;
  }
}

DeckHint failure_hint(const Control& control) {
  if (!control.deck_hint.empty()) return {control.deck_hint_line, control.deck_hint};
  std::string text = fault_hint(control.deck_lines, control.fault);
  if (text.empty()) return {};
  return {control.fault.line, std::move(text)};
}

Failure run_failure(Phase phase, const Control& control) {
  DeckHint hint = failure_hint(control);
  return Failure(phase, {}, control.failure, control.fault, std::move(hint.text),
                 std::move(hint.line));
}

}  // namespace korva
