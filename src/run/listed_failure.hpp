// A failure of korva's phases as the run ends with it. A phase either throws
// a Failure, taken into the run's Control as korva() takes it (its records
// written to the listing, its summary, deck fault and hint kept), or returns
// false after writing its message to the listing. Where the listing is kept
// as text (korva-plan and korva-deck run the phases with a listing they do
// not print), the failure is then one value: the Failure of the run.
#pragma once

#include <ostream>
#include <string>

#include "core/failure.hpp"
#include "core/state.hpp"

namespace korva {

// The Failure f of a phase in the run's control and listing: its records
// written, its summary as the control's failure, its deck fault and hint
// where it has them.
void take_failure(const Failure& f, Control& control, std::ostream& listing);

// The run's Failure after the phase `phase` failed, from the control and
// the text of the listing so far: the summary the control's failure, else
// the listing's last message (message_summary); the control's deck fault;
// the hint the control's deck hint, else the hint of the fault from the
// deck lines read (run/deck_trace fault_hint). Its records are those of the
// listing already, and are not repeated.
Failure listed_failure(Phase phase, const std::string& listing, const Control& control);

}  // namespace korva
