// The wavelength passes of a run: one per spectral line of a laboratory
// doublet (a tube's K-alpha1 and K-alpha2, or a freely chosen pair), each
// with its wavelength, band dlambda/lambda and share of the incident
// intensity, the first line first; one pass of the single line for every
// other radiation. After each pass the primary's phase is folded into
// -pi..pi, once, as the run has always kept it. korva's passes, korva-plan's
// passes of the deck and korva-deck's search for the listing threshold all
// take their passes from here.
#pragma once

#include <vector>

#include "core/constants.hpp"
#include "core/radiation_kind.hpp"
#include "core/state.hpp"

namespace korva {

// One spectral line of the radiation, as a pass searches it.
struct WavelengthPass {
  float lambda = 0;     // wavelength (angstrom)
  float dlam = 0;       // dlambda/lambda of the line
  float weight = 0;     // the line's share of the incident intensity
  bool first = false;   // the run's first pass (its counts and curves are the diagram's)
};

// The passes of `rad` in their order: pass_count(rad.radtype) of them.
inline std::vector<WavelengthPass> pass_sequence(const Radiation& rad) {
  std::vector<WavelengthPass> passes{{rad.lambda1, rad.dlam1, rad.w1, true}};
  if (has_doublet(rad.radtype)) passes.push_back({rad.lambda2, rad.dlam2, rad.w2, false});
  return passes;
}

// The primary's phase (radians) after a pass: above pi it is taken down by
// one turn.
inline float folded_phase(float phase) { return phase > kPi ? phase - kTwoPi : phase; }

}  // namespace korva
