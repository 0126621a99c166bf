#include "output/time_report.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace korva {
namespace {

// A clock that reads whatever the test sets.
struct FakeClock {
  DateTime now;
  long long ms = 0;
  void set(int year, int month, int day, int h, int m, int s, int msec = 0) {
    now = {year, month, day, h, m, s};
    ms = (3600LL * h + 60LL * m + s) * 1000 + msec;
  }
  Clock clock() {
    return Clock{[this] { return now; }, [this] { return ms; }};
  }
};

std::string call(Timer& t) {
  std::ostringstream out;
  time_report(t, out);
  return out.str();
}

TEST(Zeit, FirstCallPrintsDateAndTimeWithTwoDigitYear) {
  FakeClock fc;
  fc.set(2007, 3, 5, 9, 7, 4);
  Timer t{0, 0, 0, 0, fc.clock()};
  EXPECT_EQ(call(t),
            "                               Date:  5 .  3 .  7\n"
            "                               Time:  9 .  7 .  4\n");
  EXPECT_EQ(t.zstarted, 1);
  EXPECT_EQ(t.zday, 5);
  EXPECT_EQ(t.zsec, 9 * 3600 + 7 * 60 + 4);
}

TEST(Zeit, ElapsedTimes) {
  struct Case {
    int day, h, m, s, ms;
    const char* record;
  } cases[] = {
      // the same second
      {20, 10, 0, 0, 400, " CPU-time since program start:  0  hours    0  minutes   0.40  seconds"},
      // 1 h 2 min 3.5 s
      {20, 11, 2, 3, 500, " CPU-time since program start:  1  hours    2  minutes   3.50  seconds"},
      // across midnight in the same month: 14 h 0 min 1.25 s
      {21, 0, 0, 1, 250, " CPU-time since program start: 14  hours    0  minutes   1.25  seconds"},
  };
  for (const Case& c : cases) {
    FakeClock fc;
    fc.set(2026, 12, 20, 10, 0, 0);
    Timer t{0, 0, 0, 0, fc.clock()};
    call(t);
    fc.set(2026, 12, c.day, c.h, c.m, c.s, c.ms);
    EXPECT_EQ(call(t), std::string("\n") + c.record + "\n") << c.record;
  }
}

TEST(Zeit, MonthBoundaryPrintsFreshDateBlockEveryTime) {
  FakeClock fc;
  fc.set(2026, 12, 31, 23, 59, 0);
  Timer t{0, 0, 0, 0, fc.clock()};
  call(t);
  fc.set(2027, 1, 1, 0, 1, 2);
  const std::string block =
      "                               Date:  1 .  1 . 27\n"
      "                               Time:  0 .  1 .  2\n";
  EXPECT_EQ(call(t), block);
  EXPECT_EQ(call(t), block);  // still below the start day: again a date block
  EXPECT_EQ(t.zday, 31);
  EXPECT_EQ(t.zsec, 23 * 3600 + 59 * 60);
}

}  // namespace
}  // namespace korva
