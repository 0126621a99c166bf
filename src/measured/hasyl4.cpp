// The measured-data files of a synchrotron four-circle beamline: the list
// form (list_form.hpp, seven values a record, the last the polarisation P)
// or the beamline's own records. There every measured reflection is a block
//   line 1    h, k, l (3I4, the key of the block), the integrated intensity
//             and its error (2F9.2), the filter code (I3), the polarisation P
//             of the beam and 2 theta (F8.3 each), three more angles, a number
//   line 2    columns 21-23 the number of points, 29-34 the counting time per
//             point, 35-41 psi, 50-57 the background scale v
//   line 3    three values
//   then      the detector counts, the monitor counts and a third array,
//             each ten per line (10F8.0)
// The reference reflections are named on extra lines of the input deck, after
// its last line: one h, k, l per line, ended by h = 999 or after 100 lines,
// then f1, f2, f3, tau1, tau2, tau3, norm, v (filter factors, dead times in
// the unit of the counting time, the monitor normalisation and the
// background scale). Without these values the file's own "Filter factors"
// block supplies them, its dead times given in microseconds. The reference
// reflections of both forms go through the model of a polarised beam.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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
using meas::ReaderInput;
using meas::Reading;
using meas::ReadStatus;
using meas::Reference;
using meas::RefStatus;
using meas::Unusable;

constexpr int kMaxReferences = 100;

// Filter factors, dead times, normalisation and background scale.
struct Beamline {
  float f1 = 0, f2 = 0, f3 = 0;
  float tau1 = 0, tau2 = 0, tau3 = 0;
  float norm = 0;
  float v = 0;
  float ff = 1;  // attenuation factor of the last valid filter code
};

std::string key_of(int h, int k, int l) {
  static const rec::Layout k3("( 3I4 )");
  std::string key = k3(h, k, l);
  key.pop_back();  // the record end
  return key;
}

// A key (3I4) as its indices stand, one blank apart: "2 2 2".
std::string trimmed_key(const std::string& key) {
  std::string s;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] != ' ') {
      s += key[i];
    } else if (!s.empty() && s.back() != ' ') {
      s += ' ';
    }
  }
  if (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The first n characters of a record, padded with blanks.
std::string head(const std::string& line, std::size_t n) {
  std::string s = line.substr(0, std::min(n, line.size()));
  s.resize(n, ' ');
  return s;
}

// Attenuation factor of filter code k: bit 1 filter 1, bit 2 filter 2, bit 4
// filter 3. Another code leaves the factor as it was.
void filter_factor(Beamline& b, int code) {
  if (code < 0 || code > 7) return;
  b.ff = 1.0f;
  if (code & 1) b.ff = b.ff * b.f1;
  if (code & 2) b.ff = b.ff * b.f2;
  if (code & 4) b.ff = b.ff * b.f3;
}

// The reference list and the value line on the deck. Duplicate keys are
// kept once.
void extra_deck_lines(rec::RecordFile& deck, Beamline& b, std::vector<std::string>& keys) {
  for (int n = 0; n < kMaxReferences; ++n) {
    int h = 0, k = 0, l = 0;
    rec::FreeRead line(deck);
    if (line.get(&h) != 0) return;  // end of the deck (or unreadable): no value line
    if (h == 999) break;
    if (line.get(&k) != 0 || line.get(&l) != 0) return;
    const std::string key = key_of(h, k, l);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  // The list ended with 999 or after the last entry allowed.
  float v[8] = {};
  const rec::FreeTarget t[] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]};
  if (rec::read_free(deck, t) != 0) return;
  b.f1 = v[0];
  b.f2 = v[1];
  b.f3 = v[2];
  b.tau1 = v[3];
  b.tau2 = v[4];
  b.tau3 = v[5];
  b.norm = v[6];
  b.v = v[7];
}

