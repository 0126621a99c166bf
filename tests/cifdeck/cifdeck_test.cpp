// korva-deck: the conversion functions, and the decks made from the test CIFs
// run through korva against the hand-written decks of the same crystals.
#include "cifdeck/cifdeck.hpp"
#include "cifdeck/korva_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_binary.hpp"
#include "../support/text_files.hpp"
#include "cif_text.hpp"
#include "core/version.hpp"

namespace kc = korva::cifdeck;
namespace fs = std::filesystem;

namespace {

using korva_test::lines_of;
using korva_test::slurp;
using korva_test::words_of;

const std::string kDir = KORVA_CIFDECK_DIR;

kc::Options cu(int h, int k, int l) {
  kc::Options o;
  o.hkl = {h, k, l};
  o.hkl_given = true;
  o.radiation_given = true;
  return o;
}

const char* kCubicCell = R"(
_cell_length_a 5.4309
_cell_length_b 5.4309
_cell_length_c 5.4309
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
)";

// A CIF of the cell, the symmetry items (and whatever else goes before the
// atoms) and atom lines "label type x y z U" (with `occupancy`, "... U occ").
std::string cif_with(const std::string& symmetry, const std::string& atoms,
                     const std::string& cell = kCubicCell, bool occupancy = false) {
  return "data_t\n" + cell + symmetry +
         "\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
         "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
         (occupancy ? "_atom_site_occupancy\n" : "") + atoms + "\n";
}

bool has_note(const kc::Deck& d, const std::string& words) {
  return std::any_of(d.notes.begin(), d.notes.end(),
                     [&](const std::string& n) { return n.find(words) != std::string::npos; });
}

std::string notes_of(const std::vector<std::string>& notes) {
  std::string all;
  for (const std::string& n : notes) all += n + "\n";
  return all;
}
std::string notes_of(const kc::Deck& d) { return notes_of(d.notes); }

// There is one note, with these words, or none for "".
void expect_note(const std::vector<std::string>& notes, const char* words) {
  EXPECT_EQ(notes.size(), *words ? 1u : 0u) << notes_of(notes);
  if (*words && !notes.empty()) {
    EXPECT_NE(notes[0].find(words), std::string::npos) << notes_of(notes);
  }
}

kc::Deck deck_of(const std::string& text, const kc::Options& o) {
  return korva_test::deck_from_text(text, o, "t.cif");
}

// Cell content per chemical symbol: occupancy times the number of images.
std::map<std::string, double> content_of(const kc::Deck& d) {
  const int images = kc::deck_images(d);
  std::map<std::string, double> c;
  for (const kc::DeckAtom& a : d.atoms) c[d.types[a.type - 1].symbol] += a.occ * images;
  return c;
}

