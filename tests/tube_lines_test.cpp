// The tube table: deck line 4's first two characters name the tube, and
// each tube's f', f'' stand in their own place of the X-ray table.
#include "core/tube_lines.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <tuple>

#include "crystal/tables/xray_scattering.hpp"

namespace korva {
namespace {

TEST(TubeLines, TheFirstTwoCharactersNameTheTube) {
  struct Case {
    const char* code;
    const char* tube;  // nullptr: none
  } cases[] = {{"Cu", "Cu"},   {"Cu K-alpha", "Cu"}, {"Mo K-alpha", "Mo"},
               {"Ag", "Ag"},   {"cu", nullptr},      {" Cu", nullptr},
               {"C", nullptr}, {"", nullptr},        {"Co K-alpha", nullptr},
               {"1 ", nullptr}};
  for (const Case& c : cases) {
    const TubeLines* t = find_tube(c.code);
    if (c.tube == nullptr) {
      EXPECT_EQ(t, nullptr) << c.code;
    } else {
      ASSERT_NE(t, nullptr) << c.code;
      EXPECT_EQ(t->name, c.tube);
    }
  }
}

TEST(TubeLines, EveryTubeHasItsOwnDispersionAndADoubletInOrder) {
  std::set<std::size_t> places;
  for (const TubeLines& t : kTubes) {
    SCOPED_TRACE(std::string(t.name));
    EXPECT_TRUE(places.insert(t.dispersion).second);
    EXPECT_LT(2 * t.dispersion + 1, std::tuple_size_v<decltype(XrayEntry::disp)>);
    EXPECT_LT(t.lambda1, t.lambda2);
    EXPECT_EQ(t.w1, 1.0f);
    EXPECT_EQ(t.w2, 0.5f);
  }
  EXPECT_EQ(std::size(kTubes), 3u);
}

}  // namespace
}  // namespace korva
