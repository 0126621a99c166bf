// The groups of the run state that the phases below the run read, taken
// together as their inputs: the crystal report's, the measured-data
// readers' and the event search's.
#pragma once

#include "crystal/report.hpp"
#include "measured/reading.hpp"
#include "output/run_state.hpp"
#include "simulation/event_search.hpp"

namespace korva {

inline ReportInput report_input(const RunState& st) {
  return {st.deck, st.radiation, st.symmetry, st.lattice};
}

// The readers' work arrays are the run's: a reader's structure factors use them.
inline meas::ReaderInput reader_input(RunState& st) {
  return {.deck = st.deck,
          .radiation = st.radiation,
          .symmetry = st.symmetry,
          .crystal = st.crystal,
          .primary = st.primary,
          .extinction = st.extinction,
          .sfwork = st.sfwork};
}

inline SearchInput search_input(const RunState& st) {
  return {st.deck, st.radiation, st.lattice, st.symmetry, st.crystal, st.sfwork};
}

}  // namespace korva