TEST(CifDeckSymbols, TableSpelling) {
  struct Case {
    const char* element;
    int charge;
    const char* xray;
  } cases[] = {{"Si", 0, "Siv"}, {"Si", 4, "Si4+"}, {"Fe", 3, "Fe3+"}, {"Cl", -1, "Cl1-"},
               {"O", -2, ""},    {"C", 0, "C"},     {"D", 0, "H"},     {"Es", 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(kc::xray_symbol(c.element, c.charge), c.xray) << c.element;
  EXPECT_EQ(kc::neutron_symbol("Si"), "Siv");
  EXPECT_EQ(kc::neutron_symbol("U"), "U");
  EXPECT_EQ(kc::neutron_symbol("Am"), "");
}

TEST(CifDeckUij, IsotropicUByCell) {
  struct Case {
    gemmi::UnitCell cell;
    std::array<double, 6> u;
  } cases[] = {
      {{5., 6., 7., 90., 90., 90.}, {0.01, 0.01, 0.01, 0., 0., 0.}},
      {{4.9, 4.9, 5.4, 90., 90., 120.}, {0.01, 0.01, 0.01, 0.005, 0., 0.}},
      {{5.5, 5.2, 22., 90., 97.37, 90.},
       {0.01, 0.01, 0.01, 0., -0.01 * std::cos(97.37 * M_PI / 180.), 0.}},
  };
  for (const Case& c : cases) {
    const auto u = kc::uiso_to_uij(0.01, c.cell);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(u[i], c.u[i], 1e-8) << c.cell.gamma << " " << i;
  }
}

TEST(CifDeckUij, TransformKeepsTheTemperatureFactor) {
  // x' = x - z carries P 1 21/c 1 to P 1 21/n 1; exp(-2 pi^2 h'U'h') is unchanged.
  const gemmi::UnitCell from(5.51, 5.157, 21.973, 90., 97.37, 90.);
  const gemmi::Op op = gemmi::parse_triplet("x-z,y,z");
  const gemmi::UnitCell to = gemmi::UnitCell(from).changed_basis_forward(op, false);
  const std::array<double, 6> u{0.04, 0.045, 0.05, 0.003, 0.008, -0.002};
  const auto v = kc::transform_uij(u, from, to, op);
  auto q = [](const std::array<double, 6>& w, const gemmi::UnitCell& c, double h, double k,
              double l) {
    const double a[3] = {c.ar * h, c.br * k, c.cr * l};
    return w[0] * a[0] * a[0] + w[1] * a[1] * a[1] + w[2] * a[2] * a[2] +
           2 * (w[3] * a[0] * a[1] + w[4] * a[0] * a[2] + w[5] * a[1] * a[2]);
  };
  // h = (h' R): h' = (1, 2, 3) in the new cell is (1, 2, 2) in the old.
  EXPECT_NEAR(q(v, to, 1, 2, 3), q(u, from, 1, 2, 2), 1e-12);
}

TEST(CifDeckMultiplicity, SitesOfFd3mOriginChoice2) {
  const gemmi::GroupOps ops = kc::table_group_ops(227);
  ASSERT_EQ(ops.order(), 192);
  const gemmi::UnitCell cell(5.4309, 5.4309, 5.4309, 90., 90., 90.);
  struct Case {
    std::array<double, 3> x;
    int m;
  } cases[] = {{{0.125, 0.125, 0.125}, 8},
               {{0., 0., 0.}, 16},
               {{0.1, 0.2, 0.3}, 192},
               {{0.3, 0.125, 0.125}, 48}};
  for (const Case& c : cases) EXPECT_EQ(kc::site_multiplicity(ops, cell, c.x), c.m) << c.x[0];
}

TEST(CifDeckSetting, OriginChoiceOneIsShiftedToOriginChoiceTwo) {
  const kc::Deck d = deck_of(
      cif_with("_space_group_name_H-M_alt 'F d -3 m :1'\n", "Si Si 0 0 0 0.005"), cu(1, 1, 1));
  ASSERT_EQ(d.atoms.size(), 1u);
  EXPECT_EQ(d.sgno, 227);
  EXPECT_EQ(d.atoms[0].multiplicity, 8);
  // 0 0 0 of origin choice 1 is -1/8 -1/8 -1/8 of origin choice 2.
  for (double x : d.atoms[0].xyz) EXPECT_NEAR(x, 0.875, 1e-12);
  EXPECT_NEAR(content_of(d).at("Siv"), 8., 1e-9);
}

TEST(CifDeckSetting, BareSymbolOfTwoOriginsIsTakenInANamedOriginChoice) {
  // 1/8 1/8 1/8 is 8a in origin choice 2 and 16c in origin choice 1.
  struct Case {
    const char* symmetry;
    int origin;
    const char* note;
    int multiplicity;
  } cases[] = {
      {"_symmetry_space_group_name_H-M 'F d -3 m'\n", 0, "origin choice 2 is assumed", 8},
      {"_symmetry_space_group_name_H-M 'F d -3 m'\n", 2, "origin choice 2 is taken", 8},
      {"_symmetry_space_group_name_H-M 'F d -3 m'\n", 1, "origin choice 1 is taken", 16},
      {"_space_group_IT_number 227\n", 0, "origin choice 2 is assumed", 8},
  };
  for (const Case& c : cases) {
    kc::Options o = cu(1, 1, 1);
    o.origin = c.origin;
    const kc::Deck d = deck_of(cif_with(c.symmetry, "Si Si 0.125 0.125 0.125 0"), o);
    EXPECT_TRUE(has_note(d, c.note)) << c.symmetry << notes_of(d);
    EXPECT_EQ(d.atoms.at(0).multiplicity, c.multiplicity) << c.symmetry << c.origin;
  }
  // A symbol that names its origin choice needs no note.
  EXPECT_TRUE(deck_of(cif_with("_space_group_name_H-M_alt 'F d -3 m :2'\n",
                               "Si Si 0.125 0.125 0.125 0"),
                      cu(1, 1, 1))
                  .notes.empty());
}

TEST(CifDeckSetting, BrokenOperatorLoopFallsBackToTheSymbol) {
  // The operators of P 1 21/c 1 with one of them broken, or one missing.
  const std::string broken =
      "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y+1/2'\n'-x,-y,-z'\n'x,-y+1/2,z+1/2'\n";
  const std::string missing = "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y+1/2,-z+1/2'\n"
                              "'-x,-y,-z'\n";
  // The operators of C 1 2/c 1 without the centring translation: P 1 2/c 1.
  const std::string uncentred = "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y,-z+1/2'\n"
                                "'-x,-y,-z'\n'x,-y,z+1/2'\n";
  // A number, or a text, longer than any operator's: gemmi's parser would
  // overflow its sums.
  std::string terms;
  for (int i = 0; i < 20; ++i) terms += "+1/2";
  const std::string huge = "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n"
                           "'-99999999999999999999*x,y+1/2,-z+1/2'\n'-x,-y,-z'\n"
                           "'x,-y+1/2,z+1/2'\n";
  const std::string many = "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x" + terms +
                           ",y+1/2,-z+1/2'\n'-x,-y,-z'\n'x,-y+1/2,z+1/2'\n";
  const std::string hall = "_symmetry_space_group_name_Hall '-P 2ybc'\n";
  const std::string hm = "_symmetry_space_group_name_H-M 'P 1 21/c 1'\n";
  struct Case {
    std::string symmetry;
    std::string spacegroup;  // --spacegroup
    const char* note;        // "": none
    const char* setting;
  } cases[] = {
      {broken + hall + hm, "", "the setting is taken from the Hall symbol '-P 2ybc'", "P 1 21/c 1"},
      {broken + hm, "", "the setting is taken from the H-M symbol 'P 1 21/c 1'", "P 1 21/c 1"},
      {huge + hm, "", "cannot read the symmetry operator '-99999999999999999999*x,y+1/2,-z+1/2'",
       "P 1 21/c 1"},
      {many + hm, "", "the setting is taken from the H-M symbol 'P 1 21/c 1'", "P 1 21/c 1"},
      // A screw subscript on a diagonal axis: gemmi's parser would index outside its array.
      {"_symmetry_space_group_name_Hall '-P 2\"3'\n" + hm, "",
       "the setting is taken from the H-M symbol 'P 1 21/c 1'", "P 1 21/c 1"},
      {"_symmetry_space_group_name_Hall '-P 2ybc (x,y,z+99999999999999999999)'\n" + hm, "",
       "the setting is taken from the H-M symbol 'P 1 21/c 1'", "P 1 21/c 1"},
      {missing + hm, "", "3 symmetry operators are no setting", "P 1 21/c 1"},
      {uncentred + "_symmetry_space_group_name_H-M 'C 1 2/c 1'\n", "",
       "those of P 1 2/c 1 (group 13), not of group 15", "C 1 2/c 1"},
      {broken + "_space_group_IT_number 14\n", "", "taken from the space-group number 14",
       "P 1 21/c 1"},
      {broken, "P 1 21/n 1", "", "P 1 21/n 1"},
      {hm, "14", "", "P 1 21/c 1"},
  };
  const gemmi::UnitCell cell(5.5, 5.2, 22., 90., 97.4, 90.);
  for (const Case& c : cases) {
    kc::Options o = cu(1, 1, 1);
    o.spacegroup = c.spacegroup;
    const kc::Setting s =
        korva_test::setting_from_text(cif_with(c.symmetry, "C1 C 0.1 0.2 0.3 0.01"), cell, o);
    EXPECT_EQ(s.cif_name, c.setting) << c.symmetry;
    expect_note(s.notes, c.note);
  }
  // Nothing to fall back to: the loop's failure is the error.
  EXPECT_THROW(deck_of(cif_with(broken, "C1 C 0.1 0.2 0.3 0.01"), cu(1, 1, 1)), kc::Error);
  kc::Options o = cu(1, 1, 1);
  o.spacegroup = "P 99 9";
  EXPECT_THROW(deck_of(cif_with(hm, "C1 C 0.1 0.2 0.3 0.01"), o), kc::Error);
}

// The explicit lines and their inverses through the origin (centric = 1) are
// the whole group, each operator once.
TEST(CifDeckSetting, SymmetryLinesAreTheWholeGroup) {
  struct Case {
    const char* setting;
    int centric;
    size_t lines;
  } cases[] = {
      {"P 1 21/n 1", 1, 2},  {"I 1 2/a 1", 1, 4}, {"P 1 1 21", 2, 2}, {"P n n n :1", 2, 8},
      {"R -3 c:H", 1, 18},   {"F d -3 m:1", 2, 192},
  };
  for (const Case& c : cases) {
    const gemmi::GroupOps g = gemmi::find_spacegroup_by_name(c.setting)->operations();
    const kc::SymmetryLines l = kc::symmetry_lines(g);
    EXPECT_EQ(l.centric, c.centric) << c.setting;
    ASSERT_EQ(l.ops.size(), c.lines) << c.setting;
    std::vector<gemmi::Op> all = l.ops;
    if (l.centric == 1)
      for (const gemmi::Op& op : l.ops)
        all.push_back(
            gemmi::Op{op.negated_rot(), {-op.tran[0], -op.tran[1], -op.tran[2]}}.wrap());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, g.all_ops_sorted()) << c.setting;
  }
}

TEST(CifDeckSetting, OtherSettingsKeepTheirCellUnlessTheTableSettingIsAsked) {
  // Corundum-like Al2O3 in R -3 c, hexagonal axes: 12 Al and 18 O per hexagonal
  // cell, a third of it per rhombohedral cell.
  const std::string cell =
      "_cell_length_a 4.759\n_cell_length_b 4.759\n_cell_length_c 12.991\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n";
  const std::string text =
      cif_with("_space_group_name_H-M_alt 'R -3 c'\n_space_group_IT_number 167\n",
               "Al1 Al 0 0 0.35216 0.003\nO1 O 0.30624 0 0.25 0.004", cell);

  const kc::Deck kept = deck_of(text, cu(1, 0, 4));
  EXPECT_EQ(kept.sgno, kc::kExplicitSymmetry);
  ASSERT_TRUE(kept.lines);
  EXPECT_EQ(kept.lines->ops.size(), 18u);
  EXPECT_EQ(kept.cell[0], 4.759);
  EXPECT_EQ(kept.hkl, (std::array<int, 3>{1, 0, 4}));
  EXPECT_TRUE(has_note(kept, "18 explicit symmetry lines")) << notes_of(kept);
  EXPECT_NEAR(content_of(kept).at("Al"), 12., 1e-9);
  EXPECT_NEAR(content_of(kept).at("O"), 18., 1e-9);

  kc::Options o = cu(1, 0, 4);
  o.table_setting = true;
  const kc::Deck d = deck_of(text, o);
  EXPECT_EQ(d.sgno, 167);
  EXPECT_FALSE(d.lines);
  EXPECT_TRUE(has_note(d, "(--table-setting)")) << notes_of(d);
  EXPECT_NEAR(d.cell[0], std::sqrt(4.759 * 4.759 / 3 + 12.991 * 12.991 / 9), 1e-6);
  EXPECT_NEAR(d.cell[3], d.cell[4], 1e-9);
  const auto c = content_of(d);
  EXPECT_NEAR(c.at("Al"), 4., 1e-9);
  EXPECT_NEAR(c.at("O"), 6., 1e-9);
  // 1 0 4 (hexagonal) is 2 1 1 on rhombohedral axes (obverse setting), or one
  // of its images under the threefold axis along [111].
  const std::vector<std::array<int, 3>> r104{{2, 1, 1}, {1, 2, 1}, {1, 1, 2}};
  EXPECT_NE(std::find(r104.begin(), r104.end(), d.hkl), r104.end());
}

TEST(CifDeckAtoms, IonsOnlyForANeutralCellOfTabulatedIons) {
  const std::string rocksalt = "_space_group_name_H-M_alt 'F m -3 m'\n";
  const std::string zincblende = "_space_group_name_H-M_alt 'F -4 3 m'\n";
  auto types = [](const char* a, int qa, const char* b, int qb) {
    return "loop_\n_atom_type_symbol\n_atom_type_oxidation_number\n" + std::string(a) + " " +
           std::to_string(qa) + "\n" + b + " " + std::to_string(qb) + "\n";
  };
  struct Case {
    std::string cif;
    std::map<std::string, double> content;
    const char* note;  // "": none
  } cases[] = {
      {cif_with(rocksalt + types("Na1+", 1, "Cl1-", -1),
                "Na Na1+ 0 0 0 0.01\nCl Cl1- 0.5 0.5 0.5 0.01"),
       {{"Na1+", 4}, {"Cl1-", 4}},
       ""},
      // SiC: Si4+ is in the table, C4- is not.
      {cif_with(zincblende + types("Si4+", 4, "C4-", -4),
                "Si Si4+ 0 0 0 0.01\nC C4- 0.25 0.25 0.25 0.01"),
       {{"Siv", 4}, {"C", 4}},
       "no ion C4-: neutral atoms are taken for all species"},
      // Mg2+ and F1- are in the table, but Mg F is no neutral cell.
      {cif_with(rocksalt + types("Mg2+", 2, "F1-", -1),
                "Mg Mg2+ 0 0 0 0.01\nF F1- 0.5 0.5 0.5 0.01"),
       {{"Mg", 4}, {"F", 4}},
       "give the cell a charge of +4: neutral atoms"},
  };
  for (const Case& c : cases) {
    const kc::Deck d = deck_of(c.cif, cu(1, 1, 1));
    EXPECT_EQ(content_of(d), c.content) << c.cif;
    expect_note(d.notes, c.note);
  }
}

TEST(CifDeckAtoms, AtomsOnOneSiteAddTheirOccupancies) {
  const std::string p21c = "_symmetry_space_group_name_H-M 'P 1 21/c 1'\n";
  const std::string fd3m = "_space_group_name_H-M_alt 'F d -3 m :2'\n";
  struct Case {
    std::string cif;
    size_t atoms;
    std::map<std::string, double> content;
    const char* note;  // "": none
  } cases[] = {
      // A disordered pair: C2 is the image of C1 under the screw axis.
      {cif_with(p21c, "C1 C 0.1 0.2 0.3 0.01 0.5\nC2 C -0.1 0.7 0.2 0.01 0.5", kCubicCell, true),
       1, {{"C", 4}}, "atom C2 lies on the site of atom C1: their occupancies add up to 1"},
      // A disordered pair within 0.02 A, as printed to four decimals.
      {cif_with(p21c, "C1 C 0.1 0.2 0.3 0.01 0.5\nC2 C 0.8999 0.8 0.7001 0.01 0.5", kCubicCell,
                true),
       1, {{"C", 4}}, "add up to 1"},
      // Two of the eight silicon atoms of the cell: one atom listed twice.
      {cif_with(fd3m, "Si1 Si 0.125 0.125 0.125 0\nSi2 Si 0.875 0.375 0.375 0"), 1, {{"Siv", 8}},
       "add up to 2, above 1: the CIF lists one atom twice"},
      // A mixed site and a pair apart: nothing added.
      {cif_with(p21c,
                "Fe1 Fe 0.1 0.2 0.3 0.01 0.5\nMg1 Mg 0.1 0.2 0.3 0.01 0.5\n"
                "C1 C 0.3 0.3 0.3 0.01 0.5\nC2 C 0.32 0.3 0.3 0.01 0.5",
                kCubicCell, true),
       4, {{"Fe", 2}, {"Mg", 2}, {"C", 4}}, ""},
  };
  for (const Case& c : cases) {
    const kc::Deck d = deck_of(c.cif, cu(1, 1, 1));
    EXPECT_EQ(d.atoms.size(), c.atoms) << c.cif;
    const auto content = content_of(d);
    ASSERT_EQ(content.size(), c.content.size()) << c.cif;
    for (const auto& [sym, n] : c.content) EXPECT_NEAR(content.at(sym), n, 1e-9) << c.cif;
    expect_note(d.notes, c.note);
  }
}

TEST(CifDeckErrors, OneLineMessages) {
  struct Case {
    std::string cif;
    const char* words;
  } cases[] = {
      {"data_t\n_space_group_IT_number 1\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
       "_atom_site_fract_y\n_atom_site_fract_z\nSi 0 0 0\n",
       "no cell"},
      {cif_with("_space_group_name_H-M_alt 'P 7 2 2'\n", "Si Si 0 0 0 0"), "unknown space group"},
      {cif_with("", "Si Si 0 0 0 0"), "unknown space group"},
      {cif_with("_space_group_IT_number 225\n_space_group_name_H-M_alt 'F d -3 m :2'\n",
                "Si Si 0 0 0 0"),
       "does not agree"},
      {cif_with("_space_group_IT_number 1\n", "Es1 Es 0 0 0 0"), "no scattering factor of Es"},
      {cif_with("_space_group_IT_number 1\n", "Q1 Qq 0 0 0 0"), "unknown element"},
  };
  for (const Case& c : cases) {
    try {
      deck_of(c.cif, cu(1, 0, 0));
      ADD_FAILURE() << "no error for " << c.words;
    } catch (const kc::Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.words), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

TEST(CifDeckThreshold, AtMostThreeHundredListedPerPass) {
  // Estimates largest first, per pass.
  auto ramp = [](int n, float top, float step) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(top - step * i);
    return v;
  };
  struct Case {
    std::vector<std::vector<float>> passes;
    double threshold;
    std::vector<int> listed;
  } cases[] = {
      // 1000, 999, ... 1: the 301st is 700, listed from 710 on.
      {{ramp(1000, 1000.f, 1.f)}, 710., {291}},
      // The pass with more strong events decides.
      {{ramp(1000, 10.f, 0.0078125f), ramp(500, 100.f, 0.125f)}, 63., {0, 297}},
      {{ramp(1000, 10.f, 0.0078125f), ramp(500, 5.f, 0.0078125f)}, 7.7, {295, 0}},
      // Fewer than 300: all listed, at two digits.
      {{{5.5f, 3.2f, 0.4771f}, {0.9f}}, 0.47, {3, 1}},
      // Very weak events are not listed, nor are those below the 300 in a pass.
      {{{2.f, 1e-5f}}, 0.001, {1}},
      {{ramp(400, 0.0009f, 1e-6f)}, 0.001, {0}},
      {{{}, {}}, 1.0, {0, 0}},
  };
  for (const Case& c : cases) {
    const double t = kc::listing_threshold(c.passes);
    EXPECT_NEAR(t, c.threshold, 1e-12 * c.threshold) << c.passes.size();
    for (size_t p = 0; p < c.passes.size(); ++p)
      EXPECT_EQ(kc::listed(c.passes[p], t), c.listed[p]) << t << " pass " << p;
  }
}

TEST(CifDeckCommandLine, WrongArgumentsAreRefused) {
  const std::string long_name(73, 'x');
  const std::vector<std::vector<const char*>> bad = {
      {"korva-deck"},
      {"korva-deck", "a.cif", "--radiation", "Cu"},
      {"korva-deck", "a.cif", "--hkl", "1", "1"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1"},
      {"korva-deck", "a.cif", "--hkl", "0", "0", "0", "--radiation", "Cu"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "200000", "--radiation", "Cu"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Fe"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "neutron"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "pair"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--steps", "ten"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--steps", "inf"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--nnn", "1.5"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--beam", "3"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--frobnicate"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--threshold", "0"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--spacegroup"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--ps",
       long_name.c_str()},
  };
  for (const auto& args : bad)
    EXPECT_THROW(kc::parse_args(static_cast<int>(args.size()), args.data()), kc::UsageError)
        << args.size() << " " << args.back();
  // Negative numbers are values; whole numbers are decimal; the last of an
  // option given twice counts.
  const char* good[] = {
      "korva-deck", "a.cif",        "--hkl", "2",       "-2",  "0",  "--radiation",
      "neutron",    "--wavelength", "1.2",   "--psi",   "-10", "10", "--steps",
      "5",          "--nnn",        "010",   "--steps", "7.5"};
  const kc::Options o = kc::parse_args(19, good);
  EXPECT_EQ(o.cif_path, "a.cif");
  EXPECT_EQ(o.hkl, (std::array<int, 3>{2, -2, 0}));
  EXPECT_EQ(o.radiation, kc::Radiation::kNeutron);
  EXPECT_EQ(o.wavelength, 1.2);
  EXPECT_EQ(o.psi, (std::array<double, 2>{-10., 10.}));
  EXPECT_EQ(o.nnn, 10);
  EXPECT_EQ(o.steps, 7.5);
  EXPECT_FALSE(o.threshold);
}

// --- korva-deck and korva run on the test CIFs ---------------------------

struct Report {
  std::map<std::string, double> content;  // as the crystal report lists it
  double f000 = NAN, density = NAN, fcalc = NAN, phase = NAN;
};

Report report_of(const std::string& listing) {
  Report r;
  const std::regex type(R"(^ (.{4}):\s*([0-9.]+) atoms with atomic number)");
  const std::regex f000(R"(^ F000:\s*([-0-9.]+))");
  const std::regex density(R"(^ Density\s[^:]*:\s*([-0-9.]+) g/cm)");
  const std::regex fcalc(R"(^ fcalc\s+of the primary reflection:\s*([-0-9.]+))");
  const std::regex phase(R"(^ phase\s+of the primary reflection:\s*([-0-9.]+))");
  std::istringstream in(listing);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, type)) {
      std::string sym = m[1];
      sym.erase(sym.find_last_not_of(' ') + 1);
      r.content[sym] = std::stod(m[2]);
    } else if (std::regex_search(line, m, f000)) {
      r.f000 = std::stod(m[1]);
    } else if (std::regex_search(line, m, density)) {
      r.density = std::stod(m[1]);
    } else if (std::isnan(r.fcalc) && std::regex_search(line, m, fcalc)) {
      r.fcalc = std::stod(m[1]);
    } else if (std::isnan(r.phase) && std::regex_search(line, m, phase)) {
      r.phase = std::stod(m[1]);
    }
  }
  return r;
}

