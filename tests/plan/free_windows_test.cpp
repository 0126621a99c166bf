// The free windows of a turn, by hand: events at known positions blocking
// their width on either side, on a turn from -180 or from 0.
#include "plan/free_windows.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace korva::plan {
namespace {

struct Case {
  const char* what;
  std::vector<Blocking> events;
  double width, start;
  std::vector<PsiWindow> windows;  // expected, in order
};

TEST(FreeWindows, ByHand) {
  const Case cases[] = {
      {"nothing blocks", {}, 0.5, -180, {{-180, 180}}},
      {"one event", {{10, 1}}, 0.5, -180, {{10.5, 369.5}}},
      {"two apart", {{-90, 1}, {90, 2}}, 1, -180, {{-89, 89}, {91, 269}}},
      {"overlapping merge", {{0, 1}, {1.5, 1}, {100, 1}}, 1, -180, {{2.5, 99}, {101, 359}}},
      {"touching leave nothing between", {{0, 1}, {2, 1}}, 1, -180, {{3, 359}}},
      {"across the end of the turn", {{179.8, 1}, {0, 1}}, 0.5, -180,
       {{-179.7, -0.5}, {0.5, 179.3}}},
      {"turn from 0, an event at 359.9", {{359.9, 1}, {180, 1}}, 0.5, 0, {{0.4, 179.5}, {180.5, 359.4}}},
      {"a position outside the turn is folded", {{-350, 1}}, 0.5, -180, {{10.5, 369.5}}},
  };
  for (const Case& c : cases) {
    const FreeWindows r = free_windows(c.events, c.width, c.start);
    ASSERT_EQ(r.windows.size(), c.windows.size()) << c.what;
    double free = 0;
    for (std::size_t i = 0; i < c.windows.size(); ++i) {
      EXPECT_NEAR(r.windows[i].from, c.windows[i].from, 1e-4) << c.what << " window " << i;
      EXPECT_NEAR(r.windows[i].to, c.windows[i].to, 1e-4) << c.what << " window " << i;
      free += c.windows[i].width();
    }
    EXPECT_NEAR(r.free, free, 1e-4) << c.what;
    ASSERT_TRUE(r.widest) << c.what;
    EXPECT_FALSE(r.least) << c.what;
  }
}

TEST(FreeWindows, WidestIsTheFirstOfTheWidest) {
  const FreeWindows r = free_windows({{-90, 1}, {0, 1}, {90, 1}, {180, 1}}, 1, -180);
  ASSERT_EQ(r.windows.size(), 4u);
  ASSERT_TRUE(r.widest);
  EXPECT_NEAR(r.widest->from, -179, 1e-4);
  EXPECT_NEAR(r.widest->centre(), -135, 1e-4);
}

// Where nothing is free: the psi whose strongest event within the width is
// the weakest, in the middle of the widest such stretch. Width 100 about
// -120 (3), 0 (1) and 120 (2): [-20, 20] has only the weakest, 0.
TEST(FreeWindows, LeastContaminationWhereNothingIsFree) {
  FreeWindows r = free_windows({{-120, 3}, {0, 1}, {120, 2}}, 100, -180);
  EXPECT_TRUE(r.windows.empty());
  ASSERT_TRUE(r.least);
  EXPECT_EQ(r.least->size, 1.0f);
  EXPECT_NEAR(r.least->psi, 0, 1e-9);

  // Across the end of the turn: the same events turned by 180 degrees.
  r = free_windows({{60, 3}, {180, 1}, {-60, 2}}, 100, -180);
  ASSERT_TRUE(r.least);
  EXPECT_EQ(r.least->size, 1.0f);
  EXPECT_NEAR(r.least->psi, -180, 1e-9);

  // A width of half the turn or more: everything everywhere.
  r = free_windows({{0, 3}, {50, 7}}, 180, -180);
  EXPECT_TRUE(r.windows.empty());
  ASSERT_TRUE(r.least);
  EXPECT_EQ(r.least->size, 7.0f);
}

}  // namespace
}  // namespace korva::plan
