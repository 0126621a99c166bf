// The deck through korva's phases before the passes, in process: the deck
// reader, the outputs' checks, the lattice set-up, the work estimate, the
// crystal report and the measured data with its scale (the passes, whose
// cost grows with the crystal and the beam, are the run target's). The run
// works in a private folder holding copies of the test measured-data files
// (fuzz_common.hpp), written once: the outputs the phases create
// are staged and removed again, so nothing else is ever written there. File
// names that could reach outside the folder are replaced (fuzz_common.hpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "core/record.hpp"
#include "output/run_state.hpp"
#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "fuzz_common.hpp"
#include "output/notes_listing.hpp"
#include "run/crystal_phase.hpp"
#include "run/deck.hpp"
#include "run/measured_phase.hpp"
#include "run/output_checks.hpp"
#include "run/work_estimate.hpp"

namespace {

// The extinction table of every run (filled at a run's start, the same for all).
const korva::ExtinctionTable& extinction() {
  static const korva::ExtinctionTable table = [] {
    korva::ExtinctionTable t;
    korva::chuk1(t);
    return t;
  }();
  return table;
}

void set_up_folder() {
  korva_fuzz::enter_work_folder();
  korva_fuzz::put_measured_files();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (set_up_folder(), true);
  (void)ready;
  using namespace korva;
  std::istringstream text(
      korva_fuzz::confined_deck(std::string_view(reinterpret_cast<const char*>(data), size)));
  std::ostringstream out;
  std::ostream listing(out.rdbuf());
  auto st = std::make_unique<RunState>();
  st->extinction = extinction();
  st->control.timer.clock = korva_fuzz::fixed_clock();
  FileNames names;
  rec::RecordFile in(text);
  try {
    write_notes(read_deck(in, *st, names), listing);
    Notes lattice_notes;
    const bool set_up = prepare_outputs(*st, names, StandardFiles{}, ResultFiles{}, listing) &&
                        lattice_setup(st->lattice, st->deck.hp, st->deck.kp, st->deck.lp,
                                      lattice_notes);
    write_notes(lattice_notes, listing);
    if (set_up) {
      st->control.work = estimate_work(*st, 1);
      crystal_phase(*st, listing);
      measured_phase(*st, names, in, listing);
    }
  } catch (const Failure& f) {  // as the program ends a phase that fails
    write_notes(f.records, listing);
  }
  listing.flush();
  return 0;
}