// n values of a block, ten per line.
BlockRead read_array(rec::RecordFile& file, int n, std::vector<float>& a) {
  static const rec::Layout k10("( 10F8.0 )");
  a.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
  std::string line;
  for (int i = 0; i < n; i += 10) {
    if (file.next(line) != 0) return BlockRead::end_of_file;
    const int m = std::min(10, n - i);
    std::vector<rec::Layout::Target> t;
    for (int j = 0; j < m; ++j) t.emplace_back(&a[static_cast<std::size_t>(i + j)]);
    if (k10.read(line, t) != 0) return BlockRead::later_line_unreadable;
  }
  return BlockRead::complete;
}

// One block of a measured reflection.
struct Block {
  int h = 0, k = 0, l = 0;
  float intensity = 0, error = 0;
  int code = 0;
  float pol = 0, two_theta = 0;
  int npts = 0;
  float ts = 0, psi = 0, v = 0;
  std::vector<float> a, b, c;
};

// Reads a block starting at the current record; the primary's line 2 has psi
// with three decimals, a reference's with two.
BlockRead read_block(rec::RecordFile& file, bool primary, Block& blk) {
  static const rec::Layout kLine1("( 3I4, 2F9.2, I3, 5F8.3, I7 )");
  static const rec::Layout kPrimary2("( 20X, I3, F5.1, F6.2, F7.3, 4F8.3, I7 )");
  static const rec::Layout kReference2("( 20X, I3, F5.1, F6.2, F7.2, 4F8.3, I7 )");
  static const rec::Layout kLine3("( 3F8.1 )");
  std::string line;
  if (file.next(line) != 0) return BlockRead::end_of_file;
  float a1 = 0, a2 = 0, a3 = 0, unused = 0;
  int iunused = 0;
  {
    const rec::Layout::Target t[] = {&blk.h,     &blk.k,    &blk.l,   &blk.intensity,
                                     &blk.error, &blk.code, &blk.pol, &blk.two_theta,
                                     &a1,        &a2,       &a3,      &iunused};
    if (kLine1.read(line, t) != 0) return BlockRead::first_line_unreadable;
  }
  if (file.next(line) != 0) return BlockRead::end_of_file;
  {
    float u1 = 0, u2 = 0, u3 = 0;
    const rec::Layout::Target t[] = {&blk.npts, &unused, &blk.ts, &blk.psi, &u1,
                                     &blk.v,    &u2,     &u3,     &iunused};
    if ((primary ? kPrimary2 : kReference2).read(line, t) != 0) {
      return BlockRead::later_line_unreadable;
    }
  }
  if (file.next(line) != 0) return BlockRead::end_of_file;
  {
    const rec::Layout::Target t[] = {&a1, &a2, &a3};
    if (kLine3.read(line, t) != 0) return BlockRead::later_line_unreadable;
  }
  for (std::vector<float>* arr : {&blk.a, &blk.b, &blk.c}) {
    const BlockRead r = read_array(file, blk.npts, *arr);
    if (r != BlockRead::complete) return r;
  }
  return BlockRead::complete;
}

// The "Filter factors" block of the file: f1..f3, the dead times in
// microseconds, a line not used, the normalisation.
BlockRead read_filter_block(rec::RecordFile& file, Beamline& b) {
  static const rec::Layout k3("( 24X, 3F8.3 )");
  static const rec::Layout kNorm("( 24X, F8.0 )");
  std::string line;
  float f[3] = {}, tau[3] = {}, norm = 0;
  if (file.next(line) != 0) return BlockRead::end_of_file;
  {
    const rec::Layout::Target t[] = {&f[0], &f[1], &f[2]};
    if (k3.read(line, t) != 0) return BlockRead::first_line_unreadable;
  }
  if (file.next(line) != 0) return BlockRead::end_of_file;
  {
    const rec::Layout::Target t[] = {&tau[0], &tau[1], &tau[2]};
    if (k3.read(line, t) != 0) return BlockRead::later_line_unreadable;
  }
  if (file.next(line) != 0) return BlockRead::end_of_file;
  if (file.next(line) != 0) return BlockRead::end_of_file;
  {
    const rec::Layout::Target t[] = {&norm};
    if (kNorm.read(line, t) != 0) return BlockRead::later_line_unreadable;
  }
  b.f1 = f[0];
  b.f2 = f[1];
  b.f3 = f[2];
  b.tau1 = tau[0] * 1e-6f;
  b.tau2 = tau[1] * 1e-6f;
  b.tau3 = tau[2] * 1e-6f;
  b.norm = norm;
  return BlockRead::complete;
}

