// How the reading of a measured-data file ended. The message of a failed
// read is the measured-data driver's (a read failure of the file) or is
// among the reader's notes (a structure-factor error).
#pragma once

#include "core/record.hpp"

namespace korva::meas {

enum class ReadStatus {
  complete,                 // read to the end of the file
  file_failed,              // a record too long or a read error of the system
  structure_factor_failed,  // a structure factor failed (its message noted): the run ends
};

// The status where the file gives no more records: complete at its end,
// file_failed after a failure.
inline ReadStatus at_end(const rec::RecordFile& file) {
  return file.failure() == rec::ReadFailure::none ? ReadStatus::complete : ReadStatus::file_failed;
}

}  // namespace korva::meas
