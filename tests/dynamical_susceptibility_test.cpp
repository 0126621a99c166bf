// The susceptibility from the program's structure factors: chi_0's
// imaginary part is the crystal report's mu, -mu lambda / (2 pi), for a
// crystal whose absorption comes from f'' (every type has one); a
// centrosymmetric crystal has chi_h = chi_hbar.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>

#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "crystal/report.hpp"
#include "dynamical/susceptibility.hpp"
#include "output/notes_listing.hpp"
#include "output/run_state.hpp"
#include "run/deck.hpp"
#include "run/phase_inputs.hpp"
#include "support/base_deck.hpp"

namespace korva {
namespace {

constexpr double kAngstromPerCm = 1.0e8;

TEST(DynamicalSusceptibility, ImaginaryChi0IsTheCrystalReportsMu) {
  // Silicon at Cu K-alpha with its f' and f''.
  auto st = std::make_unique<RunState>();
  chuk1(st->extinction);
  FileNames names;
  std::ostringstream listing;
  std::istringstream deck(korva_test::base_deck({{8, "Siv     0.244     0.330     0"}}));
  rec::RecordFile in(deck);
  Notes notes;
  write_notes(read_deck(in, *st, names), listing);
  ASSERT_TRUE(lattice_setup(st->lattice, st->deck.hp, st->deck.kp, st->deck.lp, notes))
      << listing.str();
  const CrystalReport r = crystal_report(report_input(*st), st->crystal, st->sfwork);
  ASSERT_TRUE(r.dispersion);
  const double lambda = st->radiation.lambda1;
  const auto chi0 = dynamical::susceptibility(0, 0, 0, lambda, st->lattice, st->symmetry,
                                              st->crystal, st->sfwork, notes);
  ASSERT_TRUE(chi0);
  const double mu = r.primary.mu / kAngstromPerCm;
  EXPECT_NEAR(chi0->imag(), -mu * lambda / (2.0 * std::numbers::pi), 2.0e-6 * std::abs(chi0->imag()));
  EXPECT_LT(chi0->real(), 0.0);

  const auto s = dynamical::reflection_susceptibility(2, 2, 0, lambda, st->lattice, st->symmetry,
                                                      st->crystal, st->sfwork, notes);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->chi_0, std::conj(*chi0));
  EXPECT_GT(s->chi_0.imag(), 0.0);  // absorption in the solvers' convention
  EXPECT_NEAR(std::abs(s->chi_h - s->chi_hbar), 0.0, 1.0e-6 * std::abs(s->chi_h));
  EXPECT_LT(std::abs(s->chi_h), std::abs(s->chi_0));
  EXPECT_GT(std::abs(s->chi_h), 0.0);
}

}  // namespace
}  // namespace korva
