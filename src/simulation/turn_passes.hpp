// The passes of a run's radiation as the whole-turn search takes them
// (simulation/turn_events): for each pass of the sequence (model/
// pass_sequence) its geometry, its primary intensity and the primary
// reflection's values with the phase as that pass has it, folded after
// each pass as korva's own passes fold it.
#pragma once

#include <array>
#include <vector>

#include "core/crystal.hpp"
#include "core/state.hpp"
#include "model/pass_sequence.hpp"
#include "model/primary_intensity.hpp"
#include "simulation/pass_geometry.hpp"
#include "simulation/turn_events.hpp"

namespace korva {

// The passes of `rad` for the primary reflection `primary` of the deck, with
// the reference direction and psi origin of every pass.
inline std::vector<TurnPass> turn_passes(const Radiation& rad, const Deck& deck,
                                         const Lattice& lat, Primary primary,
                                         const ExtinctionTable& extinction,
                                         const std::array<float, 3>& refdir, float psid) {
  std::vector<TurnPass> passes;
  for (const WavelengthPass& line : pass_sequence(rad)) {
    TurnPass& p = passes.emplace_back();
    p.g = pass_geometry(line.lambda, line.dlam, line.weight, lat);
    p.primary = primary;
    p.prim = primary_intensity(p.g, deck, rad, primary, extinction);
    p.refdir = refdir;
    p.psid = psid;
    primary.phase = folded_phase(primary.phase);
  }
  return passes;
}

}  // namespace korva
