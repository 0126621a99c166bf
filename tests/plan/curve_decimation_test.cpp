// The reduction of a map's curves: every point of a curve lies within the
// tolerances of the lines between the points kept on either side of it,
// the pieces break where the grid has a gap or psi wraps round the turn, a
// change of sign is kept on both sides, and a curve that is a straight line
// keeps only its ends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "plan/curve_decimation.hpp"

namespace korva::plan {
namespace {

struct Full {
  int index;
  float psi, estimate;
};

// The line of the kept points of c's piece around grid step g, at g.
std::pair<float, float> drawn_at(const DecimatedCurve& c, int g) {
  for (std::size_t k = 0; k < c.starts.size(); ++k) {
    const std::size_t a = static_cast<std::size_t>(c.starts[k]);
    const std::size_t end = k + 1 < c.starts.size() ? static_cast<std::size_t>(c.starts[k + 1])
                                                    : c.index.size();
    if (g < c.index[a] || g > c.index[end - 1]) continue;
    for (std::size_t j = a; j < end; ++j) {
      if (c.index[j] == g) return {c.psi[j], std::log10(std::fabs(c.estimate[j]))};
      if (c.index[j] > g) {
        const float t = float(g - c.index[j - 1]) / float(c.index[j] - c.index[j - 1]);
        const float la = std::log10(std::fabs(c.estimate[j - 1]));
        const float lb = std::log10(std::fabs(c.estimate[j]));
        return {c.psi[j - 1] + t * (c.psi[j] - c.psi[j - 1]), la + t * (lb - la)};
      }
    }
  }
  ADD_FAILURE() << "step " << g << " is in no piece";
  return {0, 0};
}

struct Case {
  std::string name;
  std::vector<Full> points;
  std::size_t pieces;
  std::size_t at_most;  // points kept
};

std::vector<Full> sampled(int from, int to, const std::function<Full(int)>& f) {
  std::vector<Full> v;
  for (int g = from; g < to; ++g) v.push_back(f(g));
  return v;
}

TEST(CurveDecimation, EveryPointWithinTheTolerancesOfTheLinesKept) {
  const CurveTolerance tol;
  std::vector<Case> cases = {
      {"a straight line", sampled(0, 200, [](int g) { return Full{g, 10 + 0.3f * g, 5}; }), 1, 2},
      {"a parabola and a falling estimate",
       sampled(0, 251, [](int g) {
         const float x = g / 250.0f;
         return Full{g, -40 + 60 * x * x, 100 * std::exp(-3 * x)};
       }),
       1, 120},
      {"a curve leaving the grid and coming back",
       [] {
         auto v = sampled(0, 50, [](int g) { return Full{g, std::sin(g / 20.0f) * 30, 2}; });
         auto w = sampled(60, 90, [](int g) { return Full{g, std::sin(g / 20.0f) * 30, 2}; });
         v.insert(v.end(), w.begin(), w.end());
         return v;
       }(),
       2, 80},
      {"psi wrapping round the turn",
       sampled(0, 100, [](int g) { return Full{g, std::fmod(300 + 1.0f * g, 360.0f) - 180, 3}; }), 2,
       4},
      {"a sign change (an event that adds, then takes)",
       sampled(0, 100, [](int g) { return Full{g, 0.1f * g, g < 40 ? 5.0f : -5.0f}; }), 1, 4},
      {"one point", {{7, 12.5f, 1}}, 1, 1},
  };
  for (const Case& k : cases) {
    DecimatedCurve c;
    for (const Full& p : k.points) add_point(c, p.index, p.psi, p.estimate, tol);
    close_curve(c);
    EXPECT_EQ(c.full, k.points.size()) << k.name;
    EXPECT_EQ(c.starts.size(), k.pieces) << k.name;
    EXPECT_LE(c.index.size(), k.at_most) << k.name;
    EXPECT_EQ(c.index.front(), k.points.front().index) << k.name;
    EXPECT_EQ(c.index.back(), k.points.back().index) << k.name;
    float peak = 0;
    for (const Full& p : k.points) {
      peak = std::fmax(peak, std::fabs(p.estimate));
      const auto [psi, level] = drawn_at(c, p.index);
      EXPECT_LE(std::fabs(psi - p.psi), tol.psi * 1.001f) << k.name << " at " << p.index;
      EXPECT_LE(std::fabs(level - std::log10(std::fabs(p.estimate))), tol.level * 1.001f)
          << k.name << " at " << p.index;
    }
    EXPECT_EQ(c.peak, peak) << k.name;
    // Each kept segment joins two points of one sign.
    for (std::size_t j = 1; j < c.index.size(); ++j) {
      EXPECT_TRUE(std::signbit(c.estimate[j]) == std::signbit(c.estimate[j - 1]) ||
                  c.index[j] == c.index[j - 1] + 1)
          << k.name << " at " << c.index[j];
    }
  }
}

}  // namespace
}  // namespace korva::plan
