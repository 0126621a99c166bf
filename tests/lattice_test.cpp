#include "crystal/lattice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>


namespace korva {
namespace {

Lattice cell(float a, float b, float c, float al, float be, float ga) {
  Lattice l;
  l.a = a;
  l.b = b;
  l.c = c;
  l.alpha = al;
  l.beta = be;
  l.gamma = ga;
  return l;
}

TEST(Lattice, CubicFiveAngstrom) {
  Lattice l = cell(5, 5, 5, 90, 90, 90);
  Notes out;
  ASSERT_TRUE(lattice_setup(l, 1, 1, 1, out));
  EXPECT_NEAR(l.v, 125.0f, 1e-3);
  EXPECT_NEAR(l.vrec, 0.008f, 1e-8);
  EXPECT_NEAR(l.as, 0.2f, 1e-6);
  EXPECT_NEAR(l.bs, 0.2f, 1e-6);
  EXPECT_NEAR(l.cs, 0.2f, 1e-6);
  EXPECT_NEAR(l.alphas, 90.0f, 1e-3);
  EXPECT_NEAR(l.betas, 90.0f, 1e-3);
  EXPECT_NEAR(l.gammas, 90.0f, 1e-3);
  EXPECT_NEAR(l.q, std::sqrt(0.12f), 1e-6);
  EXPECT_NEAR(l.dp, 2.8868f, 1e-4);
  EXPECT_NEAR(l.stlp, 0.5f * std::sqrt(0.12f), 1e-6);
  EXPECT_TRUE(out.empty());
}

TEST(Lattice, MonoclinicBeta100) {
  Lattice l = cell(5, 6, 7, 90, 100, 90);
  Notes out;
  ASSERT_TRUE(lattice_setup(l, 1, 0, 0, out));
  EXPECT_NEAR(l.v, 206.81f, 0.01);
  EXPECT_NEAR(l.betas, 80.0f, 1e-3);
  EXPECT_NEAR(l.alphas, 90.0f, 1e-3);
  EXPECT_NEAR(l.gammas, 90.0f, 1e-3);
  // 1/d(100) = a* = 1 / (a sin beta)
  EXPECT_NEAR(l.q, 1.0 / (5.0 * std::sin(100.0 * M_PI / 180.0)), 1e-6);
}

TEST(Lattice, DegenerateCellsAreRefused) {
  const Lattice cells[] = {cell(5, 5, 5, 0, 90, 90), cell(5, 5, 5, 120, 120, 120),
                           cell(0, 5, 5, 90, 90, 90), cell(5, 5, -5, 90, 90, 90)};
  for (Lattice l : cells) {
    Notes out;
    EXPECT_FALSE(lattice_setup(l, 1, 0, 0, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, NoteKind::kError);
    EXPECT_EQ(notes_text(out),
              "\n\n The lattice constants in the third line of the input-file give no cell,"
              " check your input!\n");
  }
}

TEST(Orientation, ReciprocalBasisReproducesTheDeckCell) {
  // Columns: the reciprocal basis of the monoclinic cell 5, 6, 7, beta = 100.
  Lattice deck = cell(5, 6, 7, 90, 100, 90);
  Notes ignore;
  ASSERT_TRUE(lattice_setup(deck, 1, 0, 0, ignore));
  const float cb = std::cos(deck.betas * 0.0174533f), sb = std::sin(deck.betas * 0.0174533f);
  const std::array<float, 9> ub = {deck.as, 0, deck.cs * cb, 0, deck.bs, 0, 0, 0, deck.cs * sb};
  Lattice l;
  Notes out;
  ASSERT_TRUE(orientation_report(ub, l, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, NoteKind::kInformation);
  EXPECT_NEAR(l.as, deck.as, 1e-6);
  EXPECT_NEAR(l.bs, deck.bs, 1e-6);
  EXPECT_NEAR(l.cs, deck.cs, 1e-6);
  EXPECT_EQ(notes_text(out),
            "\n Reciprocal lattice constants calculated from the UB-matrix\n"
            "    0.2031    0.1667    0.1451       90.00     80.00     90.00\n");
}

TEST(Orientation, ZeroColumnIsRefused) {
  const std::array<float, 9> ub = {0.2f, 0, 0, 0, 0.2f, 0, 0, 0, 0};
  Lattice l;
  Notes out;
  EXPECT_FALSE(orientation_report(ub, l, out));
  EXPECT_NE(notes_text(out).find("zero column"), std::string::npos);
}

}  // namespace
}  // namespace korva
