// The calculated psi scan: every event solution above the profile threshold
// lays an asymmetric pseudo-Voigt line (gain Ikorva, loss Iaufhe and, when
// nnn != 0, an interference term whose phase turns by pi across the line)
// onto icalc; the completion adds the primary intensity as the baseline and
// finds the extremes of the scan.
#pragma once

#include "run/state.hpp"
#include "simulation/simulation.hpp"

namespace korva {

// Extremes of the finished profile and the psi (degrees) at which they occur.
struct ProfileExtremes {
  float icmax = 0, psimax = 0, icmin = 0, psimin = 0;
};

// psi of grid point i: psia + i / zsw, or psia when zsw = 0 (the grid is then
// the single point psia).
float profile_psi(const Deck& deck, int i);

// Adds the two solutions (psi1, psi2 in degrees) of one secondary reflection
// to scans.icalc and counts them in nevt. y is the block-multiplicity factor
// of the pass, g.q and g.k the primary's |Q| and 1/lambda (for the Lorentzian
// fraction). Nothing is added when the steps-per-degree field is 0 or
// negative or when |E| <= deck.threshold.
void add_event_profile(const EventIntensity& ev, const Secondary& s, float psi1, float psi2,
                       float y, const PassGeometry& g, const Deck& deck, int radtype,
                       IntensityData& scans, int& nevt);

// Adds iprim to every point and finds the extremes: icmax from 0 (a point at
// least as high takes it), icmin from 1e9 (a lower point takes it), psimax and
// psimin the psi of the last point equal to them (0 if none is). A negative
// minimum is reported as 0; the array keeps its value.
void complete_profile(IntensityData& scans, float iprim, const Deck& deck, ProfileExtremes& ext);

}  // namespace korva
