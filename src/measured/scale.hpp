// The measured-data stretch: the incident intensity from the reference
// reflections of a measured-data file (or from the deck), and the measured
// psi scan of the primary on the grid of the calculated scan.
#pragma once

#include <span>
#include <string>

#include "core/notes.hpp"
#include "core/record.hpp"
#include "core/state.hpp"
#include "measured/reading.hpp"

namespace korva {

// What the measured-data stretch makes.
struct MeasuredData {
  Measured measured;       // the measured scan's values and the references' sums
  float i0 = 0;            // the incident intensity the run takes (radiation.i0)
  bool scan_used = false;  // the run's lmeas: the measured scan is compared
  Notes notes;             // the listing's part of the stretch, in order
};

// With measured data (deck lmeas = 1) reads the file `measfile` (the
// 72-character name of deck line 12) by the format of its name and the
// run's radiation, the deck's extra lines from `deck`, the measured scan
// into `imeas` (the grid of the calculated scan); then the scale: the
// incident intensity of the references, else the deck's. The listing's
// time report after its notes is the caller's. A file that cannot be
// opened or read and a failed structure factor throw
// Failure(Phase::kMeasuredData) with the notes up to the message.
MeasuredData measured_data(const meas::ReaderInput& in, const std::string& measfile,
                           rec::RecordFile& deck, std::span<float> imeas);

}  // namespace korva
