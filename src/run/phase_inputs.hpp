// The groups of the run state that the phases below the run read, taken
// together as their inputs: the crystal report's and the event search's.
#pragma once

#include "output/run_state.hpp"
#include "crystal/report.hpp"
#include "simulation/event_search.hpp"

namespace korva {

inline ReportInput report_input(const RunState& st) {
  return {st.deck, st.radiation, st.symmetry, st.lattice};
}

inline SearchInput search_input(const RunState& st) {
  return {st.deck, st.radiation, st.lattice, st.symmetry, st.crystal, st.sfwork};
}

}  // namespace korva
