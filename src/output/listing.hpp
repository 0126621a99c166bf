// The event listing of a wavelength pass and the scan summary.
#pragma once

#include <iosfwd>

#include "output/run_state.hpp"

namespace korva {

// The events of the current pass, sorted by psi, with the pass heading (the
// measured primary as the pass's share of it) and the event counts. In the first pass it also fills
// geotab from the sorted records. Returns false after a message that ends the run (none so far).
bool event_listing(RunState& st, std::ostream& listing);

// The scan summary after the last pass: the psi offset of the calculated to
// the measured scan (nshift, dpsi), the measured and calculated extremes,
// the scan parameters, the profile file, and either the count of profile
// events or the message that no diagram is drawn. It writes what the run
// has computed and changes none of it; only the profile file is opened.
void scan_summary(RunState& st, FileNames& names, std::ostream& listing);

}  // namespace korva
