#include "model/primary_intensity.hpp"

#include <cmath>

#include "core/constants.hpp"
#include "model/mosaic.hpp"

namespace korva {
namespace {

float clamp1(double x) {
  if (x > 1.0) return 1.0f;
  if (x < -1.0) return -1.0f;
  return static_cast<float>(x);
}

// Distance from the Ewald-sphere centre (at k from the origin) to the primary
// point when the angle between them at the origin is phi.
double centre_distance(float k, float q, float phi) {
  const double r2 = double(k) * k + double(q) * q - 2.0 * k * q * double(std::cos(phi));
  return std::sqrt(r2 > 0.0 ? r2 : 0.0);
}

// eq. (7): the absorption correction, the kinematic polarisation factor
// (1 + cos^2 2theta) / 2 of the unpolarised and the P = -1 beam (1 for
// P = +1 and neutrons) and the incident-intensity factor of the pass.
void absorption_and_polarisation(const PassGeometry& g, const Radiation& rad, const Primary& prim,
                                 float thdeg, float c22, PassPrimary& r) {
  const RadiationKind radtype = rad.radtype;
  r.ap = sphere_absorption(is_neutron(radtype), prim.mur, thdeg);
  r.ppol = !is_neutron(radtype) && !polarised_in_plane(radtype) ? (1.0f + c22) * 0.5f : 1.0f;
  r.i0eff = prim.cross_section * kSquareDegPerSteradian * g.wpass * rad.i0;
}

// eq. (8): the half-width of the primary reciprocal-lattice point of a block,
// from the inverse extinction length kp and the absorption along tbar.
float point_width(float kp, float mu, const PassPrimary& r) {
  const float t = (kp + mu) * r.tbar;
  return 0.5f * std::sqrt(1.0f + t * t) / r.tbara;
}

// eq. (9): the angular window, the angles between the reversed incident
// direction and Qp at which the point touches a sphere of radius kplus + epsp
// or kminus - epsp, widened by half the mosaic spread and parallel
// divergence. An argument beyond +-1 (a point wider than the sphere allows)
// is clamped.
void angular_window(const PassGeometry& g, const Deck& deck, PassPrimary& r) {
  const float hpar = (deck.eta + deck.div_par) * kRadPerHalfDeg;
  const double q = g.q;
  {
    const double kk = g.kplus, ke = double(g.kplus) + r.epsp;
    r.phiplus = std::acos(clamp1((kk * kk + q * q - ke * ke) / (2.0 * kk * q))) + hpar;
  }
  {
    const double kk = g.kminus, ke = double(g.kminus) - r.epsp;
    r.phiminus = std::acos(clamp1((kk * kk + q * q - ke * ke) / (2.0 * kk * q))) - hpar;
  }
}

// eq. (10): the Lorentz factor, the angle swept per unit change of the centre
// distance. A window of no width takes the limit 1/sin(2 thetap) (its
// magnitude: at 2 thetap = 180 single precision leaves the sine a tiny
// negative number).
float lorentz_factor(const PassGeometry& g, const PassPrimary& r) {
  const double rplus = centre_distance(g.k, g.q, r.phiplus);
  const double rminus = centre_distance(g.k, g.q, r.phiminus);
  if (rplus != rminus)
    return static_cast<float>(g.k * double(r.phiplus - r.phiminus) / (rplus - rminus));
  const float s2 = std::fabs(std::sin(2.0f * g.thetap));
  return s2 > 0.0f ? 1.0f / s2 : 0.0f;
}

// eq. (11): the effective thickness teff = tbar s, s the mean of the
// components' extinction factors (eq. 3) weighted by the polarisation of the
// beam: two components for X-rays (normal to and in the scattering plane,
// polarisation factors 1 and |cos 2thetap|), one for neutrons. A component
// with Cp = 0 (2 thetap = 90) has weight 0 and is skipped.
float effective_thickness(float fp, const Deck& deck, const Radiation& rad, const Primary& prim,
                          const ExtinctionTable& ext, float thdeg, float c2, float c22,
                          const PassPrimary& r) {
  const RadiationKind radtype = rad.radtype;
  const int ncomp = !is_neutron(radtype) ? 2 : 1;
  float s = 0.0f;
  for (int ic = 0; ic < ncomp; ++ic) {
    float cp, w;
    if (ic == 0) {
      cp = 1.0f;
      w = has_doublet(radtype) ? rad.m : (1.0f + rad.p) / 2.0f;
    } else {
      cp = std::fabs(c2);
      w = has_doublet(radtype) ? c22 : (1.0f - rad.p) / 2.0f * c22;
    }
    if (cp == 0.0f) continue;
    const float y =
        component_extinction(cp, fp, prim.fscale, deck.rb * kCmPerMicrometre, r.tbar, thdeg, ext);
    s = s + w * y;
  }
  if (has_doublet(radtype)) {
    s = s / (c22 + rad.m);
  } else {
    const float wsum = (1.0f + rad.p) + (1.0f - rad.p) * c22;
    // P = -1 at 2 thetap = 90: both weights vanish, and the only component
    // left in the limit has an infinite extinction length, i.e. no primary
    // extinction.
    s = wsum > 0.0f ? 2.0f * s / wsum : 1.0f;
  }
  return r.tbar * s;
}

// eq. (14): the psi half-width from mosaic spread and vertical divergence. A
// cone wider than the primary's distance from the rotation axis allows (and
// the backscattering case, cos thetap = 0) gives the full 90 degrees.
float psi_half_width(const PassGeometry& g, const Deck& deck) {
  const float sn = std::sin((deck.eta + deck.div_norm) * kRadPerHalfDeg);
  const float ct = std::cos(g.thetap);
  float arg = 0.0f;
  if (sn != 0.0f) arg = ct > 0.0f ? clamp1(double(sn) / ct) : (sn > 0.0f ? 1.0f : -1.0f);
  return std::asin(arg) * kDegPerRad;
}

}  // namespace

PassPrimary primary_intensity(const PassGeometry& g, const Deck& deck, const Radiation& rad,
                              const Primary& prim, const ExtinctionTable& ext) {
  PassPrimary r;
  const float thdeg = g.thetap * kDegPerRad;
  const float fp = prim.fprim;
  const float kp = fp * prim.fscale;  // inverse extinction length of the primary (cm^-1), eq. (2)
  r.tbar = deck.tbar;
  r.tbara = r.tbar * 1e8f;
  // Blocks of no size (the deck refuses rb = 0) reflect nothing: epsp = 0,
  // Y = 1, no thickness and no intensity.
  const bool blocks = r.tbar > 0.0f;
  const float c2 = std::cos(2.0f * g.thetap);
  const float c22 = c2 * c2;

  absorption_and_polarisation(g, rad, prim, thdeg, c22, r);
  if (blocks) r.epsp = point_width(kp, prim.mu, r);
  angular_window(g, deck, r);
  r.lp = lorentz_factor(g, r);
  r.y = blocks ? block_factor(2.0f * deck.r / 3.0f, deck.rb * kCmPerMicrometre,
                              deck.eta * kRadPerDeg, g.lambda, r.tbar)
               : 1.0f;

  // Primary extinction, eq. (12) the kinematic reflectivity Qp = lambda Lp /
  // Lambda0^2, and eq. (13) the integrated intensity.
  const float fmin = !is_neutron(rad.radtype) ? 0.001f : 0.0001f;
  if (fp > fmin && kp > 0.0f) {
    r.lambda0 = 1.0f / kp;
    if (blocks) {
      r.teff = effective_thickness(fp, deck, rad, prim, ext, thdeg, c2, c22, r);
      r.qp = g.lambda * kCmPerAngstrom * r.lp / (r.lambda0 * r.lambda0);
      r.ipcalc = r.i0eff / (r.ap * kDegPerRad) * r.ppol * r.qp * r.y * r.teff;
    }
  }
  r.psin = psi_half_width(g, deck);
  return r;
}

}  // namespace korva
