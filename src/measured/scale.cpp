#include "measured/scale.hpp"

#include <unistd.h>

#include <cerrno>
#include <istream>
#include <memory>
#include <string>
#include <utility>

#include "core/constants.hpp"
#include "core/failure.hpp"
#include "core/fd_stream.hpp"
#include "core/file_messages.hpp"
#include "core/input_file.hpp"
#include "crystal/structure_factor.hpp"
#include "measured/formats.hpp"
#include "measured/unused.hpp"

namespace korva {

namespace {

// The measured-data file, opened only when it is a regular file
// (core/input_file.hpp): a FIFO without a writer would block the run for
// ever, and a device or a folder never ends or cannot be read.
class DataFile {
 public:
  DataFile() = default;
  ~DataFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Returns false with the reason in `why`; `missing` tells a file that is
  // not there.
  bool open(const std::string& name, std::string& why, bool& missing) {
    int error = 0;
    fd_ = open_regular_file(name, why, &error);
    missing = error == ENOENT;
    if (fd_ < 0) return false;
    buf_ = std::make_unique<FdReader>(fd_);
    stream_ = std::make_unique<std::istream>(buf_.get());
    return true;
  }
  std::istream& stream() { return *stream_; }
  const FdReader& reader() const { return *buf_; }

 private:
  int fd_ = -1;
  std::unique_ptr<FdReader> buf_;
  std::unique_ptr<std::istream> stream_;
};

// The message of a failed read of the file, and the line standard error says.
Note read_error(const std::string& measfile, const rec::RecordFile& data, const DataFile& file,
                std::string& failure) {
  static const rec::Layout k(
      R"(( /, /, 5X, A, /, " read error in the measured-data file: ", A, ",", /, " check your input!" ))");
  const std::string why = data.failure() == rec::ReadFailure::record_too_long
                              ? "line " + std::to_string(data.failed_record()) +
                                    " is longer than " + std::to_string(rec::kMaxRecord) +
                                    " characters"
                              : stream_error_text(&file.reader());
  failure = "read error in the measured-data file \"" + rec::file_name(measfile) + "\": " + why;
  return {NoteKind::kError, k(measfile, why)};
}

// The file read by the format of its name and the run's radiation, into
// out. Throws the failure of a file that cannot be opened or read, or of a
// structure factor.
void read_file(const meas::ReaderInput& in, const std::string& measfile, rec::RecordFile& deck,
               MeasuredData& out, std::span<float> imeas) {
  const std::string name = rec::file_name(measfile);
  DataFile file;
  std::string why;
  bool missing = false;
  if (!file.open(name, why, missing)) {
    throw Failure(Phase::kMeasuredData, {{NoteKind::kError, file_error_text(measfile)}},
                  "the measured-data file \"" + name + "\" cannot be read: " + why,
                  {.line = "12", .why = where_taken(name, missing ? "looked for" : "opened")});
  }
  static const rec::Layout kAnnounce(
      R"(( " Calculation of the scale factor using the reference", " reflections of the file:", /, 3X, A72 ))");
  meas::Reading reading;
  reading.imeas = imeas;
  reading.notes.push_back({NoteKind::kInformation, kAnnounce(measfile)});
  reading.measured.immax = 0;
  reading.measured.immin = 1e6f;
  rec::RecordFile data(file.stream());
  // A beam without a format of its own reads nothing.
  const meas::Format* format = meas::select_format(in.radiation.radtype, name);
  if (format == nullptr) {
    reading.measured.unused =
        meas::unused_text(meas::Unused::no_format, in.deck, in.radiation.radtype, {});
  }
  const meas::ReadStatus status =
      format ? format->read(in, data, deck, reading) : meas::ReadStatus::complete;
  switch (status) {
    case meas::ReadStatus::complete:
      break;
    case meas::ReadStatus::file_failed: {
      std::string failure;
      reading.notes.push_back(read_error(measfile, data, file, failure));
      throw Failure(Phase::kMeasuredData, std::move(reading.notes), failure);
    }
    case meas::ReadStatus::structure_factor_failed:
      throw Failure(Phase::kMeasuredData, std::move(reading.notes), "",
                    temperature_fault(in.sfwork.failed_atom, in.deck.nat));
  }
  out.measured = std::move(reading.measured);
  out.scan_used = reading.scan_used;
  out.notes = std::move(reading.notes);
}

}  // namespace

MeasuredData measured_data(const meas::ReaderInput& in, const std::string& measfile,
                           rec::RecordFile& deck, std::span<float> imeas) {
  const Deck& d = in.deck;
  MeasuredData out;
  out.i0 = in.radiation.i0;
  out.scan_used = d.lmeas == 1;
  Measured& m = out.measured;
  if (d.lmeas == 1) {
    read_file(in, measfile, deck, out, imeas);
    if (m.immin < 0) m.immin = 0;
    if (m.nref >= 1) {
      m.i0sum = m.i0sum / static_cast<float>(m.nref);
      out.i0 = m.i0sum;
      const float r = d.r;
      if (has_doublet(in.radiation.radtype)) {
        static const rec::Layout k(
            R"(( /, " Radius of the crystal (muemeter)       :", F10.5, /, " crystal cross section (mm**2)          :", F10.5, /, " I0(K-alpha1+2; counts * mm-2 * sec-1)  :", E10.4 ))");
        out.notes.push_back(
            {NoteKind::kInformation,
             k(r * 1e4f, in.primary.cross_section * 100.0f, 0.01f * out.i0 * 1.5f)});
      } else {
        static const rec::Layout k(
            R"(( /, " Radius of the crystal (muemeter)       :", F10.5, /, " crystal cross section (mm**2)          :", F10.5, /, " I0(counts * mm-2 * sec-1)              :", E10.4 ))");
        out.notes.push_back({NoteKind::kInformation,
                             k(r * 1e4f, in.primary.cross_section * 100.0f, 0.01f * out.i0)});
      }
    } else {
      static const rec::Layout k(R"(( /, " There are no reference reflections in the file", / ))");
      out.notes.push_back({NoteKind::kWarning, k()});
    }
  }
  if (m.nref == 0) {
    const float r = d.r;
    static const rec::Layout k(
        R"~(( " Scale factor estimated from the incident intensity I0:", /, " I0 (counts * mm-2 * sec-1)        :", E10.4, /, " Volume of the sample (mm-3)       :", E10.4, 5X, " (Radius of the sample (mm):", F10.4, " )" ))~");
    out.notes.push_back({NoteKind::kInformation,
                         k(0.01f * out.i0, kFourThirdsPi * r * r * r * 1000.0f, r * 10.0f)});
  }
  return out;
}

}  // namespace korva
