// The measured-data files of a laboratory four-circle diffractometer (CAD-4):
// the list form (list_form.hpp, six values a record) or the diffractometer's
// own records, one block of ten lines per measured reflection:
//   line 1    columns 11-25 h, k, l (3I5); 27 the flag "I" of a reference
//             reflection; 31-32 "**", the mark of a block; for the primary
//             33-39 psi (F7.2) and 40-43 the scan-speed number (I4), for the
//             others 41-43 the scan-speed number (I3); 44-49, 50-56, 57-62
//             background, peak and background counts
//   line 2    columns 11-18 theta (F8.3)
//   lines 3-10  the 96 counts of the scan profile, twelve per line
// A negative scan-speed number means the attenuator was in the beam. Lines
// without the mark stand between the blocks and are skipped. The reference
// reflections go through the tube model (both K-alpha lines).
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/constants.hpp"
#include "core/record.hpp"
#include "measured/block_read.hpp"
#include "measured/common.hpp"
#include "measured/list_form.hpp"
#include "measured/readers.hpp"
#include "measured/unusable.hpp"

namespace korva {
namespace {

using meas::BlockRead;
using meas::Instrument;
using meas::kPerMinute;
using meas::ReaderInput;
using meas::Reading;
using meas::ReadStatus;
using meas::Reference;
using meas::RefStatus;

const rec::Layout& heading() {
  static const rec::Layout k(
      R"(( /, "   h  k  l", 3X, "theta", 3X, "I*omega", 5X, "   fc", 4X, "  A*", 4X, "   L", 5X, "  p", 1X, "ext-len", 4X, "y-prim", 4X, " t-ext", 6X, "I0*q", / ))");
  return k;
}

// The listing line of a usable reference reflection.
std::string reference_line(const Reference& r) {
  static const rec::Layout k(
      R"(( " ", 3I3, F8.3, 2F10.2, F8.4, 2F8.2, F8.2, F10.4, F10.2, E10.2 ))");
  return k(r.h, r.k, r.l, r.theta, r.iw, r.f, 1.0f / r.astar, r.lorentz, r.p, r.le * 1e4f, r.yp,
           r.t_ext, r.i0q);
}

// A reference reflection of a block through the tube model and its listing
// line. Returns false when the structure factor failed.
bool reference(const ReaderInput& in, int h, int k, int l, float theta, float iw, Reading& out) {
  Reference r{.h = h, .k = k, .l = l, .theta = theta, .iw = iw};
  const RefStatus status = meas::reference_reflection(in, Instrument::cad4, r, out);
  if (status == RefStatus::sf_error) return false;
  if (status == RefStatus::ok) out.notes.push_back({NoteKind::kInformation, reference_line(r)});
  return true;
}

// The lines of a block.
constexpr int kBlockLines = 10;

// Lines 2 to 10 of a block: theta and the 96 profile counts (the lines read
// stay read).
BlockRead block_rest(rec::RecordFile& file, float& theta, std::array<float, 96>& s) {
  static const rec::Layout kTheta("( 10X, F8.3 )");
  static const rec::Layout kProfile("( 11X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0 )");
  std::string line;
  if (file.next(line) != 0) return BlockRead::end_of_file;
  {
    const rec::Layout::Target t[] = {&theta};
    if (kTheta.read(line, t) != 0) return BlockRead::later_line_unreadable;
  }
  for (int row = 0; row < 8; ++row) {
    if (file.next(line) != 0) return BlockRead::end_of_file;
    float* p = s.data() + 12 * row;
    const rec::Layout::Target t[] = {p,     p + 1, p + 2, p + 3, p + 4,  p + 5,
                                     p + 6, p + 7, p + 8, p + 9, p + 10, p + 11};
    if (kProfile.read(line, t) != 0) return BlockRead::later_line_unreadable;
  }
  return BlockRead::complete;
}

struct Background {
  float bl = 0, br = 0;  // first and last profile points, summed over the blocks
  int n = 0;             // primary blocks in the scan range
};

// The rest of the block of h k l that begins on line `first`; where the
// file ends inside it, the cut is kept.
BlockRead rest_of_block(rec::RecordFile& file, meas::PrimaryScan& scan, int h, int k, int l,
                        long long first, float& theta, std::array<float, 96>& s) {
  const BlockRead rest = block_rest(file, theta, s);
  if (rest == BlockRead::end_of_file) {
    const std::string hkl = std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l);
    scan.cut = meas::cut_text("the block of " + hkl, first, file.record() - first + 1, kBlockLines);
  }
  return rest;
}

ReadStatus block_form(const ReaderInput& in, meas::PrimaryScan& scan, Background& bg,
                      rec::RecordFile& file, Reading& out) {
  static const rec::Layout kKey("( 10X, 3I5 )");
  static const rec::Layout kPrimary("( 32X, F7.2, I4, F6.0, F7.0, F6.0 )");
  static const rec::Layout kOther("( 10X, 3I5, 1X, A1, 13X, I3, F6.0, F7.0, F6.0 )");
  const Radiation& rad = in.radiation;
  std::string line;
  for (;;) {
    if (file.next(line) != 0) return meas::at_end(file);
    if (line.size() < 32 || line.compare(30, 2, "**") != 0) continue;
    file.back();
    file.next(line);
    int h = 0, k = 0, l = 0;
    {
      const rec::Layout::Target t[] = {&h, &k, &l};
      if (kKey.read(line, t) != 0) continue;
    }
    file.back();
    file.next(line);
    const long long first = file.record();
    float theta = 0;
    std::array<float, 96> s{};
    if (meas::is_primary(in.deck, h, k, l)) {
      float psi = 0, b1 = 0, peak = 0, b2 = 0;
      int n = 0;
      const rec::Layout::Target t[] = {&psi, &n, &b1, &peak, &b2};
      if (kPrimary.read(line, t) != 0) continue;
      const BlockRead rest = rest_of_block(file, scan, h, k, l, first, theta, s);
      if (rest != BlockRead::complete) {
        if (!meas::go_on_after(file, rest)) return meas::at_end(file);
        continue;
      }
      if (!meas::primary_record(in.deck, scan, psi)) continue;
      if (n == 0) {
        meas::unusable_primary(scan, out.notes, h, k, l, meas::Unusable::scan_speed_0);
        continue;
      }
      float sum = 0;
      for (const float v : s) sum = sum + v;
      const float ends = 48.0f * (s[0] + s[95]) + sum;
      float ip, err, bl, br;
      if (n >= 1) {
        const float fn = static_cast<float>(n);
        ip = kCad4Speed * sum * kPerMinute / fn;
        err = kPerMinute * kCad4SpeedError * std::sqrt(ends) / fn;
        bl = kCad4Speed * s[0] / fn;
        br = kCad4Speed * s[95] / fn;
      } else {
        const float fk = static_cast<float>(-n);
        ip = rad.fa * kPerMinute * kCad4Speed * sum / fk;
        err = kCad4Speed * std::sqrt(ends) / fk * rad.fa * kPerMinute;
        bl = kCad4Speed * s[0] * rad.fa / fk;
        br = kCad4Speed * s[95] * rad.fa / fk;
      }
      meas::primary_point(in.deck, out, scan, psi, ip, err);
      bg.bl = bg.bl + bl;
      bg.br = bg.br + br;
      ++bg.n;
    } else {
      std::string flag;
      float b1 = 0, peak = 0, b2 = 0;
      int n = 0;
      const rec::Layout::Target t[] = {&h, &k, &l, &flag, &n, &b1, &peak, &b2};
      if (kOther.read(line, t) != 0) continue;
      const BlockRead rest = rest_of_block(file, scan, h, k, l, first, theta, s);
      if (rest != BlockRead::complete) {
        if (!meas::go_on_after(file, rest)) return meas::at_end(file);
        continue;
      }
      if (flag != "I") continue;
      if (n == 0) {
        meas::not_usable(out.notes, h, k, l, meas::Unusable::scan_speed_0);
        continue;
      }
      b1 = b1 * kPerMinute;
      peak = peak * kPerMinute;
      b2 = b2 * kPerMinute;
      float iw;
      if (n >= 1) {
        iw = kCad4Speed * (peak - 2.0f * (b1 + b2)) / static_cast<float>(n);
      } else {
        iw = kCad4Speed / static_cast<float>(-n) * rad.fa * (peak - 2.0f * (b1 + b2));
      }
      if (!reference(in, h, k, l, theta, iw, out)) {
        return ReadStatus::structure_factor_failed;
      }
    }
  }
}

}  // namespace

