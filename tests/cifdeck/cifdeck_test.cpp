// korva-deck: the conversion functions, and the decks made from the test CIFs
// run through korva against the hand-written decks of the same crystals.
#include "cifdeck/cifdeck.hpp"
#include "cifdeck/korva_run.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
#include "core/failure.hpp"
#include "core/version.hpp"

namespace kc = korva::cifdeck;
namespace fs = std::filesystem;

namespace {

using korva_test::lines_of;
using korva_test::slurp;
using korva_test::words_of;

// KORVA_CIFDECK_DIR is a string macro that must be defined by the build; the folder holds the test
// CIFs and the hand-written decks. It has to be an absolute path, because make() changes into a
// temporary folder before it hands the path to korva-deck.
const std::string kDir = KORVA_CIFDECK_DIR;

// Options for the reflection h k l as they would stand after a command line that named both the
// reflection and the radiation. The two flags are set by hand because parse_args is bypassed here;
// o.radiation itself keeps its default.
kc::Options cu(int h, int k, int l) {
  kc::Options o;
  o.hkl = {h, k, l};
  o.hkl_given = true;
  o.radiation_given = true;
  return o;
}

// The raw string starts and ends with a line break, so it can be put between "data_t\n" and the
// symmetry items without running into either.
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
  // A CIF loop assigns values to columns by counting, not by line. Every atom line must therefore
  // have six values, or seven with `occupancy`; one value too few would shift all that follow. The
  // occupancy tag comes last so that the first six columns are the same in both forms. The line
  // break before loop_ lets `symmetry` be empty or end in a loop of its own.
  return "data_t\n" + cell + symmetry +
         "\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
         "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
         (occupancy ? "_atom_site_occupancy\n" : "") + atoms + "\n";
}

// Matches a part of a note, so the tests pin the telling words and leave the rest of the wording
// free.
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
  // The count is checked as well as the words, so an additional, unexpected note fails the case
  // too. EXPECT does not return, hence the empty() test before notes[0] is read.
  EXPECT_EQ(notes.size(), *words ? 1u : 0u) << notes_of(notes);
  if (*words && !notes.empty()) {
    EXPECT_NE(notes[0].find(words), std::string::npos) << notes_of(notes);
  }
}

// "h k l".
std::string hkl_text(const std::array<int, 3>& h) {
  return std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]);
}

kc::Deck deck_of(const std::string& text, const kc::Options& o) {
  return korva_test::deck_from_text(text, o, "t.cif");
}

// Cell content per chemical symbol: occupancy times the number of images.
std::map<std::string, double> content_of(const kc::Deck& d) {
  // The deck's occupancies are already scaled by the site: an atom on an 8-fold site of a group
  // with 192 operators has 8/192 = 0.0416667, and times 192 images this gives back 8 atoms per
  // cell. a.type counts from 1, as in the deck, hence the - 1. Atoms with the same symbol are
  // summed.
  const int images = kc::deck_images(d);
  std::map<std::string, double> c;
  for (const kc::DeckAtom& a : d.atoms) c[d.types[a.type - 1].symbol] += a.occ * images;
  return c;
}

// The two tables differ in what they tabulate. An empty string means that the table has no such
// entry, as for O with charge -2 or Es, and deuterium takes the X-ray entry of hydrogen, which has
// the same electrons.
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

// The six values are in the order 11, 22, 33, 12, 13, 23. An isotropic U has off-diagonal terms on
// oblique axes, U times the cosine of the reciprocal angle: for gamma = 120 gamma* is 60, so U12 =
// 0.01 * 0.5 = 0.005. For beta = 97.37 the cosine of beta* is -cos(beta), so U13 is about
// +0.00128.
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
  // Indices transform as a row vector times the rotation part of this operator. With the rows (1 0
  // -1), (0 1 0), (0 0 1), the indices 1 2 3 become 1, 2, -1 + 3 = 2, which is the pair compared
  // at the end of the test.
  const gemmi::Op op = gemmi::parse_triplet("x-z,y,z");
  const gemmi::UnitCell to = gemmi::UnitCell(from).changed_basis_forward(op, false);
  const std::array<double, 6> u{0.04, 0.045, 0.05, 0.003, 0.008, -0.002};
  const auto v = kc::transform_uij(u, from, to, op);
  // The exponent without its factor -2 pi^2. Each index is scaled by the reciprocal axis length of
  // its own cell, so a mistake in either the tensor or the cell shows up as a difference between
  // the two calls.
  auto q = [](const std::array<double, 6>& w, const gemmi::UnitCell& c, double h, double k,
              double l) {
    const double a[3] = {c.ar * h, c.br * k, c.cr * l};
    return w[0] * a[0] * a[0] + w[1] * a[1] * a[1] + w[2] * a[2] * a[2] +
           2 * (w[3] * a[0] * a[1] + w[4] * a[0] * a[2] + w[5] * a[1] * a[2]);
  };
  // h = (h' R): h' = (1, 2, 3) in the new cell is (1, 2, 2) in the old.
  EXPECT_NEAR(q(v, to, 1, 2, 3), q(u, from, 1, 2, 2), 1e-12);
}