// The hand-written deck with its primary-reflection line (the last) replaced.
std::string with_reflection(const std::string& deck, const std::array<int, 3>& h) {
  std::string d = deck;
  while (!d.empty() && d.back() == '\n') d.pop_back();
  d.erase(d.find_last_of('\n') + 1);
  return d + std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]) +
         " 0. 0. -5. 5.\n";
}

// The exact cell content by chemical symbol from a deck's occupancies: the
// occupancy times the images of the deck's symmetry (the table's group, or
// the explicit lines of line 7a, doubled for centric = 1).
std::map<std::string, double> deck_content(const std::string& deck) {
  const std::vector<std::string> lines = lines_of(deck);
  std::istringstream l7(lines.at(6));
  int sgno = 0, nat = 0, ntyp = 0;
  l7 >> sgno >> nat >> ntyp;
  int images = 0;
  size_t first_type = 7;
  if (sgno > 230) {
    std::istringstream l7a(lines.at(7));
    int centric = 0, ns = 0;
    l7a >> centric >> ns;
    images = ns * 2 / centric;
    first_type = 8 + ns;
  } else {
    images = kc::table_group_ops(sgno).order();
  }
  std::map<std::string, double> content;
  for (int j = 0; j < nat; ++j) {
    std::istringstream al(lines.at(first_type + ntyp + j));
    int typ = 0;
    double occ = 0.;
    al >> typ >> occ;
    std::string sym = lines.at(first_type + typ - 1).substr(0, 4);
    sym.erase(sym.find_last_not_of(' ') + 1);
    content[sym] += occ * images;
  }
  return content;
}

