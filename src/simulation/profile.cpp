#include "simulation/profile.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/constants.hpp"
#include "core/fast_exp.hpp"
#include "core/host_isa.hpp"

// The loops are also compiled for AVX2 with FMA and for AVX-512 and chosen
// at run time. Every operation in them is a correctly rounded IEEE operation
// (no contraction; the fused multiply-adds are written out, and the plain
// version gets them from the library's fmaf, slowly), so all versions give
// the same bits.

namespace korva {
namespace {

// Float value of a per-line constant computed in double; kept finite so that
// an absurdly narrow line cannot bring Inf (and then 0 x Inf) into the loops.
float finite(double v) {
  return static_cast<float>(std::clamp(v, -double{FLT_MAX}, double{FLT_MAX}));
}

using Half = LineHalf;

// Values of the event shared by all points.
struct Terms {
  float ikr, iar, ipy;  // raw gain and loss, primary intensity per unit Y
  float y, y2;          // Y and Y^2
  float cphi, sphi;     // cos and sin of phit + pi/2
  float pint;           // interference polarisation factor
};

// The straight grid: psi_i = psia + i / zsw; at[i - base], where set, holds psi_i
// for the points being added (the same value, without a division per point
// and line).
struct Grid {
  float psia, zsw;
  const float* at = nullptr;  // psi of point i at at[i - base]
  int base = 0;
  float x(int i, float psi) const { return (psia + static_cast<float>(i) / zsw) - psi; }
};

// max(x, 0) for a float through its bit pattern (negative values have the
// sign bit set): no comparison the compiler could turn into a branch.
inline float nonnegative(float x) {
  const std::int32_t b = std::bit_cast<std::int32_t>(x);
  return std::bit_cast<float>(b & ~(b >> 31));
}

// How the interference term of a half is evaluated.
enum class Phase {
  kNone,    // nnn = 0: no interference term
  kSmooth,  // wps^2 is a normal float
  kStep,    // wps^2 = 0 or below the normal floats: a line narrower than 1e-19 degree,
            // whose phase is in effect a step at the centre
};

// eq. (31): icalc[i] += Y^2 (Ik - Ia) + Y Iint for i = first..last, Ik = Ikr v(x),
// Ia = Iar v(x), x = psi_i - psi. dir = +1 for solution 1, -1 for solution 2
// (xs = dir x). With interference the loss is limited to Ipy and
//   Iint = 2 sqrt((Ipy - Ia) Ik) cos(phi + atan(xs / wps)) pint,  phi = phit + pi/2,
// evaluated as cos(phi + atan(xs/wps)) = (|wps| cos phi - sgn(wps) xs sin phi) /
// sqrt(wps^2 + xs^2), which needs no atan or cos per point. For wps = 0 this is
// the step -sgn(xs) sin phi = cos(phi +- pi/2); at xs = 0 it is cos phi.
template <Phase kPhase>
[[gnu::always_inline]] inline void add_half(float* icalc, int first, int last, Grid grid, float psi,
                                            float dir, const Half& h, const Terms& t) {
  const float* const at = grid.at;
  const int base = grid.base;
  const float cg = h.cg, cl = h.cl, invw = h.invw, kt = h.kt;
  const float aw = h.aw, aw2 = h.aw * h.aw, xsign = dir * h.wsign;
  const float ikr = t.ikr, iar = t.iar, ipy = t.ipy, y = t.y, y2 = t.y2;
  const float cphi = t.cphi, sphi = t.sphi, pint = t.pint;
#ifndef __clang__  // GCC's loop pragma; clang does not know it
#pragma GCC ivdep
#endif
  for (int i = first; i <= last; ++i) {
    const float x = at[i - base] - psi;
    const float u = x * invw;
    const float q = u * u;
    const float v = std::fma(cg, exp_neg(q * kt), cl / (1.0f + q));
    const float ik = ikr * v;
    float ia = iar * v;
    if constexpr (kPhase == Phase::kNone) {
      icalc[i] = icalc[i] + y2 * (ik - ia);
    } else {
      ia = std::min(ia, ipy);  // the loss never exceeds Ipy; then Ipy - Ia = 0 and Iint = 0
      const float gain = nonnegative((ipy - ia) * ik);
      const float xs = xsign * x;
      float c;
      if constexpr (kPhase == Phase::kSmooth) {
        c = (aw * cphi - xs * sphi) / std::sqrt(aw2 + xs * xs);
      } else {
        // wps^2 would underflow in float: the same expression in double,
        // with its limit cos phi at xs = wps = 0.
        const double d = std::sqrt(static_cast<double>(aw) * aw + static_cast<double>(xs) * xs);
        c = d > 0.0 ? static_cast<float>(
                          (static_cast<double>(aw) * cphi - static_cast<double>(xs) * sphi) / d)
                    : cphi;
      }
      const float iint = 2.0f * std::sqrt(gain) * c * pint;
      icalc[i] = icalc[i] + y2 * (ik - ia) + y * iint;
    }
  }
}

[[gnu::always_inline]] inline void range_body(bool interference, float* icalc, int first, int last,
                                              Grid grid, float psi, float dir, const Half& h,
                                              const Terms& t) {
  if (!interference) {
    add_half<Phase::kNone>(icalc, first, last, grid, psi, dir, h, t);
  } else if (h.aw * h.aw >= FLT_MIN) {
    add_half<Phase::kSmooth>(icalc, first, last, grid, psi, dir, h, t);
  } else {
    add_half<Phase::kStep>(icalc, first, last, grid, psi, dir, h, t);
  }
}

KORVA_TARGET_AVX512 void range_avx512(bool interference, float* icalc, int first, int last,
                                      Grid grid, float psi, float dir, const Half& h,
                                      const Terms& t) {
  range_body(interference, icalc, first, last, grid, psi, dir, h, t);
}
KORVA_TARGET_AVX2 void range_avx2(bool interference, float* icalc, int first, int last, Grid grid,
                                  float psi, float dir, const Half& h, const Terms& t) {
  range_body(interference, icalc, first, last, grid, psi, dir, h, t);
}
void range_base(bool interference, float* icalc, int first, int last, Grid grid, float psi,
                float dir, const Half& h, const Terms& t) {
  range_body(interference, icalc, first, last, grid, psi, dir, h, t);
}

void add_range(bool interference, float* icalc, int first, int last, Grid grid, float psi,
               float dir, const Half& h, const Terms& t) {
  if (first > last) return;
  switch (host_isa()) {
    case Isa::kAvx512:
      range_avx512(interference, icalc, first, last, grid, psi, dir, h, t);
      break;
    case Isa::kAvx2:
      range_avx2(interference, icalc, first, last, grid, psi, dir, h, t);
      break;
    default:
      range_base(interference, icalc, first, last, grid, psi, dir, h, t);
  }
}

// First index i in [lo, hi + 1] with x(i) >= bound (x grows with i), or
// hi + 1 when there is none.
int first_at_least(Grid grid, float psi, int lo, int hi, float bound) {
  int a = lo, b = hi + 1;
  while (a < b) {
    const int m = a + (b - a) / 2;
    if (grid.x(m, psi) >= bound) {
      b = m;
    } else {
      a = m + 1;
    }
  }
  return a;
}

// First index i in [lo, hi + 1] with x(i) > bound.
int first_above(Grid grid, float psi, int lo, int hi, float bound) {
  int a = lo, b = hi + 1;
  while (a < b) {
    const int m = a + (b - a) / 2;
    if (grid.x(m, psi) > bound) {
      b = m;
    } else {
      a = m + 1;
    }
  }
  return a;
}

// Nearest grid index of psi (halves away from zero), limited to -1..nstep:
// everything below the grid behaves like -1, everything above like nstep.
int centre_index(Grid grid, float psi, int nstep) {
  const float j = std::round((psi - grid.psia) * grid.zsw);
  if (!(j >= -1.0f)) return -1;
  if (j >= static_cast<float>(nstep)) return nstep;
  return static_cast<int>(j);
}

// One solution restricted to the grid points lo..hi: its near half within
// BETA of the centre on [a, b], its far half on [flo, fhi]. Points of the
// near side outside the cut have v = 0 and add nothing, except in the
// unphysical case Ipy < 0 with interference, where the limited loss Ia = Ipy
// still counts; they are then run with a zero shape.
void add_solution(bool interference, float* icalc, Grid grid, const LineSolution& sol,
                  const Half& near, const Half& far, const Terms& t, int lo, int hi) {
  const Half none;
  add_range(interference, icalc, std::max(sol.a, lo), std::min(sol.b, hi), grid, sol.psi, sol.dir,
            near, t);
  if (interference && t.ipy < 0.0f) {
    add_range(true, icalc, std::max(sol.nlo, lo), std::min(sol.a - 1, hi), grid, sol.psi, sol.dir,
              none, t);
    add_range(true, icalc, std::max(sol.b + 1, lo), std::min(sol.nhi, hi), grid, sol.psi, sol.dir,
              none, t);
  }
  add_range(interference, icalc, std::max(sol.flo, lo), std::min(sol.fhi, hi), grid, sol.psi,
            sol.dir, far, t);
}

// The near-side cut of a solution: [a, b] within BETA of the centre.
void cut_near_side(Grid grid, float beta, LineSolution& sol) {
  sol.a = first_at_least(grid, sol.psi, sol.nlo, sol.nhi, -beta);
  sol.b = first_above(grid, sol.psi, sol.a, sol.nhi, beta) - 1;
}

// psi of grid point i, as the lines see it.
float grid_psi(const Deck& deck, int i) { return deck.psia + static_cast<float>(i) / deck.zsw; }

// scans.psi holds the grid of deck.
bool grid_ready(const Deck& deck, const IntensityData& scans) {
  const int npoints =
      std::max(std::min(scans.nstep, static_cast<int>(scans.icalc.size()) - 1) + 1, 0);
  return static_cast<int>(scans.psi.size()) == npoints && scans.psi_from == deck.psia &&
         scans.psi_zsw == deck.zsw;
}

Half make_half(double cg, double cl, float w, float sigma, float wps) {
  Half h;
  h.cg = finite(cg);
  h.cl = finite(cl);
  h.invw = finite(1.0 / w);
  const double ratio = static_cast<double>(w) / sigma;
  h.kt = finite(0.5 * ratio * ratio);
  h.aw = std::fabs(wps);
  h.wsign = wps < 0.0f ? -1.0f : 1.0f;
  return h;
}

}  // namespace

float profile_psi(const Deck& deck, int i) {
  if (deck.zsw == 0.0f) return deck.psia;
  return deck.psia + static_cast<float>(i) / deck.zsw;
}

bool profile_line(const EventIntensity& ev, const Secondary& s, float psi1, float psi2, float y,
                  const PassGeometry& g, const Deck& deck, RadiationKind radtype,
                  const IntensityData& scans, ProfileLine& line) {
  // A steps-per-degree field of 0 or below switches the events off; the grid
  // is then at most the single point psia, and zsw is never divided by.
  if (!(deck.zswin > 0.0f) || !(deck.zsw > 0.0f)) return false;
  // Below the profile threshold. An event without width (FWHM or the far
  // half-width not positive) has no line shape and E = 0; it adds nothing.
  if (!(std::fabs(ev.e) > deck.threshold)) return false;
  if (!(ev.fwhm > 0.0f) || !(ev.whi > 0.0f)) return false;

  const float wlo = ev.wlo, whi = ev.whi;
  const float sigmalo = wlo * kSigmaPerHalfWidth;
  const float sigmahi = whi * kSigmaPerHalfWidth;

  // eq. (30). Lorentzian fraction: |cos Phi| for a synchrotron beam of P = +1 when the secondary
  // point projects outside 0..Q on the primary axis, else rho / 2k.
  float eta = 0.0f;
  if (polarised_in_plane(radtype) && s.z2 > g.q * g.q * 0.25f) {
    eta = std::fabs(s.cosphi);
  } else if (g.k > 0.0f) {
    eta = s.rho / (2.0f * g.k);
  }

  // Unit-area heights of the Gaussian and Lorentzian of each half-width;
  // side A is the far half (whi), side B the near half (wlo, or A's values
  // when the event has no near half). The scale factors make the halves meet
  // at the same height with unit total area.
  const double e = eta;
  const double ga = kGaussHeight / whi, la = kLorentzHeight / whi;
  const double gb = wlo > 0.0f ? kGaussHeight / wlo : ga;
  const double lb = wlo > 0.0f ? kLorentzHeight / wlo : la;
  const double ha = ga + e * (la - ga), hb = gb + e * (lb - gb);
  const double hs = ha + hb;
  const double sb = hs != 0.0 ? 2.0 * ha / hs : 1.0;
  const double sa = hs != 0.0 ? 2.0 * hb / hs : 1.0;

  // Phase-shift widths: nnn Gaussian standard deviations; the near half
  // takes the far one's width when it has none. wps = 0 makes the phase jump
  // by pi at the line centre: atan(xs / wps) is +pi/2 for xs > 0, -pi/2 for
  // xs < 0 and 0 at xs = 0. Since whi > 0 here, wps vanishes only by
  // underflow; a wps whose square is below the normal floats is evaluated in
  // double and gives that step except within about 1e-19 degree of the centre.
  float wpsa = 0.0f, wpsb = 0.0f;
  if (deck.nnn != 0) {
    wpsa = sigmahi * static_cast<float>(deck.nnn);
    wpsb = sigmalo * static_cast<float>(deck.nnn);
    if (wpsb == 0.0f) wpsb = wpsa;
  }

  line.far = make_half((1.0 - e) * ga * sa, e * la * sa, whi, sigmahi, wpsa);
  line.near = sigmalo > 0.0f ? make_half((1.0 - e) * gb * sb, e * lb * sb, wlo, sigmalo, wpsb)
                             : make_half((1.0 - e) * ga * sa, e * la * sa, whi, sigmahi, wpsb);

  const float phi = ev.phit + kHalfPiSixDecimals;
  line.ikr = ev.ikr;
  line.iar = ev.iar;
  line.ipy = ev.ipy;
  line.y = y;
  line.y2 = y * y;
  line.cphi = static_cast<float>(std::cos(static_cast<double>(phi)));
  line.sphi = static_cast<float>(std::sin(static_cast<double>(phi)));
  line.pint = ev.pint;

  // Solution 1: near half on the low-psi side (i <= j0), phase turning with
  // increasing psi. Solution 2: near half on the high-psi side (i > j0),
  // phase turning with decreasing psi. An empty grid (nstep < 0) gets empty
  // ranges.
  const int nstep = std::min(scans.nstep, static_cast<int>(scans.icalc.size()) - 1);
  const Grid grid{deck.psia, deck.zsw};
  line.sol[0] = LineSolution{};
  line.sol[1] = LineSolution{};
  if (nstep >= 0) {
    const int j1 = centre_index(grid, psi1, nstep);
    line.sol[0] =
        LineSolution{psi1, 1.0f, 0, std::min(j1, nstep), 0, -1, std::max(j1 + 1, 0), nstep};
    const int j2 = centre_index(grid, psi2, nstep);
    line.sol[1] =
        LineSolution{psi2, -1.0f, std::max(j2 + 1, 0), nstep, 0, -1, 0, std::min(j2, nstep)};
    cut_near_side(grid, s.beta_deg, line.sol[0]);
    cut_near_side(grid, s.beta_deg, line.sol[1]);
  }
  return true;
}

void prepare_profile_grid(const Deck& deck, IntensityData& scans) {
  if (grid_ready(deck, scans)) return;
  const int npoints =
      std::max(std::min(scans.nstep, static_cast<int>(scans.icalc.size()) - 1) + 1, 0);
  scans.psi.resize(static_cast<std::size_t>(npoints));
  for (int i = 0; i < npoints; ++i) scans.psi[static_cast<std::size_t>(i)] = grid_psi(deck, i);
  scans.psi_from = deck.psia;
  scans.psi_zsw = deck.zsw;
}

void add_profile_lines(const ProfileLine* lines, std::size_t n, const Deck& deck,
                       IntensityData& scans, int first, int last) {
  const int nstep = std::min(scans.nstep, static_cast<int>(scans.icalc.size()) - 1);
  first = std::max(first, 0);
  last = std::min(last, nstep);
  if (first > last) return;
  std::vector<float> local;  // without a prepared grid: the psi of this range
  Grid grid{deck.psia, deck.zsw, nullptr, 0};
  if (grid_ready(deck, scans)) {
    grid.at = scans.psi.data();
  } else {
    local.resize(static_cast<std::size_t>(last - first + 1));
    for (int i = first; i <= last; ++i)
      local[static_cast<std::size_t>(i - first)] = grid_psi(deck, i);
    grid.at = local.data();
    grid.base = first;
  }
  const bool interference = deck.nnn != 0;
  float* icalc = scans.icalc.data();
  for (std::size_t e = 0; e < n; ++e) {
    const ProfileLine& line = lines[e];
    const Terms t{line.ikr, line.iar, line.ipy, line.y, line.y2, line.cphi, line.sphi, line.pint};
    for (const LineSolution& sol : line.sol) {
      add_solution(interference, icalc, grid, sol, line.near, line.far, t, first, last);
    }
  }
}

void add_event_profile(const EventIntensity& ev, const Secondary& s, float psi1, float psi2,
                       float y, const PassGeometry& g, const Deck& deck, RadiationKind radtype,
                       IntensityData& scans, int& nevt) {
  ProfileLine line;
  if (!profile_line(ev, s, psi1, psi2, y, g, deck, radtype, scans, line)) return;
  nevt += 2;
  prepare_profile_grid(deck, scans);
  add_profile_lines(&line, 1, deck, scans, 0, scans.nstep);
}

void complete_profile(IntensityData& scans, float iprim, const Deck& deck, ProfileExtremes& ext) {
  ext = ProfileExtremes{};
  ext.icmax = 0.0f;
  ext.icmin = 1e9f;
  const int nstep = std::min(scans.nstep, static_cast<int>(scans.icalc.size()) - 1);
  for (int i = 0; i <= nstep; ++i) {
    const float v = scans.icalc[i] + iprim;
    scans.icalc[i] = v;
    if (v >= ext.icmax) ext.icmax = v;
    if (v < ext.icmin) ext.icmin = v;
    if (v == ext.icmax) ext.psimax = profile_psi(deck, i);
    if (v == ext.icmin) ext.psimin = profile_psi(deck, i);
  }
  if (ext.icmin < 0.0f) ext.icmin = 0.0f;
}

void clip_negative_rates(IntensityData& scans) {
  const std::size_t n = std::min<std::size_t>(scans.icalc.size(), std::max(scans.nstep + 1, 0));
  for (std::size_t i = 0; i < n; ++i) {
    if (scans.icalc[i] < 0.0f) scans.icalc[i] = 0.0f;
  }
}

}  // namespace korva
