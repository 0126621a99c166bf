// korva-deck: the conversion functions, and the decks made from the test CIFs
// run through korva against the hand-written decks of the same crystals.
#include "cifdeck/cifdeck.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gemmi/cif.hpp>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kc = korva::cifdeck;
namespace fs = std::filesystem;

namespace {

const std::string kDir = KORVA_CIFDECK_DIR;

gemmi::cif::Document parse(const std::string& text) { return gemmi::cif::read_string(text); }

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

std::string cif_with(const std::string& symmetry, const std::string& atoms,
                     const std::string& cell = kCubicCell) {
  return "data_t\n" + cell + symmetry +
         "\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
         "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
         atoms + "\n";
}

kc::Deck deck_of(const std::string& text, const kc::Options& o) {
  gemmi::cif::Document doc = parse(text);
  return kc::make_deck(doc.blocks.at(0), o, "t.cif");
}

// Cell content per chemical symbol: occupancy times the number of images.
std::map<std::string, double> content_of(const kc::Deck& d) {
  const int images = kc::table_group_ops(d.sgno).order();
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

TEST(CifDeckSetting, BareSymbolWithTwoOriginsNeedsTheChoice) {
  const std::string text =
      cif_with("_symmetry_space_group_name_H-M 'F d -3 m'\n", "Si Si 0.125 0.125 0.125 0");
  try {
    deck_of(text, cu(1, 1, 1));
    FAIL() << "no error";
  } catch (const kc::Error& e) {
    EXPECT_NE(std::string(e.what()).find("origin choice 2"), std::string::npos) << e.what();
  }
  kc::Options o = cu(1, 1, 1);
  o.origin = 2;
  EXPECT_TRUE(deck_of(text, o).notes.empty());
  o.origin = 1;
  EXPECT_EQ(deck_of(text, o).atoms[0].multiplicity, 16);  // 1/8 1/8 1/8 of origin 1 is 16c
}

TEST(CifDeckSetting, HexagonalAxesOfAnRGroupBecomeRhombohedral) {
  // Corundum-like Al2O3 in R -3 c, hexagonal axes: 12 Al and 18 O per hexagonal
  // cell, a third of it per rhombohedral cell.
  const std::string cell =
      "_cell_length_a 4.759\n_cell_length_b 4.759\n_cell_length_c 12.991\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n";
  const kc::Deck d =
      deck_of(cif_with("_space_group_name_H-M_alt 'R -3 c'\n_space_group_IT_number 167\n",
                       "Al1 Al 0 0 0.35216 0.003\nO1 O 0.30624 0 0.25 0.004", cell),
              cu(1, 0, 4));
  EXPECT_EQ(d.sgno, 167);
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

TEST(CifDeckAtoms, SymmetryImagesAreLeftOut) {
  // Two of the eight silicon atoms of the cell listed: the second is an image.
  const kc::Deck d = deck_of(cif_with("_space_group_name_H-M_alt 'F d -3 m :2'\n",
                                      "Si1 Si 0.125 0.125 0.125 0\nSi2 Si 0.875 0.375 0.375 0"),
                             cu(1, 1, 1));
  ASSERT_EQ(d.atoms.size(), 1u);
  EXPECT_EQ(d.notes.size(), 1u);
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

TEST(CifDeckCommandLine, WrongArgumentsAreRefused) {
  const std::vector<std::vector<const char*>> bad = {
      {"korva-deck"},
      {"korva-deck", "a.cif", "--radiation", "Cu"},
      {"korva-deck", "a.cif", "--hkl", "1", "1"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Fe"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "neutron"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--steps", "ten"},
      {"korva-deck", "a.cif", "--hkl", "1", "1", "1", "--radiation", "Cu", "--frobnicate"},
  };
  for (const auto& args : bad)
    EXPECT_THROW(kc::parse_args(static_cast<int>(args.size()), args.data()), kc::Error)
        << args.size();
  const char* good[] = {"korva-deck", "a.cif",        "--hkl", "2",     "-2",  "0",  "--radiation",
                        "neutron",    "--wavelength", "1.2",   "--psi", "-10", "10", "--steps",
                        "5"};
  const kc::Options o = kc::parse_args(15, good);
  EXPECT_EQ(o.hkl, (std::array<int, 3>{2, -2, 0}));
  EXPECT_EQ(o.radiation, kc::Radiation::kNeutron);
  EXPECT_EQ(o.psi[0], -10.);
  EXPECT_EQ(o.steps, 5.);
}

// --- korva-deck and korva run on the test CIFs ---------------------------

struct Report {
  std::map<std::string, double> content;  // as the crystal report lists it
  double f000 = NAN, density = NAN, fcalc = NAN, phase = NAN;
};

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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

class KorvaDeckRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/korva-deck-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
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
      naclN{{"Na", 4}, {"Cl", 4}}, quartz{{"Si4+", 3}, {"O", 6}},
      benzoic{{"C", 28}, {"H", 24}, {"O", 8}};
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
      {"quartz.cif", "--radiation Cu", {1, 0, 1}, "quartz.deck", {1, 0, 1}, quartz},
      {"quartz.cif", "--radiation Cu", {-1, 2, 3}, "quartz.deck", {-1, 2, 3}, quartz},
      {"benzoic-p21c.cif", "--radiation Cu", {1, 1, 1}, "benzoic.deck", {1, 1, 1}, benzoic},
      {"benzoic-p21c.cif", "--radiation Cu", {-2, 1, 3}, "benzoic.deck", {-2, 1, 3}, benzoic},
      {"benzoic-p21n.cif", "--radiation Cu", {1, 1, 2}, "benzoic.deck", {1, 1, 1}, benzoic},
      {"benzoic-p21n.cif", "--radiation Cu", {-2, 1, 1}, "benzoic.deck", {-2, 1, 3}, benzoic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cif) + " " + c.args + " " + std::to_string(c.cif_hkl[0]) + " " +
                 std::to_string(c.cif_hkl[1]) + " " + std::to_string(c.cif_hkl[2]));
    const fs::path made = dir_ / "made.deck", hand = dir_ / "hand.deck";
    const std::string hkl = std::to_string(c.cif_hkl[0]) + " " + std::to_string(c.cif_hkl[1]) +
                            " " + std::to_string(c.cif_hkl[2]);
    ASSERT_EQ(
        run("cd '" + dir_.string() + "' && '" KORVA_DECK_BINARY "' '" + kDir + "/" + c.cif +
            "' --hkl " + hkl + " " + c.args + " --psi -5 5 --steps 10 > made.deck 2> made.err"),
        0)
        << slurp(dir_ / "made.err");
    std::ofstream(hand) << with_reflection(slurp(fs::path(kDir) / c.hand), c.hand_hkl);
    ASSERT_EQ(run("cd '" + dir_.string() + "' && '" KORVA_BINARY "' < made.deck > made.lst"), 0);
    ASSERT_EQ(run("cd '" + dir_.string() + "' && '" KORVA_BINARY "' < hand.deck > hand.lst"), 0);
    const Report got = report_of(slurp(dir_ / "made.lst"));
    const Report want = report_of(slurp(dir_ / "hand.lst"));
    ASSERT_FALSE(std::isnan(want.fcalc)) << slurp(dir_ / "hand.lst");
    ASSERT_FALSE(std::isnan(got.fcalc)) << slurp(dir_ / "made.lst");

    EXPECT_EQ(got.content, want.content);
    std::map<std::string, double> content;
    const std::string deck = slurp(made);
    // The exact cell content from the deck's occupancies.
    std::istringstream in(deck);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    std::istringstream l7(lines.at(6));
    int sgno = 0, nat = 0, ntyp = 0;
    l7 >> sgno >> nat >> ntyp;
    const int images = kc::table_group_ops(sgno).order();
    for (int j = 0; j < nat; ++j) {
      std::istringstream al(lines.at(7 + ntyp + j));
      int typ = 0;
      double occ = 0.;
      al >> typ >> occ;
      std::string sym = lines.at(6 + typ).substr(0, 4);
      sym.erase(sym.find_last_not_of(' ') + 1);
      content[sym] += occ * images;
    }
    ASSERT_EQ(content.size(), c.content.size());
    for (const auto& [sym, n] : c.content) EXPECT_NEAR(content[sym], n, 1e-6) << sym;

    EXPECT_NEAR(got.f000, want.f000, 0.015);
    EXPECT_NEAR(got.density, want.density, 0.0015);
    EXPECT_NEAR(got.fcalc, want.fcalc, 0.015 + 2e-4 * want.fcalc);
    if (want.fcalc > 0.5) {
      const double dphi = std::remainder(got.phase - want.phase, 360.);
      EXPECT_NEAR(dphi, 0., 0.05);
    }
  }
}

TEST_F(KorvaDeckRun, FailuresGiveOneLineAndExitStatusOne) {
  const std::string cases[] = {
      "'" + (dir_ / "missing.cif").string() + "' --hkl 1 1 1 --radiation Cu",
      "'" + kDir + "/si.deck' --hkl 1 1 1 --radiation Cu",
      "'" + kDir + "/si.cif' --hkl 1 1 1",
  };
  for (const std::string& args : cases) {
    EXPECT_EQ(run("'" KORVA_DECK_BINARY "' " + args + " > '" + (dir_ / "out").string() + "' 2> '" +
                  (dir_ / "err").string() + "'"),
              1)
        << args;
    const std::string err = slurp(dir_ / "err");
    EXPECT_EQ(err.rfind("korva-deck: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(slurp(dir_ / "out").empty());
  }
  EXPECT_EQ(run("'" KORVA_DECK_BINARY "' --help > '" + (dir_ / "out").string() + "'"), 0);
  EXPECT_NE(slurp(dir_ / "out").find("--radiation"), std::string::npos);
  // A deck that cannot be written (a full device) is a failure too.
  EXPECT_EQ(run("'" KORVA_DECK_BINARY "' '" + kDir + "/si.cif' --hkl 2 2 2 --radiation Cu > "
                "/dev/full 2> '" + (dir_ / "err").string() + "'"),
            1);
  EXPECT_EQ(slurp(dir_ / "err"),
            "korva-deck: could not write the deck (standard output): No space left on device\n");
}

}  // namespace
