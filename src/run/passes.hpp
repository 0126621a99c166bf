// The wavelength passes of a run: one per spectral line of a laboratory
// doublet or free pair, one for every other radiation.
#pragma once

#include <iosfwd>

#include "output/run_state.hpp"
#include "core/workers.hpp"

namespace korva {

// The reference direction and psi origin, then every wavelength pass with its
// books and event listing and time report, then the completion of the
// profile and the books of the scan (the psi-offset fit among them), so that
// the summary, the profile file and the diagram only write what they find.
bool wavelength_passes(RunState& st, std::ostream& listing, Workers& workers);

// The books of a pass, after its search and before its listing: the first
// pass's counts for the diagram, Prager's count, the Bragg angle summed for
// the mean over the lines, the primary phase folded into -pi..pi (as the
// next pass and the listing take it), and the measured primary's share of
// the pass's spectral line (2/3 of it for K-alpha1, half of that for
// K-alpha2, whose weights are 1 and 0.5).
void close_pass(RunState& st, bool first_pass);

// The pass as the results document keeps it: its geometry, primary, counts
// and the events its listing printed.
void keep_pass(RunState& st);

// The books of the scan after the last pass: the mean Bragg angle of a
// doublet's two lines; the measured primary of a doublet as its two shares
// give it back (three times the second, the value the summary and the
// diagram show); the psi offset of the calculated to the measured scan; and
// the negative count rates clipped to 0.
void close_scan(RunState& st);

}  // namespace korva
