// The list form of a measured-data file, shared by the instruments that
// write it: free-format records of h, k, l, theta (degrees), psi (degrees)
// and the intensity, on a beamline followed by the polarisation P of the
// beam. A record may run over several lines; an unreadable record is passed
// over. The records of the primary reflection are the points of its measured
// psi scan (without errors); every other record is a reference reflection,
// its intensity taken as the integrated intensity I*omega, put through the
// instrument's model and listed on one line when it is usable.
#pragma once

#include <string>

#include "core/record.hpp"
#include "measured/common.hpp"
#include "measured/read_status.hpp"
#include "measured/reading.hpp"

namespace korva::meas {

// What an instrument's list form has of its own.
struct ListForm {
  Instrument model;                         // the model of a reference reflection
  bool polarisation;                        // a seventh value, P, on each record
  const rec::Layout* heading;               // the heading of the reference lines
  std::string (*line)(const Reference& r);  // the line of a usable reference
  Spelling spelling;                        // of the message of a missing primary
};

// Clears the sums (start_reader), notes the heading and reads the records
// to the end of the file, then ends the scan (end_of_scan, no background).
// A read failure of the file or a structure-factor error stops the reading
// at once, without the end of the scan.
ReadStatus read_list(const ReaderInput& in, rec::RecordFile& file, const ListForm& form,
                     Reading& out);

}  // namespace korva::meas