// The multiplicity is the group order divided by the order of the site symmetry: 192/24 = 8,
// 192/12 = 16, 192/1 = 192 and 192/4 = 48. The positions are special in origin choice 2, the
// table's setting of group 227; in origin choice 1 the first two would give other numbers.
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
  // This goes through the whole conversion, so the origin shift is seen in the position, the
  // multiplicity and the content together. The shifted coordinate -0.125 is brought into the cell,
  // which makes it 0.875.
  const kc::Deck d = deck_of(
      cif_with("_space_group_name_H-M_alt 'F d -3 m :1'\n", "Si Si 0 0 0 0.005"), cu(1, 1, 1));
  ASSERT_EQ(d.atoms.size(), 1u);
  EXPECT_EQ(d.sgno, 227);
  EXPECT_EQ(d.atoms[0].multiplicity, 8);
  // 0 0 0 of origin choice 1 is -1/8 -1/8 -1/8 of origin choice 2.
  for (double x : d.atoms[0].xyz) EXPECT_NEAR(x, 0.875, 1e-12);
  // The atom count per cell must survive the shift: a wrong shift would put the atom on the
  // 16-fold site or on a general position and change the 8.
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
  // Origin 0 stands for no choice given, which the note reports as assumed, while 1 and 2 are
  // reported as taken. With choice 1 the shift by -1/8 moves 1/8 1/8 1/8 to 0 0 0 of choice 2, the
  // 16-fold site, so the multiplicity proves that the option has an effect and is not merely
  // reported.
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
  // centric is 1 where the inversion sits at the origin, and half of the operators are then
  // enough: R -3 c:H has 36, written as 18. P n n n :1 and F d -3 m:1 have their centre away from
  // the origin, so centric is 2 and all 8 and 192 operators are written.
  for (const Case& c : cases) {
    // gemmi returns a null pointer for a name it does not know, so a new case must use a spelling
    // from gemmi's table.
    const gemmi::GroupOps g = gemmi::find_spacegroup_by_name(c.setting)->operations();
    const kc::SymmetryLines l = kc::symmetry_lines(g);
    EXPECT_EQ(l.centric, c.centric) << c.setting;
    ASSERT_EQ(l.ops.size(), c.lines) << c.setting;
    std::vector<gemmi::Op> all = l.ops;
    if (l.centric == 1)
      for (const gemmi::Op& op : l.ops)
        all.push_back(
            gemmi::Op{op.negated_rot(), {-op.tran[0], -op.tran[1], -op.tran[2]}}.wrap());
    // all_ops_sorted() gives sorted operators, and vectors compare element by element, so the
    // order must match. An operator that appears twice also fails the comparison, since the
    // lengths then differ. wrap() above brings negated translations back into the cell, without
    // which -1/2 would not equal 1/2.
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

  // By default the hexagonal cell is kept: the 36 operators fit as 18 lines plus the inversion.
  // Cell and indices are compared exactly because nothing may be computed on them.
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
  // The rhombohedral edge from the hexagonal axes is sqrt(a^2/3 + c^2/9) = sqrt(7.549 + 18.752),
  // about 5.128. The primitive cell has a third of the volume, so 12 Al and 18 O become 4 and 6.
  EXPECT_NEAR(d.cell[0], std::sqrt(4.759 * 4.759 / 3 + 12.991 * 12.991 / 9), 1e-6);
  EXPECT_NEAR(d.cell[3], d.cell[4], 1e-9);
  const auto c = content_of(d);
  EXPECT_NEAR(c.at("Al"), 4., 1e-9);
  EXPECT_NEAR(c.at("O"), 6., 1e-9);
  // 1 0 4 (hexagonal) is 2 1 1 on rhombohedral axes (obverse setting), or one
  // of its images under the threefold axis along [111].
  const std::vector<std::array<int, 3>> r104{{2, 1, 1}, {1, 2, 1}, {1, 1, 2}};
  // In numbers, the obverse setting gives (2h+k+l)/3 = 2, (-h+k+l)/3 = 1 and (-h-2k+l)/3 = 1 for 1
  // 0 4. The three orders are equivalent, so the test does not depend on which axis the conversion
  // puts first.
  EXPECT_NE(std::find(r104.begin(), r104.end(), d.hkl), r104.end());
}

TEST(CifDeckAtoms, IonsOnlyForANeutralCellOfTabulatedIons) {
  const std::string rocksalt = "_space_group_name_H-M_alt 'F m -3 m'\n";
  const std::string zincblende = "_space_group_name_H-M_alt 'F -4 3 m'\n";
  // Builds an _atom_type loop with the oxidation numbers of two species. It is passed to cif_with
  // as part of `symmetry`, which puts it before the atoms.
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
  // The symbols are the keys of the content, so an ion taken where a neutral atom is expected
  // fails even if the amounts agree. In the last case the charge is 4 * (+2) + 4 * (-1) = +4, and
  // both species become neutral, not just one.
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
       1,
       {{"C", 4}},
       "atom C2 (-0.1 0.7 0.2) lies on the site of atom C1 (0.1 0.2 0.3): their occupancies add "
       "up to 1"},
      // A disordered pair within 0.02 A, as printed to four decimals.
      {cif_with(p21c, "C1 C 0.1 0.2 0.3 0.01 0.5\nC2 C 0.8999 0.8 0.7001 0.01 0.5", kCubicCell,
                true),
       1,
       {{"C", 4}},
       "add up to 1"},
      // Two of the eight silicon atoms of the cell: one atom listed twice.
      {cif_with(fd3m, "Si1 Si 0.125 0.125 0.125 0\nSi2 Si 0.875 0.375 0.375 0"),
       1,
       {{"Siv", 8}},
       "add up to 2, above 1: the CIF lists one atom twice"},
      // A mixed site and a pair apart: nothing added.
      {cif_with(p21c,
                "Fe1 Fe 0.1 0.2 0.3 0.01 0.5\nMg1 Mg 0.1 0.2 0.3 0.01 0.5\n"
                "C1 C 0.3 0.3 0.3 0.01 0.5\nC2 C 0.32 0.3 0.3 0.01 0.5",
                kCubicCell, true),
       4,
       {{"Fe", 2}, {"Mg", 2}, {"C", 4}},
       ""},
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

// --- macromolecular files: mmCIF and PDB ---------------------------------

// 8 pi^2: B = 8 pi^2 U.
const double kBPerU = 8. * M_PI * M_PI;

// A PDB file's CRYST1 record and its ATOM, HETATM and ANISOU records, in
// their columns.
std::string cryst1(double a, double b, double c, double alpha, double beta, double gamma,
                   const char* symbol) {
  char line[96];
  std::snprintf(line, sizeof line, "CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f %-11s%4d\n", a, b, c,
                alpha, beta, gamma, symbol, 1);
  return line;
}
struct PdbAtom {
  const char* record;  // ATOM or HETATM
  const char* name;    // four columns, " CA "
  const char* residue;
  int seq;
  double x, y, z, occ, b;
  const char* element;
  std::array<int, 6> anisou{};  // U x 10^4, all 0: none
};
std::string pdb_atoms(const std::vector<PdbAtom>& atoms) {
  std::string text;
  int serial = 0;
  for (const PdbAtom& a : atoms) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "%-6s%5d %-4s %3s A%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n", a.record,
                  ++serial, a.name, a.residue, a.seq, a.x, a.y, a.z, a.occ, a.b, a.element);
    text += line;
    if (a.anisou != std::array<int, 6>{}) {
      std::snprintf(line, sizeof line, "ANISOU%5d %-4s %3s A%4d  %7d%7d%7d%7d%7d%7d      %2s\n",
                    serial, a.name, a.residue, a.seq, a.anisou[0], a.anisou[1], a.anisou[2],
                    a.anisou[3], a.anisou[4], a.anisou[5], a.element);
      text += line;
    }
  }
  return text + "END\n";
}

// The deck of a structure file's text, as korva-deck makes it.
kc::Deck deck_of_file_text(const std::string& text, const kc::Options& o,
                           const std::string& name = "t.pdb") {
  return kc::deck_from_text(text, o, name);
}

// The atom lines (line 9) of a deck's text.
std::vector<std::string> atom_lines(const kc::Deck& d) {
  const std::vector<std::string> lines = lines_of(kc::format_deck(d));
  const size_t first = 7 + (d.lines ? 1 + d.lines->ops.size() : 0) + d.types.size();
  return {lines.begin() + static_cast<long>(first),
          lines.begin() + static_cast<long>(first + d.atoms.size())};
}

