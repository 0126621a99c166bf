// The listing's time report: the date and time of the run's start (and
// after a month boundary), else the time since the start, each followed by
// a flush of the listing, so that what the run has found so far is on its
// way to the reader and a listing that cannot be written is known at once.
#pragma once

#include <iosfwd>

#include "core/zeit.hpp"

namespace korva {

// The record of one reading.
void write_time_report(const TimeReading& reading, std::ostream& listing);

// Reads the timer (core/zeit read_timer) and writes its record, then flushes
// the listing.
void time_report(Timer& timer, std::ostream& listing);

}  // namespace korva
