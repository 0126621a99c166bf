#include "measured/unusable.hpp"

#include "core/record.hpp"

namespace korva::meas {

std::string_view reason_text(Unusable why) {
  switch (why) {
    case Unusable::scan_speed_0:
      return "scan-speed number 0";
    case Unusable::no_profile_points:
      return "no profile points";
    case Unusable::counting_time_0:
      return "counting time 0";
    case Unusable::dead_time_divides_0:
      return "dead-time correction divides by 0";
    case Unusable::monitor_rate_0:
      return "monitor rate 0";
    case Unusable::theta_outside:
      return "theta not inside 0 to 90 degrees";
    case Unusable::structure_factor_0:
      return "structure factor 0";
    case Unusable::polarisation_factor_0:
      return "polarisation factor 0";
  }
  return "";
}

void not_usable(Notes& notes, int h, int k, int l, Unusable why) {
  static const rec::Layout kLine(R"(( " ", 3I3, " not usable (", A, "), the record is skipped" ))");
  notes.push_back({NoteKind::kWarning, kLine(h, k, l, reason_text(why))});
}

}  // namespace korva::meas
