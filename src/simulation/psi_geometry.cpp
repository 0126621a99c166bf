#include "simulation/psi_geometry.hpp"

#include <cmath>

#include "core/constants.hpp"
#include "core/record.hpp"

namespace korva {
namespace {

using Vec = std::array<float, 3>;

// UB t, each row summed in double.
Vec ub_times(const std::array<float, 9>& ub, double t1, double t2, double t3) {
  Vec x;
  for (int i = 0; i < 3; ++i) {
    x[i] = static_cast<float>(ub[3 * i] * t1 + ub[3 * i + 1] * t2 + ub[3 * i + 2] * t3);
  }
  return x;
}

// Unit vector along x; false for the zero vector.
bool normalise(Vec& x) {
  const double l = std::sqrt(double(x[0]) * x[0] + double(x[1]) * x[1] + double(x[2]) * x[2]);
  if (!(l > 0.0)) return false;
  for (float& c : x) c = static_cast<float>(c / l);
  return true;
}

}  // namespace

std::array<float, 3> reference_direction(const Lattice& lat, int hp, int kp, int lp) {
  const float g1 =
      static_cast<float>(double(lat.g11) * hp + double(lat.g12) * kp + double(lat.g13) * lp);
  const float g2 =
      static_cast<float>(double(lat.g12) * hp + double(lat.g22) * kp + double(lat.g23) * lp);
  const float g3 =
      static_cast<float>(double(lat.g13) * hp + double(lat.g23) * kp + double(lat.g33) * lp);
  if (std::fabs(g1) > 1e-5f) return {-g2 / g1, 1.0f, 0.0f};
  if (std::fabs(g2) > 1e-5f) return {1.0f, -g1 / g2, 0.0f};
  if (g3 == 0.0f) return {1.0f, 0.0f, 0.0f};
  return {1.0f, 0.0f, -g1 / g3};
}

PsiFrame psi_frame(const std::array<float, 3>& x) {
  PsiFrame f;
  if (!(x[0] == 0.0f && x[1] == 0.0f)) {
    const float a = std::atan2(x[0], x[1]);
    const float t = kTwoPiFiveDecimals - a;
    f.phi0 = t - std::trunc(t / kTwoPiFiveDecimals) * kTwoPiFiveDecimals;
  }
  f.chi0 =
      std::atan2(x[2], static_cast<float>(std::sqrt(double(x[0]) * x[0] + double(x[1]) * x[1])));
  return f;
}

std::array<float, 3> psi_rotate(const PsiFrame& f, const std::array<float, 3>& y) {
  const float cpf = std::cos(f.phi0), spf = std::sin(f.phi0);
  const float ccf = std::cos(f.chi0), scf = std::sin(f.chi0);
  return {
      static_cast<float>(double(y[0]) * cpf + double(y[1]) * spf),
      static_cast<float>(-double(y[0]) * spf * ccf + double(y[1]) * cpf * ccf + double(y[2]) * scf),
      static_cast<float>(double(y[0]) * spf * scf - double(y[1]) * cpf * scf + double(y[2]) * ccf)};
}

bool upsi(const std::array<float, 3>& u, const std::array<float, 9>& ub, int hp, int kp, int lp,
          float& psid, Notes& notes) {
  Vec x = ub_times(ub, hp, kp, lp);
  Vec y = ub_times(ub, u[0], u[1], u[2]);
  if (!normalise(x) || !normalise(y)) {
    static const rec::Layout k("( /, /, A )");
    notes.push_back(
        {NoteKind::kError,
         k(" The UB-matrix maps the primary reflection (or the reference direction) to zero,"
           " check the ub-matrix lines of your input!")});
    return false;
  }
  const Vec w = psi_rotate(psi_frame(x), y);
  const double wl = std::sqrt(double(w[0]) * w[0] + double(w[1]) * w[1] + double(w[2]) * w[2]);
  // w has the unit length of y; the quotient is clamped against rounding.
  float c = static_cast<float>(w[0] / wl);
  if (std::fabs(c) > 1.0f) c = c > 0.0f ? 1.0f : -1.0f;
  // Near 0 or 180 degrees the arc cosine of a cosine rounded a few units
  // inside +-1 is ill-conditioned (0.02 degrees off at one unit); the angle
  // is then taken in double precision from the cosine and sine components
  // of w. A cosine of exactly +-1 gives exactly 0 or 180 as it is.
  const float angle = std::fabs(c) > kNearOne && std::fabs(c) < 1.0f
                          ? static_cast<float>(std::atan2(
                                std::sqrt(double(w[1]) * w[1] + double(w[2]) * w[2]), double(w[0])))
                          : std::acos(c);
  psid = angle * kDegPerRadUb;
  if (w[2] < 0.0f) psid = -psid;
  return true;
}

float fold_psi(float psi, RadiationKind radtype, float psia) {
  if (psi > 180.0f || psi < -180.0f) psi = psi - 360.0f * (psi >= 0.0f ? 1.0f : -1.0f);
  if (!has_doublet(radtype) && psia >= 0.0f && psi < 0.0f) psi = psi + 360.0f;
  return psi;
}

}  // namespace korva
