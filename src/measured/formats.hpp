// The registry of measured-data formats: one row per file layout an
// instrument writes, and the one choice of the reader of a run's file by the
// kind of radiation and the ending of the file name.
#pragma once

#include <span>
#include <string_view>

#include "core/radiation_kind.hpp"
#include "core/record.hpp"
#include "measured/read_status.hpp"
#include "measured/reading.hpp"

namespace korva::meas {

// A reader of one format (readers.hpp): the run's values it reads, the open
// measured-data file, the deck after its last line, and what it makes.
using ReadFormat = ReadStatus (*)(const ReaderInput& in, rec::RecordFile& file,
                                  rec::RecordFile& deck, Reading& out);

// One row: a file layout of one instrument, the runs it serves, the ending
// of the names that choose it and its reader.
struct Format {
  std::string_view name;                 // instrument and form, for tests and readers of the code
  std::span<const RadiationKind> kinds;  // the runs it serves
  std::string_view ending;               // the last characters of the file name ("" = any other)
  ReadFormat read;
  std::string_view records;  // the record layouts, in short (the reader's file has them in full)
};

// Every row, in the order of the table.
std::span<const Format> formats();

// The format of the file `file_name` in a run of radiation `kind`: the row
// of the kind whose ending the name ends with, else the row of the kind
// without an ending; nullptr when no row serves the kind (nothing is read).
// The ending is compared as it stands: "scan.obs" and "scanobs" both end
// with "obs", "scan.OBS" does not.
const Format* select_format(RadiationKind kind, std::string_view file_name);

}  // namespace korva::meas
