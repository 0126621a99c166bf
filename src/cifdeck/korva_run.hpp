// korva's own phases run on a deck of korva-deck in this process: the deck
// reader, the lattice set-up and the crystal report, as a run has them
// before its wavelength passes, and the event search of those passes, for
// the listing threshold.
#pragma once

#include <memory>
#include <vector>

#include "cifdeck/cifdeck.hpp"
#include "output/run_state.hpp"

namespace korva::cifdeck {

// The run state of the deck after korva's deck reader, lattice set-up and
// crystal report (their listing is discarded; the diagram named on line 2
// is not touched). Throws the run's Failure when korva refuses the deck
// ("korva refuses the deck: " and the phase's summary), and refuses a
// primary reflection that the lattice centring makes absent (no point of the
// reciprocal lattice: no event reaches it) or that cannot reflect the
// longest wavelength of the run (lambda / 2d > 1), which korva's passes
// could not treat.
std::unique_ptr<RunState> korva_state(const Deck& d);

// The peak estimate |E| of every event solution that korva's passes would
// consider for the listing (those within 5 degrees of the scan), per pass,
// largest first. The search is korva's: the same points, structure factors
// and intensities, the passes korva's own (model/pass_sequence); `st` is
// the state from korva_state.
std::vector<std::vector<float>> listed_estimates(const RunState& st);

// The listing threshold for those estimates: the smallest number of two
// significant digits above the (kListedEvents + 1)-th largest estimate of
// every pass, so that no pass lists more than kListedEvents events; when no
// pass has that many, one at or below the smallest estimate (all are listed),
// but not below kLowestThreshold; without events, kNoEventsThreshold.
inline constexpr int kListedEvents = 300;
inline constexpr double kLowestThreshold = 0.001;
inline constexpr double kNoEventsThreshold = 1.0;
double listing_threshold(const std::vector<std::vector<float>>& estimates);

// The number of those estimates (of one pass) that korva lists at `threshold`.
int listed(const std::vector<float>& estimates, double threshold);

}  // namespace korva::cifdeck