struct Background {
  float bl = 0, br = 0;  // first and last corrected profile points, summed
  int n = 0;             // primary blocks in the scan range
  int npts = 0;          // points of the last of them
  float v = 0;           // background scale of the last block read
};

// Dead-time and attenuation corrected detector rate per monitor rate of a
// primary block. Returns the reason when a correction would divide by 0.
std::optional<Unusable> corrected_profile(const Beamline& b, Block& blk) {
  if (blk.npts < 1) return Unusable::no_profile_points;
  if (blk.ts == 0.0f) return Unusable::counting_time_0;
  const float g = b.norm * b.ff;
  const float t = 1.0f / blk.ts;
  for (int i = 0; i < blk.npts; ++i) {
    const auto u = static_cast<std::size_t>(i);
    const float da = 1.0f - b.tau1 * t * blk.a[u];
    const float db = 1.0f - b.tau2 * t * blk.b[u];
    if (da == 0.0f || db == 0.0f) return Unusable::dead_time_divides_0;
    blk.a[u] = t * g * blk.a[u] / da;
    blk.b[u] = t * blk.b[u] / db;
    if (blk.b[u] == 0.0f) return Unusable::monitor_rate_0;
    blk.a[u] = blk.a[u] / blk.b[u];
  }
  return std::nullopt;
}

// The listing line of a usable reference reflection of the list form.
std::string list_line(const Reference& r) {
  static const rec::Layout k(
      R"(( " ", 3I3, F8.3, 2X, F10.0, F10.2, 2F7.3, F7.2, F8.2, F7.3, F7.2, E10.2 ))");
  return k(r.h, r.k, r.l, r.theta, r.iw, r.f, 1.0f / r.astar, r.lorentz, r.p, r.le * 1e4f, r.yp,
           r.t_ext, r.i0q);
}

// A reference reflection of a block through the beamline model and its
// listing line; false when the structure factor failed.
bool reference(const ReaderInput& in, int h, int k, int l, float theta, float iw, float pol,
               Reading& out) {
  static const rec::Layout kLine(
      R"(( " ", 3I3, F8.3, 2X, F10.0, F10.2, 2F7.3, F7.2, F8.1, F8.3, F8.2, E10.2 ))");
  Reference r{.h = h, .k = k, .l = l, .theta = theta, .iw = iw, .pol = pol};
  const RefStatus status = meas::reference_reflection(in, Instrument::beamline, r, out);
  if (status == RefStatus::sf_error) return false;
  if (status == RefStatus::ok) {
    out.notes.push_back({NoteKind::kInformation,
                         kLine(h, k, l, theta, iw, r.f, 1.0f / r.astar, r.lorentz, r.p,
                               r.le * 1e4f, r.yp, r.t_ext, r.i0q)});
  }
  return true;
}

