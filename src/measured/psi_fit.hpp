// The psi offset between the calculated and the measured scan of the
// primary: the shift of the grid that best matches the measured scan to the
// calculated one scaled to the same maximum.
#pragma once

#include "core/progress.hpp"
#include "core/state.hpp"

namespace korva {

// The psi shift, in grid steps, that best fits the measured scan to the
// calculated one scaled by immax / icmax, over shifts -N..+N with N the
// nearest whole number of zsw when zsw > 5, otherwise 10. Shifts without
// a usable measured point are skipped; ties keep the more negative shift;
// 0 when no shift is usable. Each shift tried advances the progress by
// per_shift.
int fit_psi_shift(const IntensityData& scans, float immax, float icmax, float zsw,
                  Progress* progress = nullptr, double per_shift = 0);

// The search half-width N of the psi-offset fit.
int fit_half_width(float zsw);

// The psi offset of a run: the shift in grid steps and in degrees, and the
// maximum of the calculated profile the measured scan is drawn against.
struct PsiOffset {
  int nshift = 0;    // output.nshift
  float dpsi = 0;    // output.dpsi
  float icmax = 0;  // simulation.icmax as the fit leaves it
};

// With a measured scan (deck lmeas = 1): the shift fitted to the scans with
// the measured maximum, kept only below a tenth of a degree. A flat or
// empty calculated profile (icmax <= 0) is not fitted; its icmax is taken
// as 1, the scale the diagram then draws it at. Without a measured scan no
// shift and icmax as it is. The fit's work of the estimate (work)
// advances the progress.
PsiOffset psi_offset_fit(const Deck& deck, const IntensityData& scans, const Measured& measured,
                         float icmax, Progress* progress, double work);

}  // namespace korva
