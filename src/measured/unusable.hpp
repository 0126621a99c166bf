// Why the record of a measured reflection cannot be used: a count rate of the
// record would divide by 0, or the reference reflection has no intensity in
// the model. The reason is named in the listing line of not_usable and the
// record is skipped.
#pragma once

#include <string_view>

#include "core/notes.hpp"

namespace korva::meas {

enum class Unusable {
  scan_speed_0,           // diffractometer: scan-speed number 0
  no_profile_points,      // beamline: a block without profile points
  counting_time_0,        // beamline: counting time per point 0
  dead_time_divides_0,    // beamline: 1 - tau * rate = 0
  monitor_rate_0,         // beamline: corrected monitor rate 0
  theta_outside,          // reference: Bragg angle not inside 0..90 degrees
  structure_factor_0,     // reference: a systematically absent reflection
  polarisation_factor_0,  // reference: no polarisation factor left
};

// The reason as the listing names it.
std::string_view reason_text(Unusable why);

// The not_usable line of the record with indices h, k, l, a warning added
// to the notes.
void not_usable(Notes& notes, int h, int k, int l, Unusable why);

}  // namespace korva::meas