// The peptide of the test files (P 43 21 2, a = b = 79.1, c = 37.9 A): every
// atom as the file gives it, in the file's order; its position x / a,
// y / b, z / c (the cell's axes are the orthogonal frame's), U = B / 8 pi^2
// on the diagonal (the off-diagonal cos(gamma*) ... are 0), the one
// anisotropic atom's U as given (the frames coincide), the occupancy each
// image's share as in the file, alternative conformations apart, the water
// on the twofold axis along [110] at z = 0 with its 0.5.
TEST(CifDeckMacromolecule, AtomLinesOfTheModelByHand) {
  struct Atom {
    const char* symbol;
    double occ, x, y, z, b;  // Cartesian position (angstrom), B (square angstrom)
  };
  const Atom model[] = {
      {"N", 1., 3.287, 10.092, 10.329, 5.89},   {"C", 1., 2.445, 10.228, 11.550, 0.},
      {"C", 1., 2.995, 9.488, 12.747, 6.30},    {"O", 1., 4.180, 9.120, 12.800, 7.80},
      {"C", 1., 1.000, 9.800, 11.300, 8.45},    {"N", 1., 2.110, 9.260, 13.710, 6.02},
      {"H", 1., 1.150, 9.520, 13.600, 7.22},    {"C", 1., 2.500, 8.560, 14.920, 6.51},
      {"C", 1., 1.480, 8.800, 16.030, 6.77},    {"O", 1., 0.290, 8.950, 15.760, 8.10},
      {"C", 0.62, 2.700, 7.050, 14.650, 9.20},  {"C", 0.38, 3.300, 7.200, 14.300, 11.40},
      {"C", 0.62, 3.900, 6.700, 13.800, 12.10}, {"C", 0.38, 1.900, 6.300, 13.800, 14.60},
      {"O", 1., 5.500, 12.300, 8.900, 20.00},   {"O", 0.5, 23.730, 23.730, 0.000, 30.00},
  };
  const std::array<double, 6> aniso{0.0712, 0.0654, 0.0588, 0.0051, -0.0032, 0.0017};
  const double cell[3] = {79.1, 79.1, 37.9};
  struct Case {
    const char* file;
    bool no_water;
    size_t atoms;
    std::map<std::string, double> content;
    const char* note;
  } cases[] = {
      {"peptide-p43212.cif",
       false,
       16,
       {{"N", 16}, {"C", 56}, {"O", 28}, {"H", 8}},
       "the model's 16 atoms are taken, with the file's 1 hydrogen atom, 4 atoms of alternative "
       "conformations (each with its own occupancy) and 2 waters of 2 atoms (--no-water leaves "
       "them out)"},
      {"peptide-p43212.pdb",
       false,
       16,
       {{"N", 16}, {"C", 56}, {"O", 28}, {"H", 8}},
       "the model's 16 atoms are taken"},
      {"peptide-p43212.cif",
       true,
       14,
       {{"N", 16}, {"C", 56}, {"O", 16}, {"H", 8}},
       "the model's 14 atoms are taken, with the file's 1 hydrogen atom, 4 atoms of alternative "
       "conformations (each with its own occupancy); 2 waters are left out (--no-water)"},
      {"peptide-p43212.pdb",
       true,
       14,
       {{"N", 16}, {"C", 56}, {"O", 16}, {"H", 8}},
       "2 waters are left out (--no-water)"},
  };
  std::map<std::string, std::string> decks;  // the deck's text from line 2 on, by file
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.no_water ? " --no-water" : ""));
    kc::Options o = cu(1, 2, 3);
    o.no_water = c.no_water;
    const kc::Deck d = deck_of_file_text(slurp(fs::path(kDir) / c.file), o, c.file);
    expect_note(d.notes, c.note);
    EXPECT_EQ(d.sgno, 96);
    EXPECT_FALSE(d.lines);
    EXPECT_EQ(d.cell, (std::array<double, 6>{79.1, 79.1, 37.9, 90., 90., 90.}));
    ASSERT_EQ(d.types.size(), 4u);
    const std::array<const char*, 4> symbols{"N", "C", "O", "H"};
    for (size_t t = 0; t < 4; ++t) EXPECT_EQ(d.types[t].symbol, symbols[t]);
    ASSERT_EQ(d.atoms.size(), c.atoms);
    EXPECT_EQ(content_of(d), c.content);
    for (size_t i = 0; i < c.atoms; ++i) {
      const Atom& m = model[i];
      const kc::DeckAtom& a = d.atoms[i];
      EXPECT_EQ(d.types[a.type - 1].symbol, m.symbol) << i;
      EXPECT_NEAR(a.occ, m.occ, 1e-12) << i;
      const double xyz[3] = {m.x, m.y, m.z};
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.xyz[k], xyz[k] / cell[k], 1e-12) << i;
      for (int k = 0; k < 6; ++k) {
        const double u = i == 1 ? aniso[k] : k < 3 ? m.b / kBPerU : 0.;
        EXPECT_NEAR(a.u[k], u, 1e-7) << i << " u" << k;
      }
    }
    // The lines as written: the anisotropic atom, an altloc pair, the water
    // on the twofold axis (U = 30 / 8 pi^2 = 0.3799544).
    const std::vector<std::string> lines = atom_lines(d);
    EXPECT_EQ(lines[1],
              "2 1. 0.0309102 0.1293047 0.3047493 0.0712 0.0654 0.0588 0.0051 -0.0032 0.0017");
    EXPECT_EQ(lines[10].substr(0, 7), "2 0.62 ");
    EXPECT_EQ(lines[11].substr(0, 7), "2 0.38 ");
    if (!c.no_water) {
      EXPECT_EQ(lines[15], "3 0.5 0.3 0.3 0. 0.3799544 0.3799544 0.3799544 0. 0. 0.");
    }
    const std::string text = kc::format_deck(d);
    decks[std::string(c.file) + (c.no_water ? "-" : "+")] = text.substr(text.find('\n') + 1);
  }
  // The mmCIF and the PDB file of one model give one deck, but for the title.
  EXPECT_EQ(decks["peptide-p43212.cif+"], decks["peptide-p43212.pdb+"]);
  EXPECT_EQ(decks["peptide-p43212.cif-"], decks["peptide-p43212.pdb-"]);
}

