/*
 * Prints one timer reading on the listing, as a date and time or as elapsed time, whichever
 * alternative the reading holds. time_report reads the timer, prints and flushes, in that order.
 */
#include "output/time_report.hpp"

#include <ostream>

#include "core/record.hpp"

namespace korva {

void write_time_report(const TimeReading& reading, std::ostream& listing) {
  struct Record {
    std::ostream& listing;
    void operator()(const DateTime& d) const {
      static const rec::Layout kDate(
          R"(( 31X, "Date: ", I2, " . ", I2, " . ", I2, /, 31X, "Time: ", I2, " . ", I2, " . ", I2 ))");
      // The remainder fits the year into its two-digit field: 2031 prints as 31.
      listing << kDate(d.day, d.month, d.year % 100, d.hour, d.minute, d.second);
    }
    void operator()(const ElapsedTime& t) const {
      static const rec::Layout kElapsed(
          R"(( /, " CPU-time since program start:", I3, 2X, "hours", I5, 2X, "minutes", F7.2, 2X, "seconds" ))");
      listing << kElapsed(t.hours, t.minutes, t.seconds);
    }
  };
  std::visit(Record{listing}, reading);
}

void time_report(Timer& timer, std::ostream& listing) {
  write_time_report(read_timer(timer), listing);
  listing.flush();
}

}  // namespace korva