ReadStatus block_form(const ReaderInput& in, meas::PrimaryScan& scan, Background& bg,
                      rec::RecordFile& file, rec::RecordFile& deck, Reading& out) {
  static const rec::Layout kHeading(
      R"(( /, "   h  k  l", 3X, "theta", 5X, "I*omega", 5X, "   fc", 3X, "  A*", 3X, "   L", 4X, "  p", 1X, "ext-len", 2X, "y-prim", "   t-ext", 6X, "I0*q", / ))");
  out.notes.push_back({NoteKind::kInformation, kHeading()});
  const Deck& d = in.deck;
  const std::string primary_key = key_of(d.hp, d.kp, d.lp);
  Beamline b;
  std::vector<std::string> keys;
  extra_deck_lines(deck, b, keys);

  std::string line;
  for (;;) {
    if (file.next(line) != 0) return meas::at_end(file);
    const std::string start = head(line, 32);
    const long long first = file.record();
    BlockRead status = BlockRead::complete;
    std::string block;  // the block begun here, for a file that ends inside it
    if (b.norm == 0.0f && start.compare(0, 14, "Filter factors") == 0) {
      file.back();
      block = "the \"Filter factors\" block";
      status = read_filter_block(file, b);
    } else if (start.compare(0, 12, primary_key) == 0) {
      file.back();
      block = "the block of " + trimmed_key(primary_key);
      Block blk;
      status = read_block(file, true, blk);
      if (status == BlockRead::complete) {
        b.v = blk.v;
        if (meas::primary_record(d, scan, blk.psi)) {
          filter_factor(b, blk.code);
          if (const std::optional<Unusable> why = corrected_profile(b, blk)) {
            meas::unusable_primary(scan, out.notes, blk.h, blk.k, blk.l, *why);
          } else {
            bg.bl = bg.bl + blk.a.front();
            bg.br = bg.br + blk.a.back();
            ++bg.n;
            bg.npts = blk.npts;
            meas::primary_point(d, out, scan, blk.psi, blk.intensity, blk.error);
          }
        }
      }
    } else if (std::find(keys.begin(), keys.end(), start.substr(0, 12)) != keys.end()) {
      file.back();
      block = "the block of " + trimmed_key(start.substr(0, 12));
      Block blk;
      status = read_block(file, false, blk);
      if (status == BlockRead::complete) {
        b.v = blk.v;
        const float two_theta = blk.two_theta < 0.0f ? -blk.two_theta : blk.two_theta;
        if (!reference(in, blk.h, blk.k, blk.l, two_theta / 2.0f, blk.intensity, blk.pol,
                       out)) {
          bg.v = b.v;
          return ReadStatus::structure_factor_failed;
        }
      }
    }
    bg.v = b.v;
    if (status == BlockRead::end_of_file && !block.empty()) {
      scan.cut = meas::cut_text(block, first, file.record() - first + 1, 0);
    }
    if (!meas::go_on_after(file, status)) return meas::at_end(file);
  }
}

}  // namespace

ReadStatus hasyl4_list(const ReaderInput& in, rec::RecordFile& file, rec::RecordFile& /*deck*/,
                       Reading& out) {
  static const rec::Layout kHeading(
      R"(( /, "   h  k  l", 3X, "theta", 5X, "I*omega", 5X, "   fc", 3X, "  A*", 3X, "   L", 4X, "  p", 1X, "ext-len", 1X, "y-prim", 2X, "t-ext", 6X, "I0*q", / ))");
  const meas::ListForm form{.model = Instrument::beamline,
                            .polarisation = true,
                            .heading = &kHeading,
                            .line = list_line,
                            .spelling = meas::Spelling::other};
  return meas::read_list(in, file, form, out);
}

ReadStatus hasyl4_blocks(const ReaderInput& in, rec::RecordFile& file, rec::RecordFile& deck,
                         Reading& out) {
  Measured& m = out.measured;
  meas::start_reader(m);

  meas::PrimaryScan scan;
  Background bg;
  const ReadStatus status = block_form(in, scan, bg, file, deck, out);
  if (status != ReadStatus::complete) return status;
  if (scan.stored == 0) {
    out.scan_used = false;
  } else {
    // The smaller end of the mean corrected profile, scaled to the whole
    // scan; reported only.
    const float n = static_cast<float>(bg.n);
    const float np = static_cast<float>(bg.npts);
    m.bkg = std::min(bg.br * np / n, bg.bl * np / n) * bg.v;
    if (m.bkg < 0.0f) m.bkg = 0.0f;
  }
  meas::end_of_scan(in, scan, meas::Spelling::other, 0.0f, out);
  return ReadStatus::complete;
}

}  // namespace korva
