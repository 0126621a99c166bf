// The measured-data stretch in the run: measured/scale's values taken into
// the run state (the measured values, the scan on the grid, the incident
// intensity, lmeas), its notes written to the listing, then the time report.
#pragma once

#include <iosfwd>

#include "core/record.hpp"
#include "output/run_state.hpp"

namespace korva {

// The stretch's failure is thrown (Failure, Phase::kMeasuredData) before
// anything of it is written or taken.
void measured_phase(RunState& st, const FileNames& names, rec::RecordFile& deck,
                    std::ostream& listing);

}  // namespace korva
