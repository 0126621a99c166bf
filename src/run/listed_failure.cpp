#include "run/listed_failure.hpp"

#include "run/deck_trace.hpp"
#include "run/listed_notes.hpp"

namespace korva {

void take_failure(const Failure& f, Control& control, std::ostream& listing) {
  list_notes(f.records, control, listing);
  control.failure = f.what();
  if (!f.fault.line.empty()) control.fault = f.fault;
  if (!f.hint.empty()) control.deck_hint = f.hint;
}

Failure run_failure(Phase phase, const Control& control) {
  std::string summary = control.failure;
  std::string hint = control.deck_hint.empty() ? fault_hint(control.deck_lines, control.fault)
                                               : control.deck_hint;
  return Failure(phase, {}, std::move(summary), control.fault, std::move(hint));
}

}  // namespace korva
