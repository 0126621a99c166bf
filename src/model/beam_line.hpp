// The spectral line of a beam at a given wavelength. A synchrotron beam
// behind a cubic monochromator crystal takes its band from the crystal: its
// Bragg angle theta_m for the wavelength, its intrinsic relative width (the
// kinematic Darwin width of the reflection, Zachariasen 1945, eq. 3.165, as
// a wavelength spread) and the parallel divergence seen through it,
// dlambda / lambda = sqrt((div_par cot theta_m)^2 + bw_m^2). A tube's or a
// free pair's line, and a neutron line, keep their relative width.
#pragma once

#include "core/state.hpp"

namespace korva {

// theta_m and bw_m of the monochromator (rad.mono_q, mono_a, mono_f) at
// lambda. False when the monochromator cannot reflect it.
bool monochromator_at(Radiation& rad, float lambda);

// dlambda / lambda of a synchrotron line behind the monochromator at its
// theta_m and bw_m, for the parallel divergence div_par (degrees).
float monochromator_band(const Radiation& rad, float div_par);

// The radiation of the deck moved to the single line lambda (the planning
// maps): lambda1 = lambda with its relative width and weight, no second
// line; a synchrotron's monochromator turned to lambda. False when the
// monochromator cannot reflect lambda.
bool radiation_at(const Radiation& deck_rad, float div_par, float lambda, Radiation& out);

}  // namespace korva
