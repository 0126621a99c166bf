// Every multiple-diffraction event of one wavelength pass over the whole
// turn of psi, as the pass's event search finds them: the same points, the
// same structure factors and the same intensity model, without the listing's
// threshold and scan range. The planning modes are built on it (the events
// of a primary at one wavelength), and korva-deck's listing threshold.
#pragma once

#include <array>
#include <vector>

#include "core/pass.hpp"
#include "core/sf_table.hpp"
#include "core/state.hpp"
#include "core/workers.hpp"

namespace korva {

// One solution of a point that meets the sphere.
struct TurnEvent {
  std::array<int, 3> hs{}, hc{};  // secondary and coupling indices
  int isol = 1;                   // 1 "i-o", 2 "o-i"
  float psi = 0;                  // folded as the pass folds it (degrees)
  float estimate = 0;             // peak estimate E (cps): > 0 adds to the primary, < 0 takes
  float ikorva = 0, iaufhe = 0;  // peak rates added and taken (cps), as listed
  float fwhm = 0;                 // psi width (degrees)
  float fs = 0, fc = 0, phis = 0, phic = 0;  // amplitudes and phases (radians)
};

// What one pass is searched with: its geometry and primary, the primary
// reflection's values (st.primary, or the same at another wavelength), the
// reference direction and psi origin.
struct TurnPass {
  PassGeometry g;
  PassPrimary prim;
  Primary primary;
  std::array<float, 3> refdir{};
  float psid = 0;
};

struct TurnEvents {
  std::vector<TurnEvent> events;  // in the search's order: line by line, ls, solution
  int points = 0;                 // points that meet the sphere (nev360 / 2)
  int unusable = 0;  // points left out: a structure factor that cannot be computed, no finite E
};

// The events of the pass for the deck's primary (st.deck.hp, kp, lp with
// st.lattice set up for it) whose |E| is at least keep_from; the structure
// factors from table where it has them (nullptr: computed per line). On the
// workers when given, else on the calling thread; the result is the same.
TurnEvents turn_events(const RunState& st, const TurnPass& pass, const SfTable* table,
                       float keep_from, Workers* workers);

}  // namespace korva