ReadStatus cad4_list(const ReaderInput& in, rec::RecordFile& file, rec::RecordFile& /*deck*/,
                     Reading& out) {
  const meas::ListForm form{.model = Instrument::cad4,
                            .polarisation = false,
                            .heading = &heading(),
                            .line = reference_line,
                            .spelling = meas::Spelling::cad4};
  return meas::read_list(in, file, form, out);
}

ReadStatus cad4_blocks(const ReaderInput& in, rec::RecordFile& file, rec::RecordFile& /*deck*/,
                       Reading& out) {
  Measured& m = out.measured;
  out.notes.push_back({NoteKind::kInformation, heading()()});
  meas::start_reader(m);

  meas::PrimaryScan scan;
  Background bg;
  const ReadStatus status = block_form(in, scan, bg, file, out);
  if (status == ReadStatus::file_failed) return status;
  if (bg.n == 0) {
    out.scan_used = false;
  } else if (status == ReadStatus::complete) {
    // The first and the last profile point, scaled to the whole scan; the
    // smaller one, so that a peak running into one end does not raise it.
    const float n = static_cast<float>(bg.n);
    const float bl = bg.bl * 96.0f * kPerMinute / n;
    const float br = bg.br * 96.0f * kPerMinute / n;
    m.bkg = std::min(bl, br);
    for (float& v : out.imeas) v = v - m.bkg;
  }
  if (status != ReadStatus::complete) return status;
  meas::end_of_scan(in, scan, meas::Spelling::cad4, m.bkg, out);
  m.immin = m.immin - m.bkg;
  m.immax = m.immax - m.bkg;
  return ReadStatus::complete;
}

}  // namespace korva
