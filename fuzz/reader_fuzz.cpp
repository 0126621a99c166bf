// One measured-data file form, by its reader: the fuzz input is the data
// file, read by the reader of the format row KORVA_FUZZ_FORMAT with the run
// state of the deck KORVA_FUZZ_DECK (an end-to-end case's: its deck reader,
// lattice set-up and crystal report run once per process) and the deck's
// lines after its last one (the beamline's reference list). Every input is
// read into a reading of its own, from the measured values as the
// measured-data stretch starts them, onto the measured scan as the deck
// left it.
//
// Every reference reflection of a file costs a structure factor: the deck's
// crystal is made the smallest that still has absent reflections, two equal
// atoms at 0 0 0 and 1/2 1/2 1/2 in P1 (h + k + l odd is absent), in place of
// its own (deck lines 7 and 9).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "output/run_state.hpp"
#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "fuzz_common.hpp"
#include "measured/formats.hpp"
#include "output/notes_listing.hpp"
#include "run/crystal_phase.hpp"
#include "run/deck.hpp"
#include "run/phase_inputs.hpp"

namespace {

struct Fixture {
  std::unique_ptr<korva::RunState> st;
  const korva::meas::Format* format = nullptr;
  std::string deck_rest;  // the deck's lines after its last one
  korva::Measured measured;
  std::vector<float> imeas;
};

// The deck's text with the small crystal in place of its lines 7 (space
// group and counts) and 9 (its one atom), its one chemical symbol kept.
std::string with_small_crystal(const std::string& deck) {
  std::istringstream in(deck);
  std::string out;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (n == 7) {
      out += "1 2 1\n";
    } else if (n == 9) {
      out += "1 1. 0.  0.  0.  0.0039 0.0039 0.0039 0. 0. 0.\n";
      out += "1 1. 0.5 0.5 0.5 0.0039 0.0039 0.0039 0. 0. 0.\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

[[noreturn]] void refused(const std::string& why) {
  std::fprintf(stderr, "fuzz target set-up: %s\n", why.c_str());
  std::abort();
}

Fixture make_fixture() {
  using namespace korva;
  Fixture f;
  const std::string text = with_small_crystal(korva_fuzz::slurp(KORVA_FUZZ_DECK));
  std::istringstream in(text);
  std::ostringstream listing;
  f.st = std::make_unique<RunState>();
  RunState& st = *f.st;
  chuk1(st.extinction);
  st.control.timer.clock = korva_fuzz::fixed_clock();
  FileNames names;
  rec::RecordFile deck(in);
  Notes lattice_notes;
  try {
    write_notes(read_deck(deck, st, names, DiagramUse::name_only), listing);
    if (!lattice_setup(st.lattice, st.deck.hp, st.deck.kp, st.deck.lp, lattice_notes)) {
      write_notes(lattice_notes, listing);
      refused("the deck " KORVA_FUZZ_DECK " is refused:\n" + listing.str());
    }
    crystal_phase(st, listing);
  } catch (const Failure& f) {
    write_notes(f.records, listing);
    refused("the deck " KORVA_FUZZ_DECK " is refused:\n" + listing.str());
  }
  const std::streamoff at = in.tellg();
  if (at >= 0) f.deck_rest = text.substr(static_cast<std::size_t>(at));
  for (const meas::Format& row : meas::formats()) {
    if (row.name == KORVA_FUZZ_FORMAT) f.format = &row;
  }
  // The deck's own file must choose the row: the state is the one its reader serves.
  if (f.format == nullptr ||
      meas::select_format(st.radiation.radtype, rec::file_name(names.measfile)) != f.format) {
    refused("the deck " KORVA_FUZZ_DECK " does not name a file of the format " KORVA_FUZZ_FORMAT);
  }
  // As the measured-data phase starts a file.
  st.measured.immax = 0;
  st.measured.immin = 1e6f;
  f.measured = st.measured;
  f.imeas = st.scans.imeas;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  static Fixture f = make_fixture();
  RunState& st = *f.st;
  st.scans.imeas = f.imeas;
  std::istringstream file_text(std::string(reinterpret_cast<const char*>(data), size));
  std::istringstream deck_text(f.deck_rest);
  rec::RecordFile file(file_text);
  rec::RecordFile deck(deck_text);
  const meas::ReaderInput in = reader_input(st);
  meas::Reading out;
  out.measured = f.measured;
  out.imeas = st.scans.imeas;
  f.format->read(in, file, deck, out);
  return 0;
}
