// A failure of korva's phases as the run ends with it: the Failure a phase
// throws taken into the run's Control as korva() takes it (its records
// written to the listing, its summary, deck fault and hint kept), and the
// run's Failure made of the Control again (korva-plan and korva-deck, which
// run the phases with a listing they do not print, hand it on as a value).
#pragma once

#include <ostream>
#include <string>

#include "core/failure.hpp"
#include "core/state.hpp"
#include "run/deck_hint.hpp"

namespace korva {

// The Failure f of a phase in the run's control and listing: its records
// written, its summary as the control's failure, its deck fault and hint
// where it has them.
void take_failure(const Failure& f, Control& control, std::ostream& listing);

// The hint of a failed run and the deck line it names: the control's (the
// deck reader's own, or a thrown failure's), else the hint of the deck fault
// from the deck lines read (run/deck_trace fault_hint); none without either.
DeckHint failure_hint(const Control& control);

// The run's Failure after the phase `phase` failed, from the control: the
// summary the control's failure; the control's deck fault; the hint the
// control's deck hint, else the hint of the fault from the deck lines read
// (run/deck_trace fault_hint). Its records are those of the listing
// already, and are not repeated.
Failure run_failure(Phase phase, const Control& control);

}  // namespace korva
