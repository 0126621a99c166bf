// The bytes of an item (plan/item_codec.hpp), as a checkpoint keeps them and
// a rank sends them: a result read back is the result computed, to the bit,
// and bytes that are no whole result are refused, a flag byte other than 0
// or 1 among them (read as a bool it would be undefined).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plan/item_codec.hpp"
#include "plan/planning_run.hpp"

namespace korva::plan {
namespace {

MapItem map_item() {
  MapItem m;
  m.w = {1.5f, 8.2656, 1200.0f, true};
  m.points.events = {{{1, 1, 1}, 1, -12.5f, 35.0f, 44.0f, 12.0f},
                     {{1, -1, 1}, 2, 60.25f, -8.0f, 44.0f, 12.0f}};
  m.points.points = 2;
  TurnEvent e;
  e.hs = {1, 1, 1};
  e.hc = {1, 1, 1};
  e.psi = -12.5f;
  e.estimate = 35.0f;
  m.found.events = {e};
  m.found.points = 1;
  m.found.unusable = 1;
  return m;
}

ReflectionWindows windows_item() {
  ReflectionWindows r;
  r.hkl = {2, 2, 2};
  r.status = "cannot reflect";
  r.d = 1.57f;
  r.blocking = {{-40.0f, 5.0f}, {120.0f, -7.5f}};
  r.free.windows = {{-180.0, -40.5}, {-39.5, 119.5}};
  r.free.free = 300.0;
  r.free.widest = r.free.windows[1];
  r.free.least = LeastContamination{10.0, 5.0f};
  r.unusable = 3;
  return r;
}

template <class Item>
std::string round_trip(const std::string& bytes) {
  Item item;
  decode(bytes, item);
  return encode(item);
}

TEST(ItemCodec, AResultReadBackIsTheResultComputed) {
  const std::string map = encode(map_item());
  EXPECT_EQ(round_trip<MapItem>(map), map);
  const std::string windows = encode(windows_item());
  EXPECT_EQ(round_trip<ReflectionWindows>(windows), windows);
  // Nothing optional, nothing found.
  EXPECT_EQ(round_trip<MapItem>(encode(MapItem{})), encode(MapItem{}));
  EXPECT_EQ(round_trip<ReflectionWindows>(encode(ReflectionWindows{})),
            encode(ReflectionWindows{}));
}

// Each flag of a result: the byte where an item with it set and one with it
// clear differ, made 2, is refused.
struct FlagCase {
  const char* name;
  bool windows;  // of a window search's reflection, else of a map's wavelength
  std::function<void(MapItem&, ReflectionWindows&)> clear;
};

TEST(ItemCodec, AFlagByteOtherThan0Or1IsRefused) {
  const FlagCase cases[] = {
      {"reached", false, [](MapItem& m, ReflectionWindows&) { m.w.reached = false; }},
      {"all_kept", true, [](MapItem&, ReflectionWindows& r) { r.all_kept = false; }},
      // An optional's flag (with the value that follows it cut off when clear):
      // the first byte at which the two differ.
      {"widest", true, [](MapItem&, ReflectionWindows& r) { r.free.widest.reset(); }},
      {"least", true, [](MapItem&, ReflectionWindows& r) { r.free.least.reset(); }},
  };
  for (const FlagCase& c : cases) {
    MapItem m = map_item();
    ReflectionWindows r = windows_item();
    const std::string set = c.windows ? encode(r) : encode(m);
    c.clear(m, r);
    const std::string clear = c.windows ? encode(r) : encode(m);
    std::size_t at = 0;
    while (at < set.size() && at < clear.size() && set[at] == clear[at]) ++at;
    ASSERT_LT(at, set.size()) << c.name;
    ASSERT_EQ(set[at], '\1') << c.name;
    std::string bad = set;
    bad[at] = '\2';
    try {
      if (c.windows) {
        ReflectionWindows out;
        decode(bad, out);
      } else {
        MapItem out;
        decode(bad, out);
      }
      ADD_FAILURE() << c.name << ": a flag of 2 was taken";
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), "a stored result has a flag that is neither 0 nor 1") << c.name;
    }
  }
}

TEST(ItemCodec, BytesCutShortOrRunOnAreRefused) {
  const std::string map = encode(map_item());
  for (const std::string& bytes : {map.substr(0, map.size() - 1), map.substr(0, 3), map + "x"}) {
    MapItem out;
    EXPECT_THROW(decode(bytes, out), Failure) << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace korva::plan
