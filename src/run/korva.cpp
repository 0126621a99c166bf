#include "run/korva.hpp"

#include <istream>
#include <memory>
#include <ostream>

#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "crystal/report.hpp"
#include "measured/scale.hpp"
#include "output/diagram.hpp"
#include "output/listing.hpp"
#include "run/deck.hpp"
#include "run/record.hpp"
#include "simulation/event_search.hpp"
#include "simulation/workers.hpp"

namespace korva {

namespace {

void banner(std::ostream& listing) {
  static const rec::Layout k(R"(( 30X, "****  KORVA-99  ****", /, 22X, A, / ))");
  listing << k("multiple diffraction in psi scans");
}

// The phases after the deck. Each returns false after writing the message
// that ends the run.
bool run_phases(RunState& st, FileNames& names, rec::RecordFile& deck, std::ostream& listing,
                Workers& workers) {
  if (!lattice_setup(st.lattice, st.deck.hp, st.deck.kp, st.deck.lp, listing)) return false;
  if (!crystal_report(st, listing)) return false;
  if (!measured_data(st, names, deck, listing)) return false;
  if (!wavelength_passes(st, listing, workers)) return false;
  scan_summary(st, names, listing);
  if (st.simulation.nevt > 0 && st.simulation.icmax > st.simulation.icmin) {
    uplot(st, listing);
  }
  return true;
}

}  // namespace

int korva(std::istream& deck, std::ostream& listing, FileNames& names, const Clock& clock) {
  // The run state lives for this call only; leaving releases all of it.
  auto st = std::make_unique<RunState>();
  st->control.timer.clock = clock;
  st->control.timer.zstarted = 0;
  st->control.errflag = 0;
  // The threads of the passes, one per CPU the process may use, started now
  // so that they have their CPUs when the passes begin.
  Workers workers(cpu_count());

  chuk1(st->extinction);
  banner(listing);
  zeit(st->control.timer, listing);

  rec::RecordFile in(deck);
  const bool ok =
      read_deck(in, *st, names, listing) && run_phases(*st, names, in, listing, workers);
  if (ok) zeit(st->control.timer, listing);
  listing.flush();
  // A profile file that could not be created fails the run at its end.
  return ok && !st->output.profile_failed ? 0 : 1;
}

}  // namespace korva
