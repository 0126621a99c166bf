// The crystal report as values and its listing: the absorption's warnings
// as notes in type order, printed after the atoms and before the density;
// the limit of mu R and the dispersion's mu after the density; a primary
// outside the Ewald sphere thrown as the crystal report's failure.
#include "output/crystal_listing.hpp"
#include "output/notes_listing.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/failure.hpp"
#include "crystal/absorption.hpp"
#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "crystal/report.hpp"
#include "output/run_state.hpp"
#include "run/deck.hpp"
#include "run/phase_inputs.hpp"
#include "support/base_deck.hpp"

namespace korva {
namespace {

// The base deck (no orientation matrix) changed as given, read and its
// lattice set up.
std::unique_ptr<RunState> read(const std::map<int, std::string>& replaced) {
  auto st = std::make_unique<RunState>();
  chuk1(st->extinction);
  FileNames names;
  std::ostringstream listing;
  std::istringstream deck(korva_test::base_deck(replaced, 10));
  rec::RecordFile in(deck);
  Notes lattice_notes;
  write_notes(read_deck(in, *st, names, DiagramUse::name_only), listing);
  EXPECT_TRUE(lattice_setup(st->lattice, st->deck.hp, st->deck.kp, st->deck.lp, lattice_notes))
      << listing.str();
  return st;
}

std::string listing_of(const CrystalReport& r, const RunState& st) {
  std::ostringstream out;
  write_crystal_report(r, st.crystal, st.lattice, out);
  return out.str();
}

// Where each text stands in the listing, in the order given.
void expect_in_order(const std::string& listing, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& t : texts) {
    const std::size_t found = listing.find(t, at);
    ASSERT_NE(found, std::string::npos) << "\"" << t << "\" after " << at << " in\n" << listing;
    at = found + t.size();
  }
}

TEST(CrystalReport, AbsorptionWarningsAfterTheAtomsBeforeTheDensity) {
  // Uranium, beyond the absorption table's bismuth: its f'' gives mu.
  auto st = read({{8, "U       0.        0.        0"}});
  const CrystalReport r = crystal_report(report_input(*st), st->crystal, st->sfwork);
  ASSERT_EQ(r.absorption.size(), 1u);
  EXPECT_EQ(r.absorption[0].kind, NoteKind::kWarning);
  const std::string warning =
      " The linear absorption coefficient cannot be calculated for the atomic number  92\n";
  EXPECT_EQ(r.absorption[0].text, warning);
  EXPECT_EQ(r.mu_tables, 1.0f);
  EXPECT_TRUE(r.dispersion);
  EXPECT_TRUE(r.failure.empty());
  expect_in_order(listing_of(r, *st),
                  {" Atomic position and temperature parameters", " u   :", warning, " Density",
                   " Linear absorption coefficient (dispersion correction) :"});
}

TEST(CrystalReport, MuRBeyondTheSphereTableAfterTheDensity) {
  // A crystal of 3 mm radius: mu R of silicon about 44.
  auto st = read({{5, "0.02 0.02 3000. 5. 0.003"}});
  const CrystalReport r = crystal_report(report_input(*st), st->crystal, st->sfwork);
  EXPECT_GT(r.mur_tables, kMaxSphereMuR);
  EXPECT_TRUE(r.absorption.empty());
  expect_in_order(listing_of(r, *st), {" Density", " mue*radius is greater than 31.5,\n",
                                       " the absorption factor cannot be calculated\n",
                                       " the absorption factor is set to 1.\n",
                                       " Linear absorption coefficient (dispersion correction) :"});
}

TEST(CrystalReport, PrimaryOutsideTheEwaldSphereIsTheReportsFailure) {
  auto st = read({{10, "8 8 8 0. 0. -3. 3."}});
  try {
    crystal_report(report_input(*st), st->crystal, st->sfwork);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.phase, Phase::kCrystalReport);
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].kind, NoteKind::kError);
    EXPECT_EQ(f.records[0].text,
              "\n\n\n The wavelength is to large\n"
              " the primary reflection is outside of the Ewald-sphere !!\n");
    EXPECT_EQ(std::string(f.what()),
              "The wavelength is to large the primary reflection is outside of the "
              "Ewald-sphere !!");
    EXPECT_EQ(f.fault.line, "10");
  }
}

}  // namespace
}  // namespace korva
