// Linear absorption coefficient and density: mu and rho against hand
// calculations from the Victoreen constants and the Klein-Nishina formula, the
// choice of the absorption range, elements beyond the tables, and the
// built-in tables themselves.
#include "crystal/absorption.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/tables/absorption_tables.hpp"

namespace korva {
namespace {

constexpr double kCuKa1 = 1.540598;
constexpr double kMoKa1 = 0.70932;

struct Cell {
  int z;
  float n;  // atoms in the cell
};

Crystal crystal_of(const std::vector<Cell>& cells) {
  Crystal c;
  c.ntyp = static_cast<int>(cells.size());
  for (const Cell& cell : cells) {
    AtomType t;
    t.zat = cell.z;
    t.cellcount = cell.n;
    c.types.push_back(t);
  }
  return c;
}

// Klein-Nishina cross-section per electron (vtab units), evaluated as the
// program must: in single precision, in the written order. The cancellation in
// the first term makes it about 0.1 % off at Cu and Mo K-alpha, 2 % at the iron
// K edge and meaningless beyond a few angstrom; the values follow that.
float klein_nishina(float lambda) {
  const float a = 0.024262113f / lambda;
  const float l = std::log(1.0f + 2.0f * a);
  return 0.30044827f *
         ((1.0f + a) / (a * a) * (2.0f * (1.0f + a) / (1.0f + 2.0f * a) - l / a) + l / (2.0f * a) -
          (1.0f + 3.0f * a) / ((1.0f + 2.0f * a) * (1.0f + 2.0f * a)));
}

struct MuCase {
  const char* what;
  int z;
  float n;
  double a;  // cubic cell edge (angstrom)
  double lambda;
  double c, d, weight;  // constants of the range that must be chosen
  double published;     // mass absorption coefficient of the 1962 row (cm^2/g), 0: none
};

// The constants are those of the 1962 rows of International Tables Vol. III,
// typed in here; `published` is the mass absorption coefficient those rows
// give, to 4 significant figures.
const MuCase kMuCases[] = {
    {"Si, Cu Ka1", 14, 8, 5.4309, kCuKa1, 18.2, 1.1, 28.086, 60.55},
    {"Si, Mo Ka1", 14, 8, 5.4309, kMoKa1, 18.2, 1.1, 28.086, 6.403},
    {"Si beyond the last edge", 14, 8, 5.4309, 7.0, 18.2, 1.1, 28.086, 0},
    {"Fe, Cu Ka1 below the K edge: range 1", 26, 2, 2.8665, kCuKa1, 126, 27.2, 55.847, 307.7},
    {"Fe, Mo Ka1", 26, 2, 2.8665, kMoKa1, 126, 27.2, 55.847, 38.25},
    {"Fe, Co Ka1 above the K edge: range 2", 26, 2, 2.8665, 1.78897, 9.95, 0.433, 55.847, 0},
    {"Fe exactly on the K edge: range above", 26, 2, 2.8665, 1.743, 9.95, 0.433, 55.847, 0},
    {"Fe beyond the last range", 26, 2, 2.8665, 12.0, 9.95, 0.433, 55.847, 0},
    {"H, Cu Ka1", 1, 2, 3.0, kCuKa1, 0.0127, 4.66e-06, 1.00794, 0.4318},
    {"H, Mo Ka1", 1, 2, 3.0, kMoKa1, 0.0127, 4.66e-06, 1.00794, 0.3770},
    {"Cu, Cu Ka1", 29, 4, 3.6149, kCuKa1, 15.6, 0.779, 63.546, 52.83},
    {"Ba, Cu Ka1", 56, 2, 5.02, kCuKa1, 147, 37.3, 137.33, 327.5},
    {"Pb, Cu Ka1: range 5", 82, 4, 4.9502, kCuKa1, 94.1, 20, 207.2, 231.6},
    {"Pb, Mo Ka1: range 2 from 0", 82, 4, 4.9502, kMoKa1, 570, 333, 207.2, 119.3},
    {"Pb exactly on the L1 edge: range 3", 82, 4, 4.9502, 0.7815, 484, 244, 207.2, 0},
};

TEST(Mue, MuAndDensityAgreeWithHandCalculation) {
  for (const MuCase& k : kMuCases) {
    SCOPED_TRACE(k.what);
    const float v = static_cast<float>(k.a * k.a * k.a);
    const float lf = static_cast<float>(k.lambda);
    const double l = lf;
    const double m = k.c * l * l * l - k.d * l * l * l * l + k.z * klein_nishina(lf) / k.weight;
    const double mu_hand = 10 * k.weight * m * k.n * 0.16604207 / v;
    const double rho_hand = 10 * k.weight * k.n / (6.0225701 * v);

    float mu = -1, rho = -1;
    Notes listing;
    mue(lf, v, mu, crystal_of({{k.z, k.n}}), rho, listing);
    EXPECT_NEAR(mu, mu_hand, 1e-5 * mu_hand);
    EXPECT_NEAR(rho, rho_hand, 2e-6 * rho_hand);
    if (k.published != 0) {
      const double m_prog = mu * v / (10 * 0.16604207 * k.weight * k.n);
      EXPECT_NEAR(m_prog, k.published, 1.5e-3 * k.published);
    }
    EXPECT_EQ(korva::notes_text(listing), "");
  }
}

TEST(Mue, SiliconAndIronAtCopperKAlpha1) {
  // Densities of the two crystals; mu = density x the 1962 mass absorption
  // coefficient (60.55 and 307.7 cm^2/g).
  struct Case {
    int z;
    float n;
    double a, mu, rho;
  };
  const Case cases[] = {{14, 8, 5.4309, 60.55 * 2.3291, 2.3291},
                        {26, 2, 2.8665, 307.7 * 7.8739, 7.8739}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.z);
    float mu = 0, rho = 0;
    Notes listing;
    mue(1.540598f, static_cast<float>(k.a * k.a * k.a), mu, crystal_of({{k.z, k.n}}), rho, listing);
    EXPECT_NEAR(mu, k.mu, 1e-3 * k.mu);
    EXPECT_NEAR(rho, k.rho, 1e-4);
  }
}

TEST(Mue, TypesAddUp) {
  // NaCl-like cell of silicon and iron: the sums over types of the one-type cells.
  const float v = 150.0f;
  float mu_si = 0, rho_si = 0, mu_fe = 0, rho_fe = 0, mu = 0, rho = 0;
  Notes listing;
  mue(1.540598f, v, mu_si, crystal_of({{14, 4}}), rho_si, listing);
  mue(1.540598f, v, mu_fe, crystal_of({{26, 4}}), rho_fe, listing);
  mue(1.540598f, v, mu, crystal_of({{14, 4}, {26, 4}}), rho, listing);
  EXPECT_FLOAT_EQ(mu, mu_si + mu_fe);
  EXPECT_FLOAT_EQ(rho, rho_si + rho_fe);
}

TEST(Mue, BeyondBismuthGivesMessagePerTypeMuOneAndDensityFromExtendedTable) {
  const float v = 400.0f;
  float mu = 0, rho = 0;
  Notes listing;
  mue(1.540598f, v, mu, crystal_of({{84, 1}, {14, 8}, {92, 2}, {98, 1}}), rho, listing);
  EXPECT_EQ(korva::notes_text(listing),
            " The linear absorption coefficient cannot be calculated for the atomic number  84\n"
            " The linear absorption coefficient cannot be calculated for the atomic number  92\n"
            " The linear absorption coefficient cannot be calculated for the atomic number  98\n");
  EXPECT_EQ(mu, 1.0f);
  const double m = 208.98 + 8 * 28.086 + 2 * 238.03 + 251.08;
  EXPECT_NEAR(rho, 10 * m / (6.0225701 * v), 1e-6 * rho);
}

TEST(MueN, DensityOfSodiumChloride) {
  const double v = 5.6402 * 5.6402 * 5.6402;
  float rho = 0;
  Notes listing;
  mue_n(static_cast<float>(v), crystal_of({{11, 4}, {17, 4}}), rho, listing);
  EXPECT_NEAR(rho, 10 * 4 * (22.98977 + 35.453) / (6.0225701 * v), 1e-6 * rho);
  EXPECT_NEAR(rho, 2.1633, 1e-4);
  EXPECT_EQ(korva::notes_text(listing), "");
}

TEST(MueN, UnknownWeightStopsAtFirstSuchType) {
  float rho = 5.0f;
  Notes listing;
  mue_n(180.0f, crystal_of({{11, 4}, {93, 1}, {94, 1}, {17, 4}}), rho, listing);
  EXPECT_EQ(korva::notes_text(listing), " The atomic weight is not known for the atomic number  93\n");
  EXPECT_EQ(rho, 0.0f);
}

TEST(Dispersion, AllTypesNeedFdprimeAndMuIsTwiceFscaleFimag) {
  Crystal c = crystal_of({{14, 8}, {1, 4}});
  c.types[0].fdprime = 0.33f;
  EXPECT_FALSE(all_fdprime_nonzero(c));  // hydrogen has f'' = 0
  c.types[1].fdprime = 0.0001f;
  EXPECT_TRUE(all_fdprime_nonzero(c));
  EXPECT_FLOAT_EQ(mu_from_dispersion(0.027f, 2.5f), 0.135f);
}

TEST(AbsorptionTables, RowsOfTheInternationalTablesAreStoredExactly) {
  struct Row {
    int z;
    std::array<float, kVtabColumns> v;
  };
  const Row rows[] = {
      {1, {0.0127f, 4.66e-06f, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.00794f}},
      {6, {1.22f, 0.0142f, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12.011f}},
      {14, {18.2f, 1.1f, 6.7446f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28.086f}},
      {26, {126, 27.2f, 1.743f, 9.95f, 0.433f, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 55.847f}},
      {29, {176, 48.3f, 1.38f, 15.6f, 0.779f, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 63.546f}},
      {56,
       {1310, 1460, 0.3314f, 147, 37.3f, 2.0677f, 123, 24, 2.2044f, 56.3f, 7.86f, 2.3628f, 19.2f,
        1.72f, 10, 137.33f}},
      {82,
       {0, 0, 0, 570, 333, 0.7815f, 484, 244, 0.81507f, 287, 104, 0.9503f, 94.1f, 20, 3.226f,
        207.2f}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(vtab[r.z - 1], r.v) << "Z = " << r.z;
  }
}

TEST(AbsorptionTables, RangeLayout) {
  // Number of used ranges per row: 1 for Z = 1..21, 2 for 22..32, 5 for
  // 33..81, 4 for Pb and Bi (range 1 empty); edges increase within a row.
  std::array<int, 6> count{};
  for (int z = 1; z <= kVtabRows; ++z) {
    const auto& row = vtab[z - 1];
    int used = 0;
    float last = 0;
    for (int k = 0; k < 5; ++k) {
      const float e = row[3 * k + 2];
      if (e == 0) continue;
      ++used;
      EXPECT_GT(e, last) << "Z = " << z;
      last = e;
    }
    EXPECT_EQ(row[2] == 0, z >= 82) << "Z = " << z;
    EXPECT_GT(row[15], 0) << "Z = " << z;
    ++count[used];
  }
  EXPECT_EQ(count, (std::array<int, 6>{0, 21, 11, 0, 2, 49}));
}

TEST(AbsorptionTables, AtomicWeights) {
  struct W {
    int z;
    float w;
  };
  const W listed[] = {{1, 1.00794f}, {26, 55.845f}, {92, 238.03f}, {84, 208.98f}, {85, 209.99f},
                      {86, 222.02f}, {87, 223.02f}, {88, 226.03f}, {89, 227.03f}, {93, 237.05f},
                      {94, 244.06f}, {95, 243.06f}, {96, 247.07f}, {97, 247.07f}, {98, 251.08f}};
  for (const W& w : listed) EXPECT_EQ(atomic_weight[w.z - 1], w.w) << "Z = " << w.z;
  EXPECT_EQ(kNeutronWeightRows, 92);
  EXPECT_EQ(kAtomicWeightRows, 98);
}

}  // namespace
}  // namespace korva
