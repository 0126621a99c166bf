// The numbers of the program's geometry and physics, each under one name.
//
// Angles are converted with the single-precision values the listings have
// always been computed with (57.29578 and 0.0174533, and 0.00872665 for half
// a degree). A few routines carry other spellings of pi or of the degree
// whose float differs from these in the last bits; their outputs are printed
// to the digits those bits decide, so each keeps its own constant, named for
// where it is used.
#pragma once

namespace korva {

// Degrees and radians.
inline constexpr float kDegPerRad = 57.29578f;
inline constexpr float kRadPerDeg = 0.0174533f;
inline constexpr float kRadPerHalfDeg = 0.00872665f;  // a full width in degrees to a half-width
// The psi-lambda panel of the diagram: 57.295757, six units in the last
// place below kDegPerRad; the drawn psi of every branch point depends on it.
inline constexpr float kDegPerRadDiagram = 57.295757f;
// PsiD from the UB matrix: 57.2958, a float above kDegPerRad.
inline constexpr float kDegPerRadUb = 57.2958f;
// The Bragg angles of the reference reflections: 0.01745329, five units in
// the last place below kRadPerDeg.
inline constexpr float kRadPerDegReference = 0.01745329f;

// pi, as the float nearest to it, and its multiples.
inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kHalfPi = 1.5707964f;
// pi and pi/2 written to six decimals (3.141593, 1.570796), a float away
// from kPi and kHalfPi: the polarisation geometry, the interference phase
// and Prager's count.
inline constexpr float kPiSixDecimals = 3.141593f;
inline constexpr float kHalfPiSixDecimals = 1.570796f;
// 2 pi to six decimals (6.283185), a float below kTwoPi: the phase angles
// 2 pi (h x) of the structure factor.
inline constexpr float kTwoPiSixDecimals = 6.283185f;
// 2 pi to five decimals (6.28318): the rotation of the psi frame.
inline constexpr float kTwoPiFiveDecimals = 6.28318f;

// Lengths: the deck's micrometres and angstroms in centimetres.
inline constexpr float kCmPerMicrometre = 1e-4f;
inline constexpr float kCmPerAngstrom = 1e-8f;

// Beyond this cosine an arc cosine in single precision is ill-conditioned
// (its error grows as 1 / sine: 0.02 degrees at a cosine rounded one unit
// inside 1); the angle is then taken in double precision from its two
// components.
inline constexpr float kNearOne = 0.999f;

// The volume of a sphere of radius r is (4/3) pi r^3; 4.18879 is the
// listing's (4/3) pi, a float below the nearest one.
inline constexpr float kFourThirdsPi = 4.18879f;

// (180/pi)^2, square degrees per steradian.
inline constexpr float kSquareDegPerSteradian = 3282.8064f;

// h c in keV angstrom, photon energy times wavelength (CODATA 2018: h and c
// exact, h c = 1.239841984... x 10^-6 eV m).
inline constexpr double kHcKeVAngstrom = 12.398419843320026;

// Classical electron radius r_e in fm (10^-13 cm).
inline constexpr float kElectronRadiusFm = 2.817938f;

// The CAD-4 diffractometer's scan: counts taken at scan-speed number n become
// a rate through 16.48 / n. The error of a point at n >= 1 has always been
// computed with 16.49; its printed digits depend on it, so it keeps that
// spelling under its own name.
inline constexpr float kCad4Speed = 16.48f;
inline constexpr float kCad4SpeedError = 16.49f;

// Line shapes of half-width w at half maximum: a Gaussian has sigma =
// w / sqrt(2 ln 2), and unit area at a peak height sqrt(ln 2 / pi) / w; a
// Lorentzian of unit area has the height 1 / (pi w).
inline constexpr float kSigmaPerHalfWidth = 0.8493218f;  // 1 / sqrt(2 ln 2)
inline constexpr double kGaussHeight = 0.4697185;        // sqrt(ln 2 / pi)
inline constexpr double kLorentzHeight = 0.3183099;      // 1 / pi

}  // namespace korva
