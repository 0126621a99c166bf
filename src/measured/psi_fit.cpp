#include "measured/psi_fit.hpp"

#include <cmath>

namespace korva {

int fit_half_width(float zsw) { return zsw > 5.0f ? static_cast<int>(std::lround(zsw)) : 10; }

int fit_psi_shift(const IntensityData& scans, float immax, float icmax, float zsw,
                  Progress* progress, double per_shift) {
  const float ratio = immax / icmax;
  const float cut = 0.8f * immax;
  const int n = fit_half_width(zsw);
  const int nstep = scans.nstep;
  float best = 1e8f;
  int nshift = 0;
  for (int m = -n; m <= n; ++m) {
    float sa = 0.0f, sb = 0.0f;
    for (int i = 0; i <= nstep; ++i) {
      if (i + m < 0 || i + m > nstep) continue;
      // Unmeasured points hold 1e20 and drop out with the highest ones.
      const float meas = scans.imeas[i];
      if (!(meas < cut)) continue;
      sa = sa + std::fabs(meas - ratio * scans.icalc[i + m]);
      sb = sb + std::fabs(meas);
    }
    advance(progress, per_shift);
    if (sb == 0.0f) continue;  // no usable measured point for this shift
    const float r = sa / sb;
    if (r < best) {
      best = r;
      nshift = m;
    }
  }
  return nshift;
}

PsiOffset psi_offset_fit(const Deck& deck, const IntensityData& scans, const Measured& measured,
                         float icmax, Progress* progress, double work) {
  PsiOffset out;
  out.icmax = icmax;
  if (deck.lmeas != 1) {
    advance(progress, work);
    return out;
  }
  if (icmax <= 0.0f) {
    out.icmax = 1.0f;  // flat or empty profile: no fit
    advance(progress, work);
    return out;
  }
  stage(progress, "psi-offset fit");
  out.nshift = fit_psi_shift(scans, measured.immax, icmax, deck.zsw, progress,
                             work / (2.0 * fit_half_width(deck.zsw) + 1.0));
  out.dpsi = static_cast<float>(out.nshift) / deck.zsw;
  // Only deviations below a tenth of a degree are reported and applied.
  if (std::fabs(out.dpsi) >= 0.1f) {
    out.nshift = 0;
    out.dpsi = 0.0f;
  }
  return out;
}

}  // namespace korva
