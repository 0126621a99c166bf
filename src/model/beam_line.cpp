#include "model/beam_line.hpp"

#include <cmath>

#include "core/constants.hpp"

namespace korva {

bool monochromator_at(Radiation& rad, float lambda) {
  const float q = rad.mono_q, a = rad.mono_a;
  rad.theta_m = std::asin(q * lambda * 0.5f);
  rad.bw_m = ((2.0f / a) / (a * a)) * 1000.0f * rad.mono_f * lambda * kElectronRadiusFm /
             (q * q * lambda * 1e8f);
  return std::isfinite(rad.theta_m) && std::isfinite(rad.bw_m) && rad.theta_m > 0;
}

float monochromator_band(const Radiation& rad, float div_par) {
  const float w = div_par * kRadPerDeg / std::tan(rad.theta_m);
  return std::sqrt(w * w + rad.bw_m * rad.bw_m);
}

bool radiation_at(const Radiation& deck_rad, float div_par, float lambda, Radiation& out) {
  out = deck_rad;
  out.lambda1 = lambda;
  out.lambda2 = out.dlam2 = out.w2 = 0;
  if (is_synchrotron(out.radtype)) {
    if (!monochromator_at(out, lambda)) return false;
    out.dlam1 = monochromator_band(out, div_par);
  }
  out.lambda = out.lambda1;
  out.dlam = out.dlam1;
  return true;
}

}  // namespace korva
