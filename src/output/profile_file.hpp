// The profile file: the calculated psi scan, with the measured scan next to
// it where there is one, one record per grid point.
#pragma once

#include <iosfwd>
#include <string>

#include "output/run_state.hpp"

namespace korva {

// The profile file's name from the measured-data file (its four-character
// ending replaced by ".cal") or, without one, from the diagram file (its
// three-character ending replaced); the source name is left-adjusted in
// place first. A name shorter than the ending gets ".cal" appended whole.
// Returns the 72-character blank-padded name.
std::string profile_file_name(FileNames& names);

// Creates the profile file (under a temporary name, published with the
// diagram when the run is complete) named by profile_file_name of a copy of
// the names. Returns false after the file message when it cannot be
// created, with st.output.profile_failed set.
bool open_profile_file(RunState& st, const FileNames& names, std::ostream& listing);

// psi of point i of the profile file's grid (degrees).
inline float profile_psi(float psia, float zsw, int i) {
  const float step = 1.0f / zsw;
  return i == 0 ? psia : psia + static_cast<float>(i) * step;
}

// Builds names.calfile and writes the scan to the profile file, creating
// it first when open_profile_file was not called. Negative calculated
// values are set to 0 in icalc itself. If the file cannot be created the
// listing gets the file message, the records are not written and
// st.output.profile_failed is set.
void write_profile_file(RunState& st, FileNames& names, std::ostream& listing);

}  // namespace korva