std::string hkl_text(const std::array<int, 3>& h) {
  return std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]);
}

class KorvaDeckRun : public ::testing::Test {
 protected:
  // korva-deck with the arguments (blank-separated words), its standard
  // output and error into the files given; its exit status.
  int deck_tool(const std::vector<std::string>& args, const std::string& out,
                const std::string& err) {
    return korva_test::run_binary({.folder = dir_,
                                   .program = KORVA_DECK_BINARY,
                                   .args = args,
                                   .input = "",
                                   .output = out,
                                   .errors = err})
        .status;
  }
  // korva-deck on a test CIF, into NAME.deck and NAME.err; its exit status.
  int make(const std::string& name, const std::string& cif, const std::string& args) {
    std::vector<std::string> words = words_of(args);
    words.insert(words.begin(), kDir + "/" + cif);
    return deck_tool(words, name + ".deck", name + ".err");
  }
  // korva on NAME.deck, into NAME.lst; its exit status.
  int korva(const std::string& name) {
    return korva_test::run_binary(
               {.folder = dir_, .input = name + ".deck", .output = name + ".lst", .errors = name + ".korva-err"})
        .status;
  }
  std::string file(const std::string& name) { return slurp(dir_ / name); }

  const korva_test::WorkFolder work_{"deck-test"};
  const fs::path dir_ = work_.dir;
};

