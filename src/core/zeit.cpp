#include "core/zeit.hpp"

#include <chrono>
#include <ctime>

namespace korva {

Clock system_clock() {
  Clock c;
  c.now = [] {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  };
  c.millis = [] {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return (3600LL * tm.tm_hour + 60LL * tm.tm_min + tm.tm_sec) * 1000 + ms;
  };
  return c;
}

namespace {

float clock_seconds(const Clock& clock) {
  return static_cast<float>(clock.millis()) / static_cast<float>(1000);
}

}  // namespace

TimeReading read_timer(Timer& timer) {
  const DateTime d = timer.clock.now();
  if (timer.zstarted == 0) {
    timer.zsec = d.second + 60 * d.minute + 3600 * d.hour;
    timer.zclk = clock_seconds(timer.clock);
    timer.zday = d.day;
    timer.zstarted = 1;
    return d;
  }
  if (d.day < timer.zday) return d;  // a month boundary has passed
  const int dd = d.day - timer.zday;
  const int e = dd * 86400 + 3600 * d.hour + 60 * d.minute + d.second - timer.zsec;
  ElapsedTime t;
  t.hours = e / 3600;
  t.minutes = (e % 3600) / 60;
  t.seconds = clock_seconds(timer.clock) + (static_cast<float>(dd * 86400) - timer.zclk) -
              static_cast<float>(60 * t.minutes + 3600 * t.hours);
  return t;
}

}  // namespace korva
