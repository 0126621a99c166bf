#include "measured/common.hpp"

#include <cmath>
#include <optional>

#include "core/constants.hpp"
#include "core/record.hpp"
#include "crystal/structure_factor.hpp"
#include "measured/unusable.hpp"
#include "measured/unused.hpp"
#include "model/mosaic.hpp"

namespace korva::meas {

void start_reader(Measured& m) {
  m.unused.clear();
  m.cut.clear();
  m.i0sum = 0;
  m.nref = 0;
  m.bkg = 0;
  m.ipmeas = 0;
  m.ipmerr = 0;
  m.immaxerr = m.psimmax = 0;
  m.imminerr = m.psimmin = 0;
}

bool is_primary(const Deck& d, int h, int k, int l) { return h == d.hp && k == d.kp && l == d.lp; }

bool in_scan(const Deck& d, float psi) { return psi >= d.psia && psi <= d.psie; }

int grid_index(const Deck& d, int nstep, float psi) {
  const float x = (psi - d.psia) * d.zsw;
  long j = std::lround(x);
  if (j < 0) j = 0;
  if (j > nstep) j = nstep;
  return static_cast<int>(j);
}

bool primary_record(const Deck& d, PrimaryScan& scan, float psi) {
  if (scan.records == 0 || psi < scan.psi_low) scan.psi_low = psi;
  if (scan.records == 0 || psi > scan.psi_high) scan.psi_high = psi;
  ++scan.records;
  const bool inside = in_scan(d, psi);
  if (inside) ++scan.inside;
  return inside;
}

void unusable_primary(PrimaryScan& scan, Notes& notes, int h, int k, int l, Unusable why) {
  not_usable(notes, h, k, l, why);
  ++scan.unusable;
  scan.why = why;
}

std::string cut_text(const std::string& what, long long first, long long have, int parts,
                     const char* part) {
  std::string noun = part;  // "1 line", "1 of its 10 lines"
  if (have == 1 && parts == 0) noun.pop_back();
  std::string s = "the file ends inside " + what + " that begins on its line " +
                  std::to_string(first) + " (" + std::to_string(have);
  if (parts > 0) s += " of its " + std::to_string(parts);
  return s + " " + noun + (have == 1 ? " is" : " are") + " there)";
}

bool primary_point(const Deck& d, Reading& out, PrimaryScan& scan, float psi, float value,
                   float err) {
  if (!in_scan(d, psi)) return false;
  if (!out.imeas.empty()) {
    const int j = grid_index(d, static_cast<int>(out.imeas.size()) - 1, psi);
    out.imeas[static_cast<std::size_t>(j)] = value;
  }
  ++scan.stored;
  Measured& m = out.measured;
  if (value > m.immax) {
    m.immax = value;
    m.immaxerr = err;
    m.psimmax = psi;
  }
  if (value < m.immin) {
    m.immin = value;
    m.imminerr = err;
    m.psimmin = psi;
  }
  if (psi >= d.psiia && psi <= d.psiie) {
    scan.sum = scan.sum + value;
    scan.errsum = scan.errsum + err;
    ++scan.counted;
  }
  return true;
}

void end_of_scan(const ReaderInput& in, const PrimaryScan& scan, Spelling spelling,
                 float bkg_subtracted, Reading& out) {
  Measured& m = out.measured;
  if (scan.stored == 0) {
    static const rec::Layout kCad4(
        R"(( /, /, " The scan file is missing, or", /, " the indices or the psi-range input by the user", /, " do not correspond to the measured primary reflection", /, " of the scan file, please check your input" ))");
    static const rec::Layout kOther(
        R"(( /, /, " The scan file is missing,or", /, " the indices or the psi-range input by the user", /, " do not correspond to the measured primary reflection", /, " of the scan file, please check your input" ))");
    out.notes.push_back({NoteKind::kWarning, spelling == Spelling::cad4 ? kCad4() : kOther()});
    out.scan_used = false;
    m.unused = unused_text(unused_reason(scan), in.deck, in.radiation.radtype, scan);
  }
  m.cut = scan.cut;
  if (scan.counted > 0) {
    const float n = static_cast<float>(scan.counted);
    m.ipmeas = (scan.sum - n * bkg_subtracted) / n;
    m.ipmerr = scan.errsum / n;
  }
}

namespace {

// eq. (3) for the reference reflection of amplitude f at theta (degrees).
float component_extinction(const ReaderInput& in, float c, float f, float tbar, float theta) {
  return korva::component_extinction(c, f, in.primary.fscale, in.deck.rb * kCmPerMicrometre, tbar,
                                     theta, in.extinction);
}

// eq. (27): the polarisation factor of the reference reflection at
// cos^2 2theta = c22 as its instrument sees it: the diffractometer's tube
// beam behind its monochromator (ratio m), the beamline's beam of degree
// pol, or 1 for neutrons.
float reference_polarisation(Instrument inst, const Radiation& rad, float pol, float c22) {
  switch (inst) {
    case Instrument::cad4:
      return (c22 + rad.m) / (1.0f + rad.m);
    case Instrument::beamline:
      return ((1.0f + pol) + (1.0f - pol) * c22) * 0.5f;
    case Instrument::neutron:
      break;
  }
  return 1.0f;
}

// eq. (28): the extinction factor yp of the reference reflection, the
// components of eq. (3) weighted as its polarisation, and its extinction
// length le for the mean polarisation factor.
void reference_extinction(const ReaderInput& in, Instrument inst, float tbar, float c2, float c22,
                          Reference& r) {
  const Radiation& rad = in.radiation;
  const float fscale = in.primary.fscale;
  if (inst == Instrument::neutron) {
    r.yp = component_extinction(in, 1.0f, r.f, tbar, r.theta);
    r.le = 1.0f / (r.f * fscale);
    return;
  }
  const float y1 = component_extinction(in, 1.0f, r.f, tbar, r.theta);
  const float y2 = component_extinction(in, std::fabs(c2), r.f, tbar, r.theta);
  if (inst == Instrument::cad4) {
    r.yp = (rad.m * y1 + c22 * y2) / (c22 + rad.m);
  } else {
    r.yp = (0.5f * (1.0f + r.pol) * y1 + 0.5f * (1.0f - r.pol) * c22 * y2) / r.p;
  }
  r.le = 1.0f / (r.f * fscale * std::sqrt(r.p));
}

// eq. (29): the incident intensity the reference reflection implies, i0q
// per unit area, added to the run's sum unless the diffractometer's
// reflection is too weak to count (F below 2).
void incident_intensity(const ReaderInput& in, Instrument inst, Reference& r, Measured& m) {
  const float area = in.primary.cross_section;
  if (inst == Instrument::neutron) {
    r.i0q = r.iw * kRadPerDegReference / (r.q * r.yblock);
    m.i0sum = m.i0sum + r.iw / (r.q * area * r.yblock * kDegPerRad);
    ++m.nref;
    r.counted = true;
    return;
  }
  r.i0q = r.astar * r.iw / (r.q * r.yblock * kDegPerRad);
  if (inst == Instrument::cad4) {
    // Both K-alpha lines (weights 1 and 0.5) were measured together.
    r.i0q = r.i0q / 1.5f;
    if (!(r.f >= 2.0f)) return;
  }
  m.i0sum = m.i0sum + r.i0q / area;
  ++m.nref;
  r.counted = true;
}

// The structure factor of the reference reflection (the neutron one for
// the neutron model); its messages appended to notes.
std::optional<StructureFactor> reference_structure_factor(const ReaderInput& in, Instrument inst,
                                                          const Reference& r, float stl,
                                                          Notes& notes) {
  return inst == Instrument::neutron
             ? fcalc1_n(r.h, r.k, r.l, in.symmetry, in.crystal, in.sfwork, notes)
             : fcalc1(r.h, r.k, r.l, stl, in.symmetry, in.crystal, in.sfwork, notes);
}

}  // namespace

RefStatus reference_reflection(const ReaderInput& in, Instrument inst, Reference& r,
                               Reading& out) {
  const Deck& d = in.deck;
  r.counted = false;

  // L = 1 / sin(2 theta) is infinite at 0 and 90 degrees, and the tables of
  // absorption and extinction end there.
  if (!(r.theta > 0.0f && r.theta < 90.0f)) {
    not_usable(out.notes, r.h, r.k, r.l, Unusable::theta_outside);
    return RefStatus::not_usable;
  }
  const float th = r.theta * kRadPerDeg;
  const float c2 = std::cos(2.0f * th);
  const float c22 = c2 * c2;
  r.lorentz = 1.0f / std::sin(2.0f * th);
  const float lambda = in.radiation.lambda1;
  const float stl = std::sin(th) / lambda;
  r.p = reference_polarisation(inst, in.radiation, r.pol, c22);

  const std::optional<StructureFactor> sf =
      reference_structure_factor(in, inst, r, stl, out.notes);
  if (!sf) return RefStatus::sf_error;
  r.f = sf->f;
  r.phase = sf->phase;

  // An amplitude below the threshold of the primary reflection (a
  // systematically absent reflection) has an infinite extinction length.
  const float fmin = inst == Instrument::neutron ? 0.0001f : 0.001f;
  if (!(r.f > fmin)) {
    not_usable(out.notes, r.h, r.k, r.l, Unusable::structure_factor_0);
    return RefStatus::not_usable;
  }
  if (!(r.p > 0.0f)) {
    not_usable(out.notes, r.h, r.k, r.l, Unusable::polarisation_factor_0);
    return RefStatus::not_usable;
  }

  r.astar = sphere_absorption(inst == Instrument::neutron, in.primary.mur, r.theta);
  const float tbar = mean_block_path_reference(d.rb);
  reference_extinction(in, inst, tbar, c2, c22, r);
  // eq. (5), the block factor, with 2R/3 rounded as R 0.6666667.
  r.yblock =
      block_factor(d.r * 0.6666667f, d.rb * kCmPerMicrometre, d.eta * kRadPerDeg, lambda, tbar);
  // eq. (12) with the reference's own Lorentz factor and extinction length,
  // and the extinction thickness (micrometres) the listing shows.
  r.q = (lambda * kCmPerAngstrom * r.lorentz / r.le) * tbar * r.yp / r.le;
  r.t_ext = r.yblock * tbar * r.yp * 1e4f;
  incident_intensity(in, inst, r, out.measured);
  return RefStatus::ok;
}

}  // namespace korva::meas
