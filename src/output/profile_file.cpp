#include "output/profile_file.hpp"

#include <ostream>

#include "core/file_messages.hpp"
#include "core/record.hpp"

namespace korva {

namespace {

constexpr std::size_t kNameLength = 72;

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string padded(std::string s) {
  s.resize(kNameLength, ' ');
  return s;
}

}  // namespace

std::string profile_file_name(FileNames& names) {
  const bool measured = !blank(names.measfile);
  std::string& source = measured ? names.measfile : names.psfile;
  const std::size_t ending = measured ? 4 : 3;
  rec::left_adjust(source);
  const std::string name = rec::file_name(source);
  const std::string stem = name.size() < ending ? name : name.substr(0, name.size() - ending);
  return padded(stem + ".cal");
}

bool open_profile_file(RunState& st, const FileNames& names, std::ostream& listing) {
  FileNames copy = names;
  const std::string calfile = profile_file_name(copy);
  const std::string name = rec::file_name(calfile);
  // Beside a diagram in memory (a run of the library), in memory too.
  if (st.output.ps.in_memory()) return st.output.cal.open_in_memory(name);
  if (st.output.cal.open(name)) return true;
  file_error(listing, calfile);
  st.control.failure =
      "the profile file \"" + name + "\" cannot be created: " + st.output.cal.error();
  st.control.fault = {.line = blank(names.measfile) ? "2" : "12",
                      .why = "the profile file \"" + name + "\" is named after it, " +
                             where_taken(name, "to be created")};
  st.output.profile_failed = true;
  return false;
}

void write_profile_file(RunState& st, FileNames& names, std::ostream& listing) {
  const IntensityData& scans = st.scans;
  names.calfile = profile_file_name(names);
  const bool open = st.output.cal.is_open() || open_profile_file(st, names, listing);
  static const rec::Layout kBoth("( F10.3, 2F20.4 )");
  static const rec::Layout kCalc("( F10.3, F20.4 )");
  std::ostream* file = open ? &st.output.cal.stream() : nullptr;
  stage(st.control.progress, "profile file");
  constexpr int kPiece = 1 << 16;  // records between two progress counts
  const double piece = 0.5 * st.control.work.files * kPiece / (scans.nstep + 1.0);
  for (int i = 0; i <= scans.nstep; ++i) {
    if (i % kPiece == kPiece - 1) advance(st.control.progress, piece);
    const float psi = profile_psi(st.deck.psia, st.deck.zsw, i);
    if (file == nullptr) continue;
    const float meas = scans.imeas[i];
    *file << (meas < kNotMeasured ? kBoth(psi, scans.icalc[i], meas) : kCalc(psi, scans.icalc[i]));
  }
}

}  // namespace korva
