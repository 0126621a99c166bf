// The measured-data stretch: the incident intensity from the reference
// reflections of a measured-data file (or from the deck), and the measured
// psi scan of the primary on the grid of the calculated scan.
#pragma once

#include <iosfwd>

#include "core/record.hpp"
#include "core/state.hpp"

namespace korva {

// Returns false after the message that ends the run; the time report that
// follows the measured data is the caller's (output/time_report).
bool measured_data(RunState& st, const FileNames& names, rec::RecordFile& deck,
                   std::ostream& listing);

}  // namespace korva
