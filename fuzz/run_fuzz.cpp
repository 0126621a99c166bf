// The whole program on a deck, in process: korva() with every phase and
// output, in a private folder that holds copies of the test measured-data
// files (fuzz_common.hpp) and nothing else when each run starts. File
// names that could reach outside the folder are replaced (fuzz_common.hpp).
//
// A run costs what its crystal and beam make it: the seeds are tiny crystals
// (a small cell, a long wavelength, a short psi range), and a deck whose
// estimated work (run/work_estimate.hpp) is beyond kMostWork is not
// run and not kept, so that every run stays cheap; the deck phases of any
// deck are the deck target's.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "core/record.hpp"
#include "output/run_state.hpp"
#include "crystal/lattice.hpp"
#include "fuzz_common.hpp"
#include "output/notes_listing.hpp"
#include "run/deck.hpp"
#include "run/korva.hpp"
#include "run/work_estimate.hpp"

namespace {

// The most estimated work of a run that is run (the estimate's units, about
// nanoseconds of the optimised program on one CPU).
constexpr double kMostWork = 2e5;

// The estimate of the run of the deck on one CPU, from its reading and
// lattice set-up; 0 for a deck these refuse (its run ends there).
double estimated_work(const std::string& deck) {
  using namespace korva;
  std::istringstream text(deck);
  std::ostream discarded(nullptr);
  Notes lattice_notes;
  auto st = std::make_unique<RunState>();
  FileNames names;
  rec::RecordFile in(text);
  try {
    write_notes(read_deck(in, *st, names, DiagramUse::name_only), discarded);
  } catch (const Failure&) {
    return 0;
  }
  if (!lattice_setup(st->lattice, st->deck.hp, st->deck.kp, st->deck.lp, lattice_notes)) return 0;
  return estimate_work(*st, 1).total();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string deck =
      korva_fuzz::confined_deck(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!(estimated_work(deck) <= kMostWork)) return -1;
  static const bool ready = (korva_fuzz::enter_work_folder(), korva_fuzz::put_measured_files(), true);
  (void)ready;
  std::istringstream in(deck);
  std::ostringstream listing, errors;
  korva::FileNames names;
  korva::korva({in, listing, errors}, names, korva_fuzz::fixed_clock());
  // The folder as it was: the diagram and the profile file of a complete run
  // removed, or the measured-data file one of them replaced put back.
  for (const std::string* output : {&names.psfile, &names.calfile}) {
    const std::string name = korva::rec::file_name(*output);
    if (!name.empty() && !korva_fuzz::put_back_measured_file(name)) ::unlink(name.c_str());
  }
  return 0;
}