// U of the orthogonal frame (PDB) on the crystal axes. Monoclinic, the frame
// x along a, z along c*: F rows / a*, b*, c* are (sin beta, 0, -cos beta),
// (0, 1, 0), (0, 0, 1), so a diagonal U (u1, u2, u3) gives U11 = sin^2 beta
// u1 + cos^2 beta u3, U22 = u2, U33 = u3, U13 = -cos beta u3.
TEST(CifDeckMacromolecule, AnisotropicUOnTheCrystalAxes) {
  const double beta = 100. * M_PI / 180.;
  const gemmi::UnitCell mono(40., 50., 60., 90., 100., 90.);
  const auto u = kc::orthogonal_to_uij({0.1, 0.2, 0.3, 0., 0., 0.}, mono);
  const std::array<double, 6> want{
      std::sin(beta) * std::sin(beta) * 0.1 + std::cos(beta) * std::cos(beta) * 0.3,
      0.2,
      0.3,
      0.,
      -std::cos(beta) * 0.3,
      0.};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(u[i], want[i], 1e-12) << i;
  // Any cell: the temperature factor of every reflection is kept,
  // h^T N U_ij N h = s^T U s with s = F^T h.
  const gemmi::UnitCell tric(31., 42., 53., 77., 95., 104.);
  const std::array<double, 6> cart{0.05, 0.07, 0.04, 0.011, -0.006, 0.009};
  const auto w = kc::orthogonal_to_uij(cart, tric);
  for (const std::array<int, 3>& h : {std::array<int, 3>{1, 0, 0}, {0, 2, -1}, {3, -2, 5}}) {
    const double n[3] = {tric.ar * h[0], tric.br * h[1], tric.cr * h[2]};
    const double crystal = w[0] * n[0] * n[0] + w[1] * n[1] * n[1] + w[2] * n[2] * n[2] +
                           2 * (w[3] * n[0] * n[1] + w[4] * n[0] * n[2] + w[5] * n[1] * n[2]);
    double s[3];
    for (int j = 0; j < 3; ++j)
      s[j] = tric.frac.mat[0][j] * h[0] + tric.frac.mat[1][j] * h[1] + tric.frac.mat[2][j] * h[2];
    const double orthogonal =
        cart[0] * s[0] * s[0] + cart[1] * s[1] * s[1] + cart[2] * s[2] * s[2] +
        2 * (cart[3] * s[0] * s[1] + cart[4] * s[0] * s[2] + cart[5] * s[1] * s[2]);
    EXPECT_NEAR(crystal, orthogonal, 1e-14) << h[0] << h[1] << h[2];
  }
  // Through a PDB file of P 1 21 1 (the table's setting): the ANISOU atom as
  // above, the isotropic one with u13 = U cos beta* = -U cos beta.
  const std::string pdb =
      cryst1(40., 50., 60., 90., 100., 90., "P 1 21 1") +
      pdb_atoms(
          {{"ATOM", " CA ", "ALA", 1, 10., 20., 30., 1., 5., "C", {1000, 2000, 3000, 0, 0, 0}},
           {"ATOM", " CB ", "ALA", 1, 11., 21., 31., 1., 20., "C"}});
  const kc::Deck d = deck_of_file_text(pdb, cu(1, 1, 1));
  EXPECT_EQ(d.sgno, 4);
  ASSERT_EQ(d.atoms.size(), 2u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(d.atoms[0].u[i], want[i], 1e-7) << i;
  const double uiso = 20. / kBPerU;
  const std::array<double, 6> iso{uiso, uiso, uiso, 0., -std::cos(beta) * uiso, 0.};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(d.atoms[1].u[i], iso[i], 1e-7) << i;
  // The position: x = orthogonal x - z cot beta, y, z / sin beta, by the
  // cell edges.
  const double x = (10. - 30. * std::cos(beta) / std::sin(beta)) / 40.;
  EXPECT_NEAR(d.atoms[0].xyz[0], x, 1e-9);
  EXPECT_NEAR(d.atoms[0].xyz[1], 20. / 50., 1e-9);
  EXPECT_NEAR(d.atoms[0].xyz[2], 30. / (60. * std::sin(beta)), 1e-9);
}

// The PDB's occupancy is each image's share: 0.5 for a water on a twofold
// axis of P 43 21 2 (4 of its 8 images distinct) is the full site; 1 there
// would fill it twice, and is taken as the full site with a note.
TEST(CifDeckMacromolecule, OccupancyOnASpecialPosition) {
  struct Case {
    double x, y, occ;  // Cartesian x, y (z = 0), the file's occupancy
    double deck_occ;
    const char* note;  // "": none
  } cases[] = {
      {23.73, 23.73, 0.5, 0.5, ""},
      {23.73, 23.73, 1.0, 0.5,
       "lies on a special position, 2 of its images on one site: its occupancy 1 fills the site "
       "more than once, the site is taken as fully occupied"},
      {23.73, 23.73, 0.3, 0.3, ""},
      {23.73, 20.00, 1.0, 1.0, ""},
  };
  for (const Case& c : cases) {
    const std::string pdb =
        cryst1(79.1, 79.1, 37.9, 90., 90., 90., "P 43 21 2") +
        pdb_atoms({{"HETATM", " O  ", "HOH", 1, c.x, c.y, 0., c.occ, 30., "O"}});
    const kc::Deck d = deck_of_file_text(pdb, cu(1, 2, 3));
    ASSERT_EQ(d.atoms.size(), 1u);
    EXPECT_NEAR(d.atoms[0].occ, c.deck_occ, 1e-12) << c.occ;
    EXPECT_EQ(has_note(d, "special position"), *c.note != 0) << notes_of(d);
    if (*c.note) {
      EXPECT_TRUE(has_note(d, c.note)) << notes_of(d);
    }
  }
}

TEST(CifDeckMacromolecule, SymmetryOfTheFile) {
  const std::string atoms = pdb_atoms({{"ATOM", " CA ", "GLY", 1, 5., 6., 7., 1., 10., "C"}});
  struct Case {
    std::string pdb;
    const char* spacegroup;  // --spacegroup, "" when not given
    int sgno;
    const char* title;  // in the title, "" for none
  } cases[] = {
      {cryst1(40., 50., 60., 90., 90., 90., "P 21 21 21") + atoms, "", 19, ""},
      {cryst1(40., 50., 60., 90., 90., 90., "P 1") + atoms, "P 21 21 21", 19, ""},
      // I 1 2 1, a setting of C 1 2 1 (5) that is not the table's: its cell and
      // its four operators (two with the centring) as explicit lines.
      {cryst1(40., 50., 60., 90., 95., 90., "I 1 2 1") + atoms, "", kc::kExplicitSymmetry,
       "t.pdb, I 1 2 1, 1 1 0, Cu K-alpha (made by korva-deck)"},
      // R 3 on hexagonal axes (PDB: H 3): nine operators as explicit lines.
      {cryst1(50., 50., 60., 90., 90., 120., "H 3") + atoms, "", kc::kExplicitSymmetry, "R 3:H"},
  };
  for (const Case& c : cases) {
    kc::Options o = cu(1, 1, 0);
    o.spacegroup = c.spacegroup;
    const kc::Deck d = deck_of_file_text(c.pdb, o);
    EXPECT_EQ(d.sgno, c.sgno) << c.pdb;
    if (*c.title) {
      EXPECT_NE(d.title.find(c.title), std::string::npos) << d.title;
    } else {
      EXPECT_EQ(d.title, "t.pdb, 1 1 0, Cu K-alpha (made by korva-deck)");
    }
  }
}

TEST(CifDeckMacromolecule, FilesThatGiveNoDeck) {
  const std::string atom = pdb_atoms({{"ATOM", " CA ", "GLY", 1, 5., 6., 7., 1., 10., "C"}});
  const std::string cell = cryst1(40., 50., 60., 90., 90., 90., "P 21 21 21");
  struct Case {
    std::string text;
    std::string name;
    const char* words;
  } cases[] = {
      {atom, "t.pdb", "no crystal cell"},
      {cryst1(1., 1., 1., 90., 90., 90., "P 1") + atom, "t.pdb", "no crystal cell"},
      {cell + "END\n", "t.pdb", "no atoms"},
      {cryst1(40., 50., 60., 90., 90., 90., "P 7 7 7") + atom, "t.pdb",
       "unknown space group 'P 7 7 7'"},
      {cryst1(40., 50., 60., 90., 90., 90., "") + atom, "t.pdb", "no space group"},
      {"Silicon 222\nsi.ps\n", "si.deck", "neither a CIF (no data_ block) nor a PDB file"},
      {"\x1f\x8b\x08", "t.cif.gz", "a compressed file must be uncompressed first"},
      {"data_x\n_cell.length_a 40\n", "t.cif", "no data block with atom sites"},
      {"data_x\n_cell.length_a\n", "t.cif", "cannot read the CIF file 't.cif': t.cif:2"},
  };
  for (const Case& c : cases) {
    try {
      deck_of_file_text(c.text, cu(1, 1, 0), c.name);
      ADD_FAILURE() << "no error for " << c.words;
    } catch (const kc::Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.words), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
  // A PDB file by its records whatever its name, and by its name.
  EXPECT_EQ(deck_of_file_text(cell + atom, cu(1, 1, 0), "model.txt").sgno, 19);
  EXPECT_THROW(deck_of_file_text("REMARK nothing\n", cu(1, 1, 0), "model.ent"), kc::Error);
}

// --- names and notes ------------------------------------------------------

TEST(CifDeckNames, TheDiagramIsNamedAfterTheFileAndTheRadiation) {
  const std::string si = slurp(fs::path(kDir) / "si.cif");
  const std::string long_stem(90, 'x');
  struct Case {
    kc::Radiation radiation;
    std::string tube;  // kTube
    std::string file;
    std::string ps;  // --ps
    std::string name;
    bool shortened;
  } cases[] = {
      {kc::Radiation::kTube, "Cu", "si.cif", "", "si-cu.ps", false},
      {kc::Radiation::kTube, "Mo", "/data/cifs/si.cif", "", "si-mo.ps", false},
      {kc::Radiation::kTube, "Ag", "si.cif", "", "si-ag.ps", false},
      {kc::Radiation::kNeutron, "", "si.cif", "", "si-neutron.ps", false},
      {kc::Radiation::kSynchrotron, "", "si.cif", "", "si-synchrotron.ps", false},
      {kc::Radiation::kPair, "", "si.cif", "", "si-pair.ps", false},
      {kc::Radiation::kNeutron, "", "si.cif", "mine.ps", "mine.ps", false},
      // 71 characters at most: the profile file's name, one longer, fits
      // korva's 72 columns too.
      {kc::Radiation::kNeutron, "", long_stem + ".cif", "", std::string(60, 'x') + "-neutron.ps",
       true},
      {kc::Radiation::kTube, "Cu", std::string(65, 'y') + ".cif", "",
       std::string(65, 'y') + "-cu.ps", false},
      {kc::Radiation::kTube, "Cu", std::string(66, 'y') + ".cif", "",
       std::string(65, 'y') + "-cu.ps", true},
  };
  for (const Case& c : cases) {
    kc::Options o = cu(1, 1, 1);
    o.radiation = c.radiation;
    o.tube = c.tube;
    o.wavelength = 1.2;
    o.lines = {1.5, 0.001, 1., 1.6, 0.001, 0.5};
    o.mono = {5.4309, 1, 1, 1, 60.};
    o.psfile = c.ps;
    const kc::Deck d = deck_of_file_text(si, o, c.file);
    EXPECT_EQ(d.psfile, c.name) << c.file;
    EXPECT_LE(d.psfile.size(), 71u);
    EXPECT_EQ(has_note(d, "the diagram's name is shortened to '" + c.name + "'"), c.shortened)
        << notes_of(d);
  }
}

TEST(CifDeckNames, TheTitleNamesTheSettingOfExplicitLines) {
  const std::string p21n = slurp(fs::path(kDir) / "benzoic-p21n.cif");
  const std::string si = slurp(fs::path(kDir) / "si.cif");
  kc::Options table = cu(1, 1, 2);
  table.table_setting = true;
  struct Case {
    std::string text;
    std::string file;
    kc::Options opt;
    std::string title;
  } cases[] = {
      {p21n, "benzoic-p21n.cif", cu(1, 1, 2),
       "benzoic-p21n.cif data_benzoic_p21n, P 1 21/n 1, 1 1 2, Cu K-alpha"},
      {p21n, "benzoic-p21n.cif", table,
       "benzoic-p21n.cif data_benzoic_p21n, 1 1 1, Cu K-alpha (made by korva-deck)"},
      {si, "si.cif", cu(2, 2, 2), "si.cif data_silicon, 2 2 2, Cu K-alpha (made by korva-deck)"},
      // A long file name gives way to the symbol, the reflection and the radiation.
      {p21n, std::string(70, 'b') + ".cif", cu(1, 1, 2),
       std::string(49, 'b') + ", P 1 21/n 1, 1 1 2, Cu K-alpha"},
  };
  for (const Case& c : cases) {
    const kc::Deck d = deck_of_file_text(c.text, c.opt, c.file);
    EXPECT_EQ(d.title, c.title);
    EXPECT_LE(d.title.size(), 80u);
  }
}

TEST(CifDeckNames, TheBlockTakenOfSeveralIsNamed) {
  const std::string global = "data_global\n_publ_section_title 'Silicon'\n";
  const std::string one =
      cif_with("_space_group_name_H-M_alt 'F d -3 m :2'\n", "Si Si 0.125 0.125 0.125 0.005");
  std::string two = one;
  two.replace(0, 6, "data_u");
  struct Case {
    std::string text;
    std::string block;  // --data
    const char* note;   // "": none
  } cases[] = {
      {one, "", ""},
      {global + one, "",
       "the CIF has 2 data blocks: data_t is taken (the first with atom sites; --data NAME takes "
       "another)"},
      {global + one + two, "", "the CIF has 3 data blocks: data_t is taken (the first"},
      {global + one + two, "u", "the CIF has 3 data blocks: data_u is taken (--data)"},
  };
  for (const Case& c : cases) {
    kc::Options o = cu(1, 1, 1);
    o.block = c.block;
    const kc::Deck d = deck_of_file_text(c.text, o, "t.cif");
    EXPECT_EQ(has_note(d, "data blocks"), *c.note != 0) << notes_of(d);
    if (*c.note) {
      EXPECT_EQ(d.notes.at(0).rfind(c.note, 0), 0u) << notes_of(d);
    }
  }
}

// --- a primary absent by the lattice centring -----------------------------

TEST(CifDeckPrimary, AbsentByTheLatticeCentringIsRefused) {
  const std::string bcc =
      cif_with("_space_group_name_H-M_alt 'I m -3 m'\n", "Fe Fe 0 0 0 0.005",
               "_cell_length_a 2.8665\n_cell_length_b 2.8665\n_cell_length_c 2.8665\n"
               "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n");
  const std::string si = slurp(fs::path(kDir) / "si.cif");
  const std::string corundum = slurp(fs::path(kDir) / "corundum.cif");
  struct Case {
    const std::string& text;
    std::array<int, 3> hkl;
    bool absent;
  } cases[] = {
      // I: h + k + l odd.
      {bcc, {0, 1, 0}, true},
      {bcc, {1, 1, 0}, false},
      {bcc, {2, 0, 0}, false},
      // F: mixed parity (silicon 2 0 0 is absent by the glide only, not refused).
      {si, {1, 0, 0}, true},
      {si, {1, 1, 0}, true},
      {si, {2, 0, 0}, false},
      {si, {1, 1, 1}, false},
      // R on hexagonal axes, explicit lines with the centring translations:
      // -h + k + l not a multiple of 3.
      {corundum, {1, 0, 0}, true},
      {corundum, {0, 0, 1}, true},
      {corundum, {1, 0, 4}, false},
  };
  for (const Case& c : cases) {
    kc::Options o = cu(c.hkl[0], c.hkl[1], c.hkl[2]);
    o.threshold = 1.;
    const kc::Deck d = deck_of_file_text(c.text, o, "t.cif");
    const std::string text = "the primary reflection " + hkl_text(c.hkl) +
                             " is absent by the lattice centring: it is no point of the "
                             "reciprocal lattice, and no multiple-diffraction event can reach it";
    try {
      kc::korva_state(d);
      EXPECT_FALSE(c.absent) << hkl_text(c.hkl);
    } catch (const korva::Failure& e) {
      EXPECT_TRUE(c.absent) << e.what();
      if (c.absent) {
        EXPECT_EQ(e.what(), text);
      }
    }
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
  // Each CIF has one thing wrong. No symmetry at all is an error and is not taken as P 1. Es is an
  // element without a table entry, while Qq is no element, and the two have different messages.
  for (const Case& c : cases) {
    try {
      deck_of(c.cif, cu(1, 0, 0));
      // Reached when nothing was thrown. An exception of another type is not caught below, so it
      // fails the test as well.
      ADD_FAILURE() << "no error for " << c.words;
    } catch (const kc::Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.words), std::string::npos) << what;
      // The program prefixes the message and prints it as one line of standard error, which
      // FailuresGiveOneLineAndExitStatusOne relies on; a line break inside would split it.
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

TEST(CifDeckThreshold, AtMostThreeHundredListedPerPass) {
  // Estimates largest first, per pass.
  auto ramp = [](int n, float top, float step) {
    // Values fall from `top` by `step`. Steps such as 0.0078125 = 1/128 and 0.125 are exact in
    // binary, so the counts expected below do not hang on rounding.
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(top - step * i);
    return v;
  };
  // The threshold is a two-digit number just above the 301st estimate. For the ramp from 100 the
  // 301st is 100 - 300 * 0.125 = 62.5, which gives 63, and (100 - 63) / 0.125 + 1 = 297 are
  // listed. One threshold serves both passes, so the weaker pass may list none. With few events
  // the weakest is rounded down instead, 0.4771 to 0.47, so that it is still listed. 0.001 is the
  // floor, and with no events at all the threshold is 1.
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
    // The tolerance is relative, since the expected thresholds run from 0.001 to 710.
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
      // The crystal: radii and mosaic spread above 0, divergences not below.
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--radius", "0"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--radius", "-150"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--block", "0"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--block", "-5"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--mosaic", "0"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--mosaic", "-0.003"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--divergence", "-0.01",
       "0.02"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--divergence", "0.02",
       "-0.01"},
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
  // A beam without divergence is a crystal's value all the same.
  const char* parallel[] = {"korva-deck",  "a.cif", "--hkl",        "1", "1", "1",
                            "--radiation", "Cu",    "--divergence", "0", "0", "--no-water"};
  const kc::Options p = kc::parse_args(12, parallel);
  EXPECT_EQ(p.divergence, (std::array<double, 2>{0., 0.}));
  EXPECT_TRUE(p.no_water);
}

// --- korva-deck and korva run on the test CIFs ---------------------------

struct Report {
  std::map<std::string, double> content;  // as the crystal report lists it
  // NAN marks a value whose line was not found in the listing, so a missing line cannot pass for a
  // zero.
  double f000 = NAN, density = NAN, fcalc = NAN, phase = NAN;
};

Report report_of(const std::string& listing) {
  Report r;
  // The symbol is a field of exactly four characters padded with blanks, so "Siv " is captured and
  // trimmed below to the "Siv" that the expected maps use as key.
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
  // Cuts everything after the last line break that remains, which is the last line. The trailing
  // line breaks had to be removed first, or the line found here would be empty and the old
  // reflection would stay.
  d.erase(d.find_last_of('\n') + 1);
  // The tail is the one korva-deck writes for --psi -5 5, so that the hand-written and the made
  // deck differ in nothing that the reflection line asks for.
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
    // With centric = 1 each line also stands for its inverse: 2 lines give 2 * 2 / 1 = 4 images,
    // while 18 lines with centric = 2 give 18.
    images = ns * 2 / centric;
    // Index 7 holds centric and ns, the operators follow, and the symbols come next. For a deck
    // with "231 15 3" and "1 2" the operators are at 8 and 9, the three symbols at 10 to 12 and
    // the atoms from 13 on.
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
    // typ counts from 1, and the symbol is the first four characters of its line, padded with
    // blanks as in the listing.
    std::string sym = lines.at(first_type + typ - 1).substr(0, 4);
    sym.erase(sym.find_last_not_of(' ') + 1);
    content[sym] += occ * images;
  }
  return content;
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
  // Each row pairs a reflection of the CIF's cell with the same one in the cell of the
  // hand-written deck. They differ for P 1 21/n 1, where l becomes l - h: 1 1 2 is 1 1 1, and -2 1
  // 1 is -2 1 3. The neutron rows expect Na and Cl where the X-ray rows expect ions.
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
    // The stream is a temporary, destroyed at the end of this statement, so the deck is flushed
    // and closed before korva reads it.
    std::ofstream(dir_ / "hand.deck") << with_reflection(slurp(fs::path(kDir) / c.hand),
                                                         c.hand_hkl);
    ASSERT_EQ(korva("made"), 0) << file("made.korva-err");
    ASSERT_EQ(korva("hand"), 0) << file("hand.korva-err");
    const Report got = report_of(file("made.lst"));
    const Report want = report_of(file("hand.lst"));
    // Needed before the comparisons: with a NaN the test want.fcalc > 0.5 below would be false,
    // and the phase would go unchecked.
    ASSERT_FALSE(std::isnan(want.fcalc)) << file("hand.lst");
    ASSERT_FALSE(std::isnan(got.fcalc)) << file("made.lst");

    EXPECT_EQ(got.content, want.content);
    // The listing gives rounded amounts, so the content is worked out again from the occupancies
    // in the deck, which allows the tighter limit of 1e-6.
    const std::map<std::string, double> content = deck_content(file("made.deck"));
    ASSERT_EQ(content.size(), c.content.size());
    for (const auto& [sym, n] : c.content) EXPECT_NEAR(content.at(sym), n, 1e-6) << sym;

    EXPECT_NEAR(got.f000, want.f000, 0.015);
    EXPECT_NEAR(got.density, want.density, 0.0015);
    // A fixed part for the rounding of the printed value and a relative part for the rounding in
    // the decks: at fcalc = 100 the limit is 0.015 + 0.02 = 0.035.
    EXPECT_NEAR(got.fcalc, want.fcalc, 0.015 + 2e-4 * want.fcalc);
    // The phase of an almost vanishing amplitude is numerically meaningless, so it is left out.
    if (want.fcalc > 0.5) {
      // remainder brings the difference into -180 to 180: phases of 359.99 and 0.01 differ by
      // -0.02, not by 359.98.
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
       {"atom C2 (0.45 0.05 0.6) lies on the site of atom C1 (0.3 0.2 0.1): their occupancies "
        "add up to 1"}},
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
    // The group number 231 announces explicit symmetry lines, which shows that the CIF's setting
    // was really kept; otherwise the comparison would be between two equal decks.
    EXPECT_EQ(kept.at(6).substr(0, 4), "231 ");
    EXPECT_EQ(kept.back(), c.hkl + std::string(" 0. 0. -5. 5."));
    EXPECT_EQ(moved.back(), c.moved_hkl + std::string(" 0. 0. -5. 5."));
    ASSERT_EQ(korva("kept"), 0) << file("kept.korva-err");
    ASSERT_EQ(korva("moved"), 0) << file("moved.korva-err");
    const Report a = report_of(file("kept.lst")), b = report_of(file("moved.lst"));
    ASSERT_FALSE(std::isnan(a.f000) || std::isnan(b.f000));
    for (const auto& [sym, n] : b.content) EXPECT_NEAR(a.content.at(sym), c.cells * n, 1e-9);
    // Content, F000 and fcalc grow with the cell, by 3 for corundum. Any rounding of the smaller
    // cell's printed value is multiplied along with it, so the tolerance is too.
    EXPECT_NEAR(a.f000, c.cells * b.f000, 0.015 * c.cells);
    // The density does not depend on the choice of cell, so the printed values must be identical.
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
  // Each operator is three groups of four numbers, one per coordinate: the translation, then the
  // factors of x, y and z. In the next line "0.5 -1. 0. 0." is therefore -x+1/2.
  EXPECT_EQ(kept.at(8), "0. 1. 0. 0. 0. 0. 1. 0. 0. 0. 0. 1.");
  EXPECT_EQ(kept.at(9), "0.5 -1. 0. 0. 0.5 0. 1. 0. 0.5 0. 0. -1.");
}

// The macromolecular test files end to end: the mmCIF and the PDB file of
// one model give one deck but for its title; korva runs it, and its crystal
// report counts the model's cell content by hand (8 images in P 43 21 2 of
// 2 N, 7 C with the alternative pairs' 0.62 + 0.38, 3.5 O with the water on
// the twofold axis, 1 H) and, with neutrons, F000 as the sum of the
// scattering lengths of that content (16 x 9.36 + 56 x 6.646 + 28 x 5.803 -
// 8 x 3.739 = 654.51 fm). The Cu and the neutron deck of the file name their
// own diagrams, and both runs' files stand side by side. korva-plan searches
// the deck's windows.
// Bytes outside ASCII in a PDB file (a damaged record name, a remark's
// text) are taken as '?', with a note: the deck is that of the clean file.
TEST_F(KorvaDeckRun, PdbBytesOutsideAsciiAreTakenAsQuestionMarks) {
  std::string text = slurp(fs::path(kDir) / "peptide-p43212.pdb");
  text.insert(0, "\xad\xadTOM   remark of a damaged file \xc3\xbc\n");
  std::ofstream(dir_ / "bytes.pdb", std::ios::binary) << text;
  const std::string args = "--hkl 1 2 3 --psi -5 5 --steps 10 --radiation Cu";
  ASSERT_EQ(make("clean", "peptide-p43212.pdb", args), 0) << file("clean.err");
  std::vector<std::string> words = words_of(args);
  words.insert(words.begin(), (dir_ / "bytes.pdb").string());
  ASSERT_EQ(deck_tool(words, "bytes.deck", "bytes.err"), 0) << file("bytes.err");
  EXPECT_NE(file("bytes.err").find("4 bytes outside ASCII in the PDB file, taken as '?'"),
            std::string::npos)
      << file("bytes.err");
  std::vector<std::string> clean = lines_of(file("clean.deck")), bytes = lines_of(file("bytes.deck"));
  ASSERT_EQ(clean.size(), bytes.size());
  // Apart from the title and the diagram's name, which name the file.
  for (std::size_t i = 2; i < clean.size(); ++i) EXPECT_EQ(clean[i], bytes[i]) << "deck line " << i + 1;
}

TEST_F(KorvaDeckRun, MacromolecularFilesRunThroughKorvaAndKorvaPlan) {
  const std::string args = "--hkl 1 2 3 --psi -5 5 --steps 10 --radiation ";
  ASSERT_EQ(make("cif", "peptide-p43212.cif", args + "Cu"), 0) << file("cif.err");
  ASSERT_EQ(make("pdb", "peptide-p43212.pdb", args + "Cu"), 0) << file("pdb.err");
  ASSERT_EQ(make("neutron", "peptide-p43212.cif", args + "neutron --wavelength 1.2"), 0)
      << file("neutron.err");
  EXPECT_NE(file("cif.err").find("korva-deck: the model's 16 atoms are taken"), std::string::npos)
      << file("cif.err");
  std::vector<std::string> cif = lines_of(file("cif.deck")), pdb = lines_of(file("pdb.deck"));
  ASSERT_GT(cif.size(), 2u);
  ASSERT_GT(pdb.size(), 2u);
  EXPECT_EQ(cif[0], "peptide-p43212.cif data_PEP1, 1 2 3, Cu K-alpha (made by korva-deck)");
  EXPECT_EQ(pdb[0], "peptide-p43212.pdb, 1 2 3, Cu K-alpha (made by korva-deck)");
  EXPECT_EQ(std::vector<std::string>(cif.begin() + 1, cif.end()),
            std::vector<std::string>(pdb.begin() + 1, pdb.end()));
  EXPECT_EQ(cif[1], "peptide-p43212-cu.ps");
  EXPECT_EQ(cif[6], "96 16 4");
  EXPECT_EQ(lines_of(file("neutron.deck")).at(1), "peptide-p43212-neutron.ps");

  const std::map<std::string, double> content{{"N", 16}, {"C", 56}, {"O", 28}, {"H", 8}};
  for (const std::string deck : {"cif", "neutron"}) {
    ASSERT_EQ(korva(deck), 0) << file(deck + ".korva-err");
    const Report r = report_of(file(deck + ".lst"));
    EXPECT_EQ(r.content, content) << deck;
    EXPECT_FALSE(std::isnan(r.fcalc)) << deck;
  }
  EXPECT_NEAR(report_of(file("neutron.lst")).f000, 654.51, 0.005);
  for (const char* out : {"peptide-p43212-cu.ps", "peptide-p43212-cu.cal",
                          "peptide-p43212-neutron.ps", "peptide-p43212-neutron.cal"})
    EXPECT_TRUE(fs::exists(dir_ / out)) << out;

  std::ofstream(dir_ / "hkl.txt") << "1 2 3\n0 0 4\n";
  const int status = korva_test::run_binary({.folder = dir_,
                                             .program = KORVA_PLAN_BINARY,
                                             .args = {"windows", "cif.deck", "--hkl-file",
                                                      "hkl.txt", "--threshold", "1%"},
                                             .input = "",
                                             .output = "plan.lst",
                                             .errors = "plan.err"})
                         .status;
  ASSERT_EQ(status, 0) << file("plan.err");
  const std::string plan = file("plan.lst");
  EXPECT_NE(plan.find("P 43 21 2"), std::string::npos) << plan;
  for (const char* row : {"\n    1   2   3 ", "\n    0   0   4 "})
    EXPECT_NE(plan.find(row), std::string::npos) << row << plan;
}

// The events each wavelength pass of a listing lists.
std::vector<int> listed_per_pass(const std::string& listing) {
  // The summary line closes a pass, and a new counter is opened for whatever follows it. After two
  // passes there are three counters, the last of which belongs to no finished pass and is dropped
  // below; a listing without a summary line gives an empty result.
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
  // The threshold is chosen from computed estimates, and the same input must give the same deck
  // byte for byte.
  EXPECT_EQ(file("chosen.deck"), file("again.deck"));
  ASSERT_EQ(korva("chosen"), 0) << file("chosen.korva-err");
  const std::vector<int> listed = listed_per_pass(file("chosen.lst"));
  // An ASSERT, since both elements are read just below. Mo radiation is run as two wavelengths,
  // one pass each.
  ASSERT_EQ(listed.size(), 2u);
  const int most = std::max(listed[0], listed[1]);
  // The lower bound catches a threshold that is far too high, which would satisfy the upper bound
  // with an almost empty listing.
  EXPECT_GE(most, 200);
  EXPECT_LE(most, kc::kListedEvents);
  // The note on standard error states how many events will be listed; it must agree exactly with
  // what korva then lists.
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
  ASSERT_EQ(::mkfifo((dir_ / "fifo.cif").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.cif");
  struct Case {
    std::string file, args;
    std::string words;
  } cases[] = {
      {(dir_ / "missing.cif").string(), "--hkl 1 1 1 --radiation Cu",
       "cannot read the file '" + (dir_ / "missing.cif").string() + "': No such file or directory"},
      {dir_.string(), "--hkl 1 1 1 --radiation Cu",
       "cannot read the file '" + dir_.string() + "': is a folder"},
      // A FIFO without a writer and a device that never ends: refused at once.
      {(dir_ / "fifo.cif").string(), "--hkl 1 1 1 --radiation Cu", "': is not a regular file"},
      {(dir_ / "zero.cif").string(), "--hkl 1 1 1 --radiation Cu", "': is not a regular file"},
      {kDir + "/si.deck", "--hkl 1 1 1 --radiation Cu", "cannot read"},
      // Primaries that cannot reflect the run's longest wavelength (for the
      // pair, the second line only: korva's own check takes the first).
      {kDir + "/sic.cif", "--hkl 9 9 9 --radiation Cu",
       "the primary reflection 9 9 9 (d = 0.2797 A) cannot reflect the wavelength 1.5444 A: "
       "lambda / 2d = 2.761 is above 1"},
      {kDir + "/si.cif", "--hkl 5 5 5 --radiation Cu --threshold 1", "cannot reflect"},
      {kDir + "/si.cif", "--hkl 4 4 4 --radiation pair --lines 1 0.001 1 1.6 0.001 0.5",
       "cannot reflect the wavelength 1.6 A"},
      // A primary that the F lattice makes absent, with or without a threshold.
      {kDir + "/si.cif", "--hkl 1 0 0 --radiation Cu",
       "korva-deck: the primary reflection 1 0 0 is absent by the lattice centring: it is no "
       "point of the reciprocal lattice, and no multiple-diffraction event can reach it"},
      {kDir + "/si.cif", "--hkl 2 1 0 --radiation Mo --threshold 1", "absent by the lattice"},
      {kDir + "/peptide-p43212.pdb", "--hkl 1 2 3 --radiation Cu --spacegroup P9",
       "--spacegroup: unknown space group 'P9'"},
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
      {2,
       "korva-deck: unknown option '--frobnicate'",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--frobnicate"}},
      {2,
       "korva-deck: --steps: 'ten' is not a number",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--steps", "ten"}},
      {2,
       "korva-deck: --psi: 'nan' is not a number",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--psi", "-10", "nan"}},
      {2,
       "korva-deck: --hkl: 'x' is not a whole number of at most 100000 in size",
       {si, "--hkl", "1", "x", "1", "--radiation", "Cu"}},
      {2,
       "korva-deck: --radiation: 'Fe' is none of Cu, Mo, Ag, neutron, synchrotron, pair",
       {si, "--hkl", "1", "1", "1", "--radiation", "Fe"}},
      {2, "korva-deck: --nnn needs N", {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--nnn"}},
      {2,
       "korva-deck: no radiation given: --radiation Cu, Mo, Ag, neutron, synchrotron or pair",
       {si, "--hkl", "1", "1", "1"}},
      {2,
       "korva-deck: more than one structure file given: '" + si + "' and 'b.cif'",
       {si, "b.cif", "--hkl", "1", "1", "1", "--radiation", "Cu"}},
      {2,
       "korva-deck: --radius: '0' is not a positive number",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--radius", "0"}},
      {2,
       "korva-deck: --block: '-5' is not a positive number",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--block", "-5"}},
      {2,
       "korva-deck: --mosaic: '0' is not a positive number",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--mosaic", "0"}},
      {2,
       "korva-deck: --divergence: '-0.01' is not a number of 0 or more",
       {si, "--hkl", "1", "1", "1", "--radiation", "Cu", "--divergence", "0.02", "-0.01"}},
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
      EXPECT_EQ(err[1].rfind("usage: korva-deck STRUCTURE --hkl H K L", 0), 0u) << err[1];
    }
  }
}

}  // namespace
