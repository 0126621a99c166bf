#include "crystal/lattice.hpp"

#include <algorithm>
#include <cmath>

#include "core/constants.hpp"
#include "core/record.hpp"

namespace korva {

namespace {

// acos in degrees; a cosine pushed past +-1 by rounding is taken as +-1.
float angle_deg(float cosine) { return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * kDegPerRad; }

void refuse(Notes& notes, const char* text) {
  static const rec::Layout k("( /, /, A )");
  notes.push_back({NoteKind::kError, k(text)});
}

}  // namespace

bool orientation_report(const std::array<float, 9>& u, Lattice& lat, Notes& notes) {
  lat.as = std::sqrt(u[0] * u[0] + u[3] * u[3] + u[6] * u[6]);
  lat.bs = std::sqrt(u[1] * u[1] + u[4] * u[4] + u[7] * u[7]);
  lat.cs = std::sqrt(u[2] * u[2] + u[5] * u[5] + u[8] * u[8]);
  if (!(lat.as > 0 && lat.bs > 0 && lat.cs > 0)) {
    refuse(notes, " The UB-matrix has a zero column, check the ub-matrix lines of your input!");
    return false;
  }
  const float alphas = angle_deg((u[1] * u[2] + u[4] * u[5] + u[7] * u[8]) / (lat.bs * lat.cs));
  const float betas = angle_deg((u[0] * u[2] + u[3] * u[5] + u[6] * u[8]) / (lat.as * lat.cs));
  const float gammas = angle_deg((u[0] * u[1] + u[3] * u[4] + u[6] * u[7]) / (lat.as * lat.bs));
  static const rec::Layout k(
      R"(( /, " Reciprocal lattice constants calculated from the ", "UB-matrix", /, 3F10.4, 2X, 3F10.2 ))");
  notes.push_back({NoteKind::kInformation, k(lat.as, lat.bs, lat.cs, alphas, betas, gammas)});
  return true;
}

bool lattice_setup(Lattice& lat, int hp, int kp, int lp, Notes& notes) {
  const float al = lat.alpha * kRadPerDeg;
  const float be = lat.beta * kRadPerDeg;
  const float ga = lat.gamma * kRadPerDeg;
  const float ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
  const float sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);
  const float radicand = 1.0f + 2.0f * ca * cb * cg - ca * ca - cb * cb - cg * cg;
  const float r = std::sqrt(radicand);
  lat.v = lat.a * lat.b * lat.c * r;
  if (sa == 0 || sb == 0 || sg == 0 || !(radicand > 0) || !(lat.v > 0) || !std::isfinite(lat.v)) {
    refuse(notes,
           " The lattice constants in the third line of the input-file give no cell,"
           " check your input!");
    return false;
  }
  lat.vrec = 1.0f / lat.v;
  lat.as = sa * lat.vrec * lat.c * lat.b;
  lat.bs = sb * lat.vrec * lat.c * lat.a;
  lat.cs = lat.a * lat.b * sg * lat.vrec;
  lat.cosas = (cb * cg - ca) / (sb * sg);
  lat.cosbs = (ca * cg - cb) / (sa * sg);
  lat.cosgs = (ca * cb - cg) / (sa * sb);
  lat.alphas = angle_deg(lat.cosas);
  lat.betas = angle_deg(lat.cosbs);
  lat.gammas = angle_deg(lat.cosgs);
  lat.g11 = lat.as * lat.as;
  lat.g22 = lat.bs * lat.bs;
  lat.g33 = lat.cs * lat.cs;
  lat.g12 = lat.as * lat.bs * lat.cosgs;
  lat.g13 = lat.as * lat.cs * lat.cosbs;
  lat.g23 = lat.bs * lat.cs * lat.cosas;
  // The primary's 1/d^2 without intermediate rounding to single precision.
  const double h = hp, k = kp, l = lp;
  const double g1 = lat.g11 * h + double{lat.g12} * k + double{lat.g13} * l;
  const double g2 = lat.g12 * h + double{lat.g22} * k + double{lat.g23} * l;
  const double g3 = lat.g13 * h + double{lat.g23} * k + double{lat.g33} * l;
  lat.q = static_cast<float>(std::sqrt(h * g1 + k * g2 + l * g3));
  lat.stlp = 0.5f * lat.q;
  lat.dp = 1.0f / lat.q;
  return true;
}

}  // namespace korva