TEST_F(KorvaDeckRun, DecksFromCifsMatchTheHandWrittenDecks) {
  struct Case {
    const char* cif;
    const char* args;
    std::array<int, 3> cif_hkl;
    const char* hand;
    std::array<int, 3> hand_hkl;
    std::map<std::string, double> content;
  };
  const std::map<std::string, double> si{{"Siv", 8}}, nacl{{"Na1+", 4}, {"Cl1-", 4}},
      naclN{{"Na", 4}, {"Cl", 4}}, quartz{{"Siv", 3}, {"O", 6}},
      benzoic{{"C", 28}, {"H", 24}, {"O", 8}}, sic{{"Siv", 4}, {"C", 4}},
      fddd{{"Zn", 8}, {"C", 32}};
  const Case cases[] = {
      {"si.cif", "--radiation Cu", {1, 1, 1}, "si.deck", {1, 1, 1}, si},
      {"si.cif", "--radiation Cu", {2, 2, 2}, "si.deck", {2, 2, 2}, si},
      {"si.cif", "--radiation Cu", {5, 3, 1}, "si.deck", {5, 3, 1}, si},
      {"si-origin1.cif", "--radiation Cu", {1, 1, 1}, "si.deck", {1, 1, 1}, si},
      {"si-origin1.cif", "--radiation Cu", {4, 2, 2}, "si.deck", {4, 2, 2}, si},
      {"nacl.cif", "--radiation Cu", {2, 0, 0}, "nacl.deck", {2, 0, 0}, nacl},
      {"nacl.cif", "--radiation Cu", {1, 1, 1}, "nacl.deck", {1, 1, 1}, nacl},
      {"nacl.cif",
       "--radiation neutron --wavelength 1.0",
       {2, 0, 0},
       "nacl-neutron.deck",
       {2, 0, 0},
       naclN},
      {"nacl.cif",
       "--radiation neutron --wavelength 1.0",
       {3, 1, 1},
       "nacl-neutron.deck",
       {3, 1, 1},
       naclN},
      {"nacl-broken-loop.cif", "--radiation Cu", {2, 0, 0}, "nacl.deck", {2, 0, 0}, nacl},
      {"quartz.cif", "--radiation Cu", {1, 0, 1}, "quartz.deck", {1, 0, 1}, quartz},
      {"quartz.cif", "--radiation Cu", {-1, 2, 3}, "quartz.deck", {-1, 2, 3}, quartz},
      {"sic.cif", "--radiation Cu", {1, 1, 1}, "sic.deck", {1, 1, 1}, sic},
      {"sic.cif", "--radiation Cu", {4, 2, 0}, "sic.deck", {4, 2, 0}, sic},
      {"fddd-disorder.cif", "--radiation Cu", {1, 1, 1}, "fddd.deck", {1, 1, 1}, fddd},
      {"fddd-disorder.cif", "--radiation Cu", {2, 6, 0}, "fddd.deck", {2, 6, 0}, fddd},
      {"benzoic-p21c.cif", "--radiation Cu", {1, 1, 1}, "benzoic.deck", {1, 1, 1}, benzoic},
      {"benzoic-p21c.cif", "--radiation Cu", {-2, 1, 3}, "benzoic.deck", {-2, 1, 3}, benzoic},
      // P 1 21/n 1, in its own cell (explicit lines) and in the table's.
      {"benzoic-p21n.cif", "--radiation Cu", {1, 1, 2}, "benzoic.deck", {1, 1, 1}, benzoic},
      {"benzoic-p21n.cif", "--radiation Cu", {-2, 1, 1}, "benzoic.deck", {-2, 1, 3}, benzoic},
      {"benzoic-p21n.cif",
       "--radiation Cu --table-setting",
       {-2, 1, 1},
       "benzoic.deck",
       {-2, 1, 3},
       benzoic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cif) + " " + c.args + " " + hkl_text(c.cif_hkl));
    ASSERT_EQ(make("made", c.cif, "--hkl " + hkl_text(c.cif_hkl) + " " + c.args +
                                      " --psi -5 5 --steps 10"),
              0)
        << file("made.err");
    std::ofstream(dir_ / "hand.deck") << with_reflection(slurp(fs::path(kDir) / c.hand),
                                                         c.hand_hkl);
    ASSERT_EQ(korva("made"), 0) << file("made.korva-err");
    ASSERT_EQ(korva("hand"), 0) << file("hand.korva-err");
    const Report got = report_of(file("made.lst"));
    const Report want = report_of(file("hand.lst"));
    ASSERT_FALSE(std::isnan(want.fcalc)) << file("hand.lst");
    ASSERT_FALSE(std::isnan(got.fcalc)) << file("made.lst");

    EXPECT_EQ(got.content, want.content);
    const std::map<std::string, double> content = deck_content(file("made.deck"));
    ASSERT_EQ(content.size(), c.content.size());
    for (const auto& [sym, n] : c.content) EXPECT_NEAR(content.at(sym), n, 1e-6) << sym;

    EXPECT_NEAR(got.f000, want.f000, 0.015);
    EXPECT_NEAR(got.density, want.density, 0.0015);
    EXPECT_NEAR(got.fcalc, want.fcalc, 0.015 + 2e-4 * want.fcalc);
    if (want.fcalc > 0.5) {
      const double dphi = std::remainder(got.phase - want.phase, 360.);
      EXPECT_NEAR(dphi, 0., 0.05);
    }
  }
}

