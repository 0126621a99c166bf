// The crystal report as a phase of the run: computed from the run's groups
// (crystal/report), kept in them (the primary, the types' f tables, the
// diagram's provisional title) and written to the listing
// (output/crystal_listing).
#pragma once

#include <ostream>

#include "output/run_state.hpp"

namespace korva {

// The report of the run, st.primary filled. Throws the Failure of the
// crystal report (after the report's records when the report ends in it).
void crystal_phase(RunState& st, std::ostream& listing);

}  // namespace korva
