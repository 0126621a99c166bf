#include "model/event_intensity.hpp"

#include <algorithm>
#include <cmath>

#include "core/constants.hpp"
#include "model/mosaic.hpp"
#include "model/polarisation.hpp"

namespace korva {
namespace {

// Radius of the circle in which a sphere of wave number kk + e cuts the plane
// of the point (at height z above the sphere centre's plane), squared; 0 when
// the sphere does not reach that plane.
double ring2(float kk, float e, float z2) {
  const double ke = double(kk) + e;
  const double r2 = ke * ke - z2;
  return r2 > 0.0 ? r2 : 0.0;
}

// Azimuth offset (degrees) between the sphere centre, on its circle of radius
// a about the primary axis, and the point at distance rho from the axis, at
// which the point meets a sphere whose cut has radius sqrt(r2). An argument
// beyond +-1 (the point never meets that sphere) is clamped. A circle of
// radius 0 (the centre on the axis) gives 0 or 180 by the sign of the
// numerator.
float azimuth_offset(float a, float rho, double r2) {
  const double num = double(a) * a + double(rho) * rho - r2;
  const double den = 2.0 * a * rho;
  double c;
  if (den == 0.0) {
    c = num < 0.0 ? -1.0 : 1.0;
  } else {
    c = num / den;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
  }
  return std::acos(static_cast<float>(c)) * kDegPerRad;
}

// Distance from the point to the sphere centre at azimuth offset phi
// (degrees).
double centre_distance(const Secondary& s, float kcos, float phi) {
  const float c = std::cos(phi * kRadPerDeg);
  const double d2 =
      double(s.z2) + double(kcos) * kcos + double(s.rho) * s.rho - 2.0 * s.rho * kcos * double(c);
  return std::sqrt(d2 > 0.0 ? d2 : 0.0);
}

// eq. (15): the polarisation factors of the paths, for incident
// polarisation normal to (S) and in (T) the primary scattering plane, mixed
// by the beam polarisation P; all 1 for neutrons.
void polarisation_factors(const Secondary& s, const PassGeometry& g, const Radiation& rad,
                          EventIntensity& ev) {
  const RadiationKind radtype = rad.radtype;
  const float p = rad.p;
  if (is_neutron(radtype)) {
    ev.pp = ev.ps = ev.ppc = ev.p12 = ev.pint = 1.0f;
    return;
  }
  float polps, polss, polcss, polcps, polis;
  float polpt, polst, polcst, polcpt, polit;
  polfa(g.thetap, s.thetas, s.thetac, 0.0f, 0.0f, 1.0f, polps, polss, polcss, polcps, polis);
  polfa(g.thetap, s.thetas, s.thetac, 0.0f, 1.0f, 0.0f, polpt, polst, polcst, polcpt, polit);
  ev.pp = ((1.0f + p) * polps + (1.0f - p) * polpt) * 0.5f;
  ev.ps = ((1.0f + p) * polss + (1.0f - p) * polst) * 0.5f;
  ev.ppc = ((1.0f + p) * polps * polcss + (1.0f - p) * polpt * polcst) * 0.5f;
  ev.p12 = ((1.0f + p) * polss * polcps + (1.0f - p) * polst * polcpt) * 0.5f;
  ev.pint = has_doublet(radtype) ? 0.5f : (polarised_in_plane(radtype) ? polis : polit);
}

// eqs. (16)-(17): the width of the secondary reciprocal-lattice point, and the
// psi window, the azimuth offsets at which the widened point enters and
// leaves the shell between the spheres of kminus and kplus. Blocks of no
// size (which the deck refuses) give the point no width; every thickness is
// then 0 and so is the intensity.
void psi_window(const Secondary& s, const PassGeometry& g, const PassPrimary& pp, float ks,
                float kc, float mu, EventIntensity& ev) {
  const float tbara = pp.tbara;
  if (tbara > 0.0f) {
    const float mus = (std::max(ks, kc) + mu) * kCmPerAngstrom;
    const float t = mus * tbara;
    ev.epss = 0.5f * std::sqrt(1.0f + t * t) / tbara;
  }
  const float half = g.q * 0.5f;
  if (s.z2 <= half * half) {
    ev.philo = std::min(azimuth_offset(g.aminus, s.rho, ring2(g.kminus, -ev.epss, s.z2)),
                        azimuth_offset(g.aplus, s.rho, ring2(g.kplus, -ev.epss, s.z2)));
    ev.phihi = std::max(azimuth_offset(g.aminus, s.rho, ring2(g.kminus, ev.epss, s.z2)),
                        azimuth_offset(g.aplus, s.rho, ring2(g.kplus, ev.epss, s.z2)));
  } else {
    ev.philo = azimuth_offset(g.aminus, s.rho, ring2(g.kminus, -ev.epss, s.z2));
    ev.phihi = azimuth_offset(g.aplus, s.rho, ring2(g.kplus, ev.epss, s.z2));
  }
}

// eqs. (18)-(19): the widths, wlo on the side facing the other solution and
// whi on the far side, and the Lorentz factor of the event from the change
// dr of the centre distance across the window. A point whose centre
// distance does not change across the window never crosses the shell:
// Le = 0, no intensity.
void widths_and_lorentz(const Secondary& s, const PassGeometry& g, float psin, EventIntensity& ev) {
  const float beta = s.beta_deg;
  double dr;
  if (ev.philo == 0.0f) {
    ev.wlo = 0.0f;
    ev.whi = (ev.phihi - beta) + psin;
    ev.fwhm = 2.0f * (ev.phihi + psin);
    dr = 2.0 * std::fabs(centre_distance(s, g.kcos, ev.phihi) - centre_distance(s, g.kcos, 0.0f));
    if (beta == 0.0f) dr = dr * 0.5;
  } else {
    ev.wlo = psin + (beta - ev.philo);
    ev.whi = psin + (ev.phihi - beta);
    ev.fwhm = ev.wlo + ev.whi;
    dr = std::fabs(centre_distance(s, g.kcos, beta - ev.wlo) -
                   centre_distance(s, g.kcos, beta + ev.whi));
  }
  const float drf = static_cast<float>(dr);
  ev.le = drf > 0.0f ? g.k * ev.fwhm * kRadPerDeg / drf : 0.0f;
}

// eqs. (21)-(22): the reflectivity factors Q = lambda L / Lambda^2 of the
// secondary (with Le), of the coupling reflection into the primary direction
// (with Lp) and of the coupling reflection (with Le), and the effective
// thicknesses: tc on the coupling side, ts of the secondary together with
// the primary, and x, the primary side's thickness.
float reflectivities_and_thicknesses(const PassGeometry& g, const PassPrimary& pp,
                                     const Primary& prim, bool fs_on, bool fc_on,
                                     EventIntensity& ev) {
  const float tbar = pp.tbar;
  const float lcm = g.lambda * kCmPerAngstrom;
  ev.qs = fs_on ? lcm * ev.le / (ev.lambdas * ev.lambdas) : 0.0f;
  if (fc_on) {
    const float l2 = ev.lambdac * ev.lambdac;
    ev.qpc = lcm * pp.lp / l2;
    ev.qc = lcm * ev.le / l2;
    const float t = tbar / ev.lambdac;
    ev.tc = 0.9f * tbar / std::sqrt(1.0f + t * t);
  }
  const bool fp_on = prim.fprim > 0.001f && pp.lambda0 > 0.0f;
  float x = 0.0f;
  if (fp_on && fs_on) {
    const float l0 = pp.lambda0, ls = ev.lambdas;
    const float xx = tbar * std::sqrt(l0 * l0 + ls * ls) / (l0 * ls);
    ev.ts = 0.9f * tbar / std::sqrt(1.0f + xx * xx);
    x = ev.ts;
  } else if (fp_on) {
    x = pp.teff;
  } else if (fs_on) {
    const float t = tbar / ev.lambdas;
    ev.ts = 0.9f * tbar / std::sqrt(1.0f + t * t);
  }
  return x;
}

// eqs. (23)-(25): the raw gain Ikr (incident beam, secondary, coupling
// reflection, primary direction) and loss Iar (the secondary and the
// coupling reflection drawing on the primary), the same times Y^2, and the
// peak estimate, the larger of Ikorva/FWHM and Iaufhe/FWHM. An event without
// width has no peak: E = 0, it is neither listed nor profiled.
void intensities(const PassPrimary& pp, float x, EventIntensity& ev) {
  const float tcs = std::min(ev.tc, ev.ts);
  const float tcx = std::min(ev.tc, x);
  const float txs = std::min(x, ev.ts);
  ev.ikr = pp.i0eff / ev.abs * ev.qpc * ev.p12 * ev.qs * (tcs * tcs);
  ev.iar = pp.i0eff * pp.qp *
           ((txs * txs) * ev.qs * ev.pp * ev.ps / pp.ap + (tcx * tcx) * ev.qc * ev.ppc / ev.apc);
  const float y2 = pp.y * pp.y;
  ev.ikorva = y2 * ev.ikr;
  ev.iaufhe = y2 * ev.iar;
  if (ev.fwhm > 0.0f) ev.e = (ev.iar > ev.ikr ? ev.iaufhe : ev.ikorva) / ev.fwhm;
}

}  // namespace

EventIntensity event_intensity(const Secondary& s, const PassGeometry& g, const PassPrimary& pp,
                               const Deck& /*deck*/, const Radiation& rad, const Primary& prim) {
  EventIntensity ev;
  polarisation_factors(s, g, rad, ev);

  // eq. (2): the extinction lengths (cm); a reflection at or below 0.001 (or
  // an amplitude scale of 0) has none.
  const float ks = prim.fscale * s.fs;
  const float kc = prim.fscale * s.fc;
  const bool fs_on = s.fs > 0.001f && ks > 0.0f;
  const bool fc_on = s.fc > 0.001f && kc > 0.0f;
  ev.lambdas = fs_on ? 1.0f / ks : 0.0f;
  ev.lambdac = fc_on ? 1.0f / kc : 0.0f;

  psi_window(s, g, pp, ks, kc, prim.mu, ev);
  widths_and_lorentz(s, g, pp.psin, ev);

  // eq. (20): the absorption of the secondary and coupling paths (eq. 6).
  const bool neutrons = is_neutron(rad.radtype);
  ev.as = sphere_absorption(neutrons, prim.mur, s.thetas * kDegPerRad);
  ev.ac = sphere_absorption(neutrons, prim.mur, s.thetac * kDegPerRad);
  ev.abs = std::sqrt(ev.ac * ev.as);
  ev.apc = std::sqrt(ev.ac * pp.ap);

  const float x = reflectivities_and_thicknesses(g, pp, prim, fs_on, fc_on, ev);
  intensities(pp, x, ev);

  // The triplet phase and the primary intensity per unit Y.
  ev.phit = s.phis + s.phic - prim.phase;
  ev.ipy = pp.ipcalc / pp.y;
  return ev;
}

}  // namespace korva