// What korva-deck did, in its notes on standard error.
TEST_F(KorvaDeckRun, NotesSayWhatWasDone) {
  struct Case {
    const char* cif;
    const char* args;
    std::vector<const char*> notes;
  } cases[] = {
      {"sic.cif", "--hkl 1 1 1", {"the X-ray table has no ion C4-: neutral atoms"}},
      {"fddd-disorder.cif",
       "--hkl 1 1 1",
       {"atom C2 lies on the site of atom C1: their occupancies add up to 1"}},
      {"nacl-broken-loop.cif",
       "--hkl 2 0 0",
       {"cannot read the symmetry operator '-x,-y,z,1/2'; the setting is taken from the Hall "
        "symbol '-F 4 2 3'"}},
      {"benzoic-p21n.cif",
       "--hkl 1 1 2",
       {"the CIF's setting P 1 21/n 1 is not the table's ('P 1 21/c 1'): its cell and indices "
        "are kept, its 4 operators written as 2 explicit symmetry lines"}},
      {"benzoic-p21n.cif",
       "--hkl 1 1 2 --table-setting",
       {"the CIF's setting P 1 21/n 1 is transformed to the table's setting 'P 1 21/c 1' by ",
        " (--table-setting)", "the reflection 1 1 2 of the CIF's cell is 1 1 1 in the table's"}},
      {"si-origin1.cif",
       "--hkl 1 1 1",
       {"the CIF's setting F d -3 m:1 is transformed to the table's setting",
        "(its 192 operators need more than 24 explicit symmetry lines)"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(make("made", c.cif, std::string(c.args) + " --radiation Cu --threshold 1"), 0)
        << c.cif << file("made.err");
    const std::string err = file("made.err");
    for (const char* note : c.notes) EXPECT_NE(err.find(note), std::string::npos) << err;
    for (const std::string& line : lines_of(err)) EXPECT_EQ(line.rfind("korva-deck: ", 0), 0u);
  }
}

// A CIF in another setting than the table's keeps its cell, indices and
// operators, and is the same crystal as after the transformation: the same
// density, and F000 and the primary's amplitude in the ratio of the cells'
// volumes (P 1 21/n 1 and P 1 21/c 1 cells are equal; the hexagonal cell of
// R -3 c is three rhombohedral ones).
TEST_F(KorvaDeckRun, OtherSettingKeptIsTheSameCrystalAsTransformed) {
  struct Case {
    const char* cif;
    const char* hkl;
    const char* moved_hkl;  // the primary in the table's cell
    double cells;           // volume of the CIF's cell / the table's
  } cases[] = {
      {"benzoic-p21n.cif", "1 1 2", "1 1 1", 1.},
      {"corundum.cif", "1 0 4", "1 2 1", 3.},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cif);
    const std::string args = std::string("--hkl ") + c.hkl + " --radiation Cu --psi -5 5";
    ASSERT_EQ(make("kept", c.cif, args), 0) << file("kept.err");
    ASSERT_EQ(make("moved", c.cif, args + " --table-setting"), 0) << file("moved.err");
    const std::vector<std::string> kept = lines_of(file("kept.deck"));
    const std::vector<std::string> moved = lines_of(file("moved.deck"));
    EXPECT_EQ(kept.at(6).substr(0, 4), "231 ");
    EXPECT_EQ(kept.back(), c.hkl + std::string(" 0. 0. -5. 5."));
    EXPECT_EQ(moved.back(), c.moved_hkl + std::string(" 0. 0. -5. 5."));
    ASSERT_EQ(korva("kept"), 0) << file("kept.korva-err");
    ASSERT_EQ(korva("moved"), 0) << file("moved.korva-err");
    const Report a = report_of(file("kept.lst")), b = report_of(file("moved.lst"));
    ASSERT_FALSE(std::isnan(a.f000) || std::isnan(b.f000));
    for (const auto& [sym, n] : b.content) EXPECT_NEAR(a.content.at(sym), c.cells * n, 1e-9);
    EXPECT_NEAR(a.f000, c.cells * b.f000, 0.015 * c.cells);
    EXPECT_EQ(a.density, b.density);
    EXPECT_NEAR(a.fcalc, c.cells * b.fcalc, 0.015 * c.cells);
  }
  // The monoclinic deck as written: the CIF's cell and its two operators,
  // x,y,z and -x+1/2,y+1/2,-z+1/2, the inversion implied (centric = 1).
  ASSERT_EQ(make("kept", "benzoic-p21n.cif", "--hkl 1 1 2 --radiation Cu --threshold 1"), 0);
  const std::vector<std::string> kept = lines_of(file("kept.deck"));
  EXPECT_EQ(kept.at(2), "5.51 5.157 21.957 90. 82.959 90.");
  EXPECT_EQ(kept.at(6), "231 15 3");
  EXPECT_EQ(kept.at(7), "1 2");
  EXPECT_EQ(kept.at(8), "0. 1. 0. 0. 0. 0. 1. 0. 0. 0. 0. 1.");
  EXPECT_EQ(kept.at(9), "0.5 -1. 0. 0. 0.5 0. 1. 0. 0.5 0. 0. -1.");
}

// The events each wavelength pass of a listing lists.
std::vector<int> listed_per_pass(const std::string& listing) {
  std::vector<int> passes{0};
  for (const std::string& line : lines_of(listing)) {
    if (line.find("Number of events in a 360 degree scan") != std::string::npos)
      passes.push_back(0);
    else if (line.find(" i-o ") != std::string::npos || line.find(" o-i ") != std::string::npos)
      ++passes.back();
  }
  passes.pop_back();
  return passes;
}

// The default threshold lets korva list a few hundred events per pass where
// the threshold 1 makes it stop at the 601st; --threshold is written as given.
TEST_F(KorvaDeckRun, ThresholdListsAFewHundredEvents) {
  const std::string args = "--hkl 1 1 1 --radiation Mo --steps 5";
  ASSERT_EQ(make("chosen", "fddd-disorder.cif", args), 0) << file("chosen.err");
  ASSERT_EQ(make("again", "fddd-disorder.cif", args), 0);
  EXPECT_EQ(file("chosen.deck"), file("again.deck"));
  ASSERT_EQ(korva("chosen"), 0) << file("chosen.korva-err");
  const std::vector<int> listed = listed_per_pass(file("chosen.lst"));
  ASSERT_EQ(listed.size(), 2u);
  const int most = std::max(listed[0], listed[1]);
  EXPECT_GE(most, 200);
  EXPECT_LE(most, kc::kListedEvents);
  EXPECT_NE(file("chosen.err").find("lists " + std::to_string(listed[0]) + " and " +
                                    std::to_string(listed[1]) + " events in the two passes"),
            std::string::npos)
      << file("chosen.err");

  ASSERT_EQ(make("given", "fddd-disorder.cif", args + " --threshold 1"), 0);
  EXPECT_EQ(lines_of(file("given.deck")).at(5), "-180. 180. 5. 1 1. 0.");
  EXPECT_EQ(korva("given"), 1);
  EXPECT_NE(file("given.korva-err").find("the number of output lines is to large"),
            std::string::npos);
}

TEST_F(KorvaDeckRun, FailuresGiveOneLineAndExitStatusOne) {
  struct Case {
    std::string file, args;
    const char* words;
  } cases[] = {
      {(dir_ / "missing.cif").string(), "--hkl 1 1 1 --radiation Cu", "cannot read"},
      {kDir + "/si.deck", "--hkl 1 1 1 --radiation Cu", "cannot read"},
      // Primaries that cannot reflect the run's longest wavelength (for the
      // pair, the second line only: korva's own check takes the first).
      {kDir + "/sic.cif", "--hkl 9 9 9 --radiation Cu",
       "the primary reflection 9 9 9 (d = 0.2797 A) cannot reflect the wavelength 1.5444 A: "
       "lambda / 2d = 2.761 is above 1"},
      {kDir + "/si.cif", "--hkl 5 5 5 --radiation Cu --threshold 1", "cannot reflect"},
      {kDir + "/si.cif", "--hkl 4 4 4 --radiation pair --lines 1 0.001 1 1.6 0.001 0.5",
       "cannot reflect the wavelength 1.6 A"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = words_of(c.args);
    args.insert(args.begin(), c.file);
    EXPECT_EQ(deck_tool(args, "out", "err"), 1) << c.file << " " << c.args;
    const std::string err = slurp(dir_ / "err");
    EXPECT_EQ(err.rfind("korva-deck: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.words), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(slurp(dir_ / "out").empty());
  }
  // A deck that cannot be written (a full device) is a failure too.
  EXPECT_EQ(deck_tool({kDir + "/si.cif", "--hkl", "2", "2", "2", "--radiation", "Cu", "--threshold", "1"},
                      "/dev/full", "err"),
            1);
  EXPECT_EQ(slurp(dir_ / "err"),
            "korva-deck: could not write the deck (standard output): No space left on device\n");
}

TEST_F(KorvaDeckRun, CommandLineStatusesAndMessages) {
  const std::string si = kDir + "/si.cif";
  // Status 0: `text` is in standard output, nothing on standard error.
  // Status 2: `text` is the first line of standard error, the usage line the
  // second, nothing on standard output.
  struct Case {
    int status;
    std::string text;
    std::vector<std::string> args;
  } cases[] = {
      {0, "korva-deck " + std::string(korva::kVersion) + "\n", {"--version"}},
      {0, "--radiation Cu|Mo|Ag|neutron|synchrotron|pair", {"--help"}},
      {0, "Exit status: 0 for a deck written", {"-h"}},
      {0, "--primary-psi A E", {si, "--hkl", "1", "1", "1", "--steps", "ten", "--help"}},
      {2, "korva-deck: unknown option '--frobnicate'",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--frobnicate"}},
      {2, "korva-deck: --steps: 'ten' is not a number",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--steps", "ten"}},
      {2, "korva-deck: --psi: 'nan' is not a number",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--psi", "-10", "nan"}},
      {2, "korva-deck: --hkl: 'x' is not a whole number of at most 100000 in size",
       {si, "--hkl", "1", "x", "1", "--radiation", "Cu"}},
      {2, "korva-deck: --radiation: 'Fe' is none of Cu, Mo, Ag, neutron, synchrotron, pair",
       {si, "--hkl", "1", "1", "1", "--radiation", "Fe"}},
      {2, "korva-deck: --nnn needs N", {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--nnn"}},
      {2, "korva-deck: no radiation given: --radiation Cu, Mo, Ag, neutron, synchrotron or pair",
       {si, "--hkl", "1", "1", "1"}},
      {2, "korva-deck: more than one CIF file given: '" + si + "' and 'b.cif'",
       {si, "b.cif", "--hkl", "1", "1", "1", "--radiation", "Cu"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deck_tool(c.args, "out", "err"), c.status) << c.text;
    const std::string out = slurp(dir_ / "out");
    const std::vector<std::string> err = lines_of(slurp(dir_ / "err"));
    if (c.status == 0) {
      EXPECT_NE(out.find(c.text), std::string::npos) << out;
      EXPECT_TRUE(err.empty()) << c.text;
    } else {
      EXPECT_TRUE(out.empty()) << c.text;
      ASSERT_EQ(err.size(), 2u) << c.text;
      EXPECT_EQ(err[0], c.text);
      EXPECT_EQ(err[1].rfind("usage: korva-deck STRUCTURE.cif --hkl H K L", 0), 0u) << err[1];
    }
  }
}

}  // namespace
