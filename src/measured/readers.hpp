// The readers of the instrument formats, one for each row of the table in
// formats.cpp. A reader reads the open measured-data file (the beamline's
// blocks also the reference list on the deck's extra lines), places the
// measured scan of the primary on the grid and adds the incident-intensity
// estimates of the reference reflections, all into its Reading, the
// listing's lines as notes. It stops at once after a read failure of the
// file or a structure-factor error, and says which.
#pragma once

#include "core/record.hpp"
#include "measured/read_status.hpp"
#include "measured/reading.hpp"

namespace korva {

// Laboratory four-circle diffractometer (cad4.cpp).
meas::ReadStatus cad4_list(const meas::ReaderInput& in, rec::RecordFile& file,
                           rec::RecordFile& deck, meas::Reading& out);
meas::ReadStatus cad4_blocks(const meas::ReaderInput& in, rec::RecordFile& file,
                             rec::RecordFile& deck, meas::Reading& out);

// Synchrotron four-circle beamline (hasyl4.cpp).
meas::ReadStatus hasyl4_list(const meas::ReaderInput& in, rec::RecordFile& file,
                             rec::RecordFile& deck, meas::Reading& out);
meas::ReadStatus hasyl4_blocks(const meas::ReaderInput& in, rec::RecordFile& file,
                               rec::RecordFile& deck, meas::Reading& out);

// Neutron diffractometer (neutron.cpp).
meas::ReadStatus neutron_list(const meas::ReaderInput& in, rec::RecordFile& file,
                              rec::RecordFile& deck, meas::Reading& out);

}  // namespace korva
