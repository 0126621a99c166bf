// The run's clock and timer: the date and time a run starts, and the time
// since then, as the listing's time reports give them (the report itself is
// written by output/time_report).
#pragma once

#include <functional>
#include <variant>

namespace korva {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The two platform readings: the local date and time, and the local time of
// day in milliseconds since midnight (count rate 1000 per second).
struct Clock {
  std::function<DateTime()> now;
  std::function<long long()> millis;
};

// The clock of the machine.
Clock system_clock();

// State kept between the calls of one run.
struct Timer {
  int zstarted = 0;
  int zday = 0;
  int zsec = 0;
  float zclk = 0;
  Clock clock = system_clock();
};

// The time since the timer started: whole hours and minutes of the wall
// clock, and the seconds beyond them from the millisecond clock.
struct ElapsedTime {
  int hours = 0, minutes = 0;
  float seconds = 0;
};

// What a time report says: the date and time, or the time elapsed.
using TimeReading = std::variant<DateTime, ElapsedTime>;

// First call of a run: starts the timer and gives the date and time; every
// later call the elapsed time, or, after a month boundary (the day of the
// month below the start's), a fresh date and time.
TimeReading read_timer(Timer& timer);

}  // namespace korva
