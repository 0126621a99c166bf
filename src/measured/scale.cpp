#include "measured/scale.hpp"

#include <unistd.h>

#include <cerrno>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "core/constants.hpp"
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

void read_error(const std::string& measfile, const rec::RecordFile& data, const DataFile& file,
                std::string& failure, std::ostream& listing) {
  static const rec::Layout k(
      R"(( /, /, 5X, A, /, " read error in the measured-data file: ", A, ",", /, " check your input!" ))");
  const std::string why = data.failure() == rec::ReadFailure::record_too_long
                              ? "line " + std::to_string(data.failed_record()) +
                                    " is longer than " + std::to_string(rec::kMaxRecord) +
                                    " characters"
                              : stream_error_text(&file.reader());
  listing << k(measfile, why);
  failure = "read error in the measured-data file \"" + rec::file_name(measfile) + "\": " + why;
}

}  // namespace

bool measured_data(RunState& st, const FileNames& names, rec::RecordFile& deck,
                   std::ostream& listing) {
  Measured& m = st.measured;
  const Deck& d = st.deck;
  Radiation& rad = st.radiation;
  if (d.lmeas == 1) {
    const std::string name = rec::file_name(names.measfile);
    DataFile file;
    std::string why;
    bool missing = false;
    if (!file.open(name, why, missing)) {
      file_error(listing, names.measfile);
      st.control.failure = "the measured-data file \"" + name + "\" cannot be read: " + why;
      st.control.fault = {.line = "12",
                          .why = where_taken(name, missing ? "looked for" : "opened")};
      return false;
    }
    static const rec::Layout kAnnounce(
        R"(( " Calculation of the scale factor using the reference", " reflections of the file:", /, 3X, A72 ))");
    listing << kAnnounce(names.measfile);
    m.immax = 0;
    m.immin = 1e6f;
    rec::RecordFile data(file.stream());
    // A beam without a format of its own reads nothing.
    const meas::Format* format = meas::select_format(rad.radtype, name);
    if (format == nullptr) m.unused = meas::unused_text(meas::Unused::no_format, st, {});
    const meas::ReadStatus status =
        format ? format->read(st, data, deck, listing) : meas::ReadStatus::complete;
    switch (status) {
      case meas::ReadStatus::complete:
        break;
      case meas::ReadStatus::file_failed:
        read_error(names.measfile, data, file, st.control.failure, listing);
        return false;
      case meas::ReadStatus::structure_factor_failed:
        st.control.fault = temperature_fault(st.sfwork.failed_atom, d.nat);
        return false;
    }
    if (m.immin < 0) m.immin = 0;
    if (m.nref >= 1) {
      m.i0sum = m.i0sum / static_cast<float>(m.nref);
      rad.i0 = m.i0sum;
      const float r = d.r;
      if (has_doublet(rad.radtype)) {
        static const rec::Layout k(
            R"(( /, " Radius of the crystal (muemeter)       :", F10.5, /, " crystal cross section (mm**2)          :", F10.5, /, " I0(K-alpha1+2; counts * mm-2 * sec-1)  :", E10.4 ))");
        listing << k(r * 1e4f, st.primary.cross_section * 100.0f, 0.01f * rad.i0 * 1.5f);
      } else {
        static const rec::Layout k(
            R"(( /, " Radius of the crystal (muemeter)       :", F10.5, /, " crystal cross section (mm**2)          :", F10.5, /, " I0(counts * mm-2 * sec-1)              :", E10.4 ))");
        listing << k(r * 1e4f, st.primary.cross_section * 100.0f, 0.01f * rad.i0);
      }
    } else {
      static const rec::Layout k(R"(( /, " There are no reference reflections in the file", / ))");
      listing << k();
    }
  }
  if (m.nref == 0) {
    const float r = d.r;
    static const rec::Layout k(
        R"~(( " Scale factor estimated from the incident intensity I0:", /, " I0 (counts * mm-2 * sec-1)        :", E10.4, /, " Volume of the sample (mm-3)       :", E10.4, 5X, " (Radius of the sample (mm):", F10.4, " )" ))~");
    listing << k(0.01f * rad.i0, kFourThirdsPi * r * r * r * 1000.0f, r * 10.0f);
  }
  return true;
}

}  // namespace korva
