// The lattice centring of a deck's symmetry (the table's groups by their
// symbol, explicit lines by their pure translations) and the reflections it
// makes absent.
#include "crystal/centred_lattice.hpp"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <vector>

#include "crystal/symmetry.hpp"

namespace korva {
namespace {

using Hkl = std::array<int, 3>;

Symmetry table_group(int sgno) {
  Symmetry sym;
  Notes listing;
  raumgr(sgno, sym, listing);
  return sym;
}

// Explicit lines: the identity, then the identity with each translation.
Symmetry explicit_lines(const std::vector<std::array<float, 3>>& translations) {
  Symmetry sym;
  sym.sgsym = "";
  for (std::size_t n = 0; n <= translations.size(); ++n) {
    for (int i = 0; i < 3; ++i) sym.r[n][i][i] = 1.0f;
    if (n > 0) sym.t[n] = translations[n - 1];
  }
  sym.ns = static_cast<int>(translations.size()) + 1;
  return sym;
}

TEST(CentredLattice, ReflectionsOfEachCentring) {
  const float third = 1.0f / 3.0f, two_thirds = 2.0f / 3.0f;
  struct Case {
    const char* what;
    Symmetry sym;
    std::vector<Hkl> present;
    std::vector<Hkl> absent;
  } cases[] = {
      {"P 43 21 2", table_group(96), {{1, 0, 0}, {0, 0, 1}, {1, 2, 3}}, {}},
      // I: h + k + l even.
      {"I 4/m m m",
       table_group(139),
       {{1, 1, 0}, {0, 1, 1}, {2, 0, 0}, {1, 2, 3}},
       {{0, 1, 0}, {1, 0, 0}, {1, 1, 1}}},
      // C: h + k even.
      {"C 1 2/c 1", table_group(15), {{1, 1, 0}, {0, 0, 1}, {2, 0, 1}}, {{1, 0, 0}, {0, 1, 3}}},
      // F: h, k, l all even or all odd (silicon: 1 1 1, 2 2 0, 2 2 2).
      {"F d -3 m",
       table_group(227),
       {{1, 1, 1}, {2, 2, 0}, {2, 2, 2}, {-3, 1, 1}},
       {{1, 0, 0}, {2, 1, 0}, {1, 1, 0}}},
      // R on hexagonal axes (obverse) as explicit lines: -h + k + l = 3n.
      {"R 3 :H",
       explicit_lines({{two_thirds, third, third}, {third, two_thirds, two_thirds}}),
       {{1, 0, 4}, {0, 0, 3}, {1, 1, 0}, {0, 1, 2}},
       {{1, 0, 0}, {0, 0, 1}, {1, 0, 3}}},
      // Explicit lines of an I lattice.
      {"I as lines", explicit_lines({{0.5f, 0.5f, 0.5f}}), {{1, 1, 0}}, {{0, 1, 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<std::array<float, 3>> ts = centring_translations(c.sym);
    for (const Hkl& h : c.present)
      EXPECT_TRUE(on_centred_lattice(h, ts)) << c.what << ": " << h[0] << h[1] << h[2];
    for (const Hkl& h : c.absent)
      EXPECT_FALSE(on_centred_lattice(h, ts)) << c.what << ": " << h[0] << h[1] << h[2];
  }
}

// The translations other than the identity's own zero.
std::size_t nonzero(const std::vector<std::array<float, 3>>& ts) {
  std::size_t n = 0;
  for (const auto& t : ts) n += t != std::array<float, 3>{} ? 1 : 0;
  return n;
}

TEST(CentredLattice, TranslationsOfTheTableAndOfTheLines) {
  EXPECT_EQ(nonzero(centring_translations(table_group(19))), 0u);
  EXPECT_EQ(nonzero(centring_translations(table_group(227))), 3u);
  EXPECT_EQ(nonzero(centring_translations(explicit_lines({{0.5f, 0.5f, 0.0f}}))), 1u);
  // Of explicit lines only the pure translations count, not a screw axis.
  Symmetry screw = explicit_lines({{0.5f, 0.5f, 0.5f}});
  screw.r[1][0][0] = -1.0f;
  EXPECT_EQ(nonzero(centring_translations(screw)), 0u);
}

}  // namespace
}  // namespace korva
