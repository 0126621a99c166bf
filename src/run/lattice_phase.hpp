// The lattice set-up as a phase of the run: the deck's cell and primary
// reflection (crystal/lattice), its notes listed, or the lattice's Failure
// with the cell at fault when the cell has no volume.
#pragma once

#include <ostream>
#include <utility>

#include "core/failure.hpp"
#include "crystal/lattice.hpp"
#include "output/run_state.hpp"
#include "run/deck.hpp"
#include "run/listed_notes.hpp"

namespace korva {

inline void lattice_phase(RunState& st, std::ostream& listing) {
  Notes notes;
  if (!lattice_setup(st.lattice, st.deck.hp, st.deck.kp, st.deck.lp, notes)) {
    throw Failure(Phase::kLattice, std::move(notes), "", no_cell(st.lattice));
  }
  list_notes(notes, st.control, listing);
}

}  // namespace korva
