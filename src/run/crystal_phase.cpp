#include "run/crystal_phase.hpp"

#include <utility>

#include "core/failure.hpp"
#include "crystal/report.hpp"
#include "output/crystal_listing.hpp"
#include "output/run_state.hpp"
#include "run/phase_inputs.hpp"

namespace korva {

void crystal_phase(RunState& st, std::ostream& listing) {
  CrystalReport r = crystal_report(report_input(st), st.crystal, st.sfwork);
  st.primary = r.primary;
  if (r.provisional) st.deck.title = kProvisionalTitle;
  write_crystal_report(r, st.crystal, st.lattice, listing);
  // The report's own warnings, printed in their place in it.
  st.control.notes.insert(st.control.notes.end(), r.absorption.begin(), r.absorption.end());
  if (!r.failure.empty()) throw Failure(Phase::kCrystalReport, std::move(r.failure));
}

}  // namespace korva
