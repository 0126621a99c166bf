// How far the single-precision azimuth of a secondary point about the
// primary axis can lie from the exact value of its formula, and when that is
// too far for the listing.
//
// The azimuth is beta = arccos( Qs.U / (|U| |Qs| sin alpha) ), alpha =
// arccos( p / |Qs| ) the angle between Qs and Qp and p the component of Qs
// along Qp. Counted in units of the float rounding u = 2^-24, to first order:
// - cos alpha = p / |Qs| carries 6.5 u (p: the index sum, 1/|Qp| from |Qp|
//   rounded and inverted, the product, 4 u; |Qs| from |Qs|^2, 1.5 u; the
//   quotient, 1 u);
// - the arc cosine divides that error by sin alpha and the sine multiplies
//   it by cos alpha again: sin alpha carries 6.5 u cot^2 alpha, plus 4 u of
//   the two library functions' own rounding;
// - |U| (1 u), |Qs| (1.5 u), the two products of |U| |Qs| sin alpha, Qs.U
//   and the quotient (1 u each) add 6.5 u, so that cos beta carries
//   r = u (6.5 cot^2 alpha + 10.5);
// - arccos turns r into r |cot beta| radians of beta, and rounds beta itself
//   within 2 pi u.
// Both cotangents are large for a point near the primary axis (alpha small,
// or near 180 degrees) and near the plane of U and Qp (beta near 0 or 180
// degrees; the point's distance from the plane is |Qs| sin alpha |sin beta|):
// a point 7.5 degrees from the axis and 3.6 degrees from the plane loses
// 0.008 degrees.
#pragma once

#include <cmath>

#include "core/constants.hpp"

namespace korva {

// The listing prints psi to 0.001 degree (F9.3).
inline constexpr float kPsiPrintedStep = 0.001f;

// The rounding counts of the bound above, each rounded up to a whole unit.
inline constexpr float kCosAlphaRoundings = 7.0f;
inline constexpr float kCosBetaRoundings = 11.0f;
inline constexpr float kFloatRounding = 5.9604645e-8f;  // u = 2^-24

// The bound, in degrees, from the single-precision cosines of alpha and of
// beta (both inside +-kNearOne, where the bound is of first order).
inline float azimuth_rounding_bound(float cos_alpha, float cos_beta) {
  const float cot2_alpha = cos_alpha * cos_alpha / (1.0f - cos_alpha * cos_alpha);
  const float cot_beta = std::fabs(cos_beta) / std::sqrt(1.0f - cos_beta * cos_beta);
  return kFloatRounding *
         ((kCosAlphaRoundings * cot2_alpha + kCosBetaRoundings) * cot_beta + kTwoPi) * kDegPerRad;
}

// True where the single-precision azimuth may be off by more than the
// listing's step of psi: there it is taken in double precision.
inline bool azimuth_needs_double(float cos_alpha, float cos_beta) {
  return azimuth_rounding_bound(cos_alpha, cos_beta) > kPsiPrintedStep;
}

}  // namespace korva
