// The run's table of structure factors against the single routine, which
// sums every atom image of the reflection itself: every reflection of the
// limiting sphere of every example crystal, and of triclinic, monoclinic,
// hexagonal and cubic crystals, with the anomalous terms of the deck and
// without them (then Friedel's law folds the orbits further).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "crystal/sf_table.hpp"
#include "output/notes_listing.hpp"
#include "output/run_state.hpp"
#include "run/crystal_phase.hpp"
#include "run/deck.hpp"
#include "support/text_files.hpp"

namespace {

using namespace korva;
namespace fs = std::filesystem;

// A crystal as a run sets it up from its deck.
std::unique_ptr<RunState> crystal_of(const std::string& deck_text) {
  auto st = std::make_unique<RunState>();
  chuk1(st->extinction);
  FileNames names;
  std::ostringstream listing;
  std::istringstream deck(deck_text);
  rec::RecordFile in(deck);
  write_notes(read_deck(in, *st, names), listing);
  Notes lattice_notes;
  const bool ok = lattice_setup(st->lattice, st->deck.hp, st->deck.kp, st->deck.lp, lattice_notes);
  EXPECT_TRUE(ok) << listing.str();
  if (ok) crystal_phase(*st, listing);
  return ok ? std::move(st) : nullptr;
}

std::complex<double> complex_of(const StructureFactor& f) {
  return std::polar(double{f.f}, double{f.phase});
}

struct Agreement {
  int reflections = 0;
  double worst = 0;  // |F(table) - F(single)| over what is allowed, the largest
};

// Every reflection with |h|, |k|, |l| up to the limiting sphere (at most
// `reach`) from the table against the single routine. The difference is
// held to 1e-5 of |F| plus the float sums' own rounding floor, 1e-6 of the
// strongest |F| of the sphere, which is all the weakest reflections (the
// systematically absent ones among them, |F| of 1e-6 to 1e-4) can have.
Agreement agreement(RunState& st, int reach, bool anomalous) {
  if (!anomalous)
    for (AtomType& t : st.crystal.types) t.fdprime = 0.0f;
  sf_prepare(st.sfwork, st.symmetry, st.crystal);
  const bool neutrons = is_neutron(st.radiation.radtype);
  const float smax = 1.0f / st.radiation.lambda1;  // 2 sin(theta)/lambda <= 2 / lambda
  std::vector<Hkl> sphere;
  for (int h = -reach; h <= reach; ++h)
    for (int k = -reach; k <= reach; ++k)
      for (int l = -reach; l <= reach; ++l)
        if ((h || k || l) && reflection_stl(st.lattice, h, k, l) <= smax) sphere.push_back({h, k, l});

  SfTable table;
  sf_table_prepare(table, st.lattice, st.symmetry, st.crystal, st.sfwork, neutrons, true);
  EXPECT_TRUE(table.by_symmetry);
  EXPECT_EQ(table.friedel, neutrons || !anomalous);
  std::vector<std::uint64_t> keys;
  for (const Hkl& h : sphere) keys.push_back(orbit_key(table, h[0], h[1], h[2]));
  Workers workers(4);
  sf_table_add(table, keys, st.lattice, st.symmetry, st.crystal, st.sfwork, neutrons, workers);

  Notes messages;
  std::vector<std::complex<double>> direct, from_table;
  double fmax = 0;
  for (const Hkl& h : sphere) {
    const std::optional<StructureFactor> d =
        neutrons ? fcalc1_n(h[0], h[1], h[2], st.symmetry, st.crystal, st.sfwork, messages)
                 : fcalc1(h[0], h[1], h[2], reflection_stl(st.lattice, h[0], h[1], h[2]),
                          st.symmetry, st.crystal, st.sfwork, messages);
    const std::optional<StructureFactor> t = sf_table_find(table, h[0], h[1], h[2]);
    EXPECT_EQ(d.has_value(), t.has_value());
    if (!d || !t) continue;
    direct.push_back(complex_of(*d));
    from_table.push_back(complex_of(*t));
    fmax = std::max(fmax, double{d->f});
  }
  Agreement a;
  a.reflections = static_cast<int>(direct.size());
  for (std::size_t i = 0; i < direct.size(); ++i) {
    const double allowed = 1e-5 * std::abs(direct[i]) + 1e-6 * fmax;
    a.worst = std::max(a.worst, std::abs(from_table[i] - direct[i]) / allowed);
  }
  return a;
}

struct Crystal {
  const char* name;
  std::string deck;  // text, or the name of a file of examples/
  int reach;
};

std::string example(const char* name) {
  return korva_test::slurp(fs::path(KORVA_SOURCE_DIR) / "examples" / name);
}

// Triclinic cells of no symmetry and of a centre only, and a hexagonal
// cell of P 63/m m c, each with two atom types; explicit symmetry lines
// (group 231) where given.
std::string hand_deck(const std::string& cell, int sgno, const std::vector<std::string>& atoms,
                      const std::string& symmetry_lines = "") {
  std::string d = "hand-made\nh.ps\n" + cell + "\nCu K-alpha\n0.02 0.02 150. 5. 0.003\n" +
                  "-5. 5. 10. 1 1.0 0.\n" + std::to_string(sgno) + " " +
                  std::to_string(atoms.size()) + " 2\n" + symmetry_lines +
                  "Fe      0.        0.        0\nO       0.        0.        0\n";
  for (const std::string& a : atoms) d += a + "\n";
  return d + "1 1 0 0. 0. -3. 3.\n";
}

const std::vector<std::string> kAtoms = {
    "1 1.0 0.1000 0.2000 0.3000 0.0040 0.0050 0.0060 0.0010 0.0005 0.0002",
    "2 1.0 0.3700 0.1100 0.8200 0.0070 0.0060 0.0080 0.0000 0.0010 0.0000",
    "2 0.5 0.6100 0.4400 0.0700 0.0090 0.0090 0.0090 0.0000 0.0000 0.0000"};

class Table : public ::testing::TestWithParam<Crystal> {};

TEST_P(Table, EveryReflectionAsItsOwnSum) {
  const Crystal& c = GetParam();
  const std::string text = c.deck.find('\n') == std::string::npos ? example(c.deck.c_str()) : c.deck;
  for (const bool anomalous : {true, false}) {
    auto st = crystal_of(text);
    ASSERT_TRUE(st);
    const Agreement a = agreement(*st, c.reach, anomalous);
    EXPECT_GT(a.reflections, 20) << c.name;
    EXPECT_LT(a.worst, 1.0) << c.name << (anomalous ? " with f''" : " without f''");
  }
}

// Operator lists of the deck that are no group keep every reflection its
// own orbit, and then the table gives the single routine's bits: a
// four-fold axis without its square, and a two-fold screw with a
// translation of 0.3 (its square is no lattice translation).
TEST(Table, OperatorsThatAreNoGroupKeepEveryReflection) {
  const std::string identity = "0. 1. 0. 0.  0. 0. 1. 0.  0. 0. 0. 1.\n";
  for (const std::string& other : {std::string("0. 0. -1. 0.  0. 1. 0. 0.  0. 0. 0. 1.\n"),
                                   std::string("0. -1. 0. 0.  0. 0. -1. 0.  0.3 0. 0. 1.\n")}) {
    auto st = crystal_of(hand_deck("5.1 5.1 7.3 90. 90. 90.", 231, kAtoms, "2 2\n" + identity + other));
    ASSERT_TRUE(st);
    sf_prepare(st->sfwork, st->symmetry, st->crystal);
    SfTable table;
    sf_table_prepare(table, st->lattice, st->symmetry, st->crystal, st->sfwork, false, true);
    EXPECT_FALSE(table.by_symmetry) << other;
    std::vector<std::uint64_t> keys;
    std::vector<Hkl> some;
    for (int h = -3; h <= 3; ++h)
      for (int l = -4; l <= 4; ++l)
        if (h || l) some.push_back({h, 1, l});
    for (const Hkl& h : some) keys.push_back(orbit_key(table, h[0], h[1], h[2]));
    Workers workers(2);
    sf_table_add(table, keys, st->lattice, st->symmetry, st->crystal, st->sfwork, false, workers);
    Notes messages;
    for (const Hkl& h : some) {
      const auto d = fcalc1(h[0], h[1], h[2], reflection_stl(st->lattice, h[0], h[1], h[2]),
                            st->symmetry, st->crystal, st->sfwork, messages);
      const auto t = sf_table_find(table, h[0], h[1], h[2]);
      ASSERT_TRUE(d && t);
      EXPECT_EQ(t->f, d->f);
      EXPECT_EQ(t->phase, d->phase);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Crystals, Table,
    ::testing::Values(
        Crystal{"silicon", "si222-cu.deck", 12}, Crystal{"diamond", "diamond222-cu.deck", 10},
        Crystal{"germanium", "ge222-mo.deck", 14}, Crystal{"nacl_neutrons", "nacl111-neutron.deck", 12},
        Crystal{"naphthalene", "naphthalene010-cu.deck", 8},
        Crystal{"paracetamol", "paracetamol030-cu.deck", 8}, Crystal{"quartz", "quartz001-cu.deck", 9},
        Crystal{"triclinic_p1", hand_deck("5.1 6.2 7.3 81. 97. 103.", 1, kAtoms), 8},
        Crystal{"triclinic_p1bar", hand_deck("5.1 6.2 7.3 81. 97. 103.", 2, kAtoms), 8},
        Crystal{"hexagonal", hand_deck("4.9 4.9 8.1 90. 90. 120.", 194, kAtoms), 8}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
