// Polarisation factors, psi origin, primary reflection and event intensity.
#include "model/event_intensity.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <type_traits>

#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "core/state.hpp"
#include "model/polarisation.hpp"
#include "model/primary_intensity.hpp"
#include "simulation/pass_geometry.hpp"
#include "simulation/psi_geometry.hpp"

namespace korva {
namespace {

using D3 = std::array<double, 3>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

D3 cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 unit(const D3& a) {
  const double l = std::sqrt(dot(a, a));
  return {a[0] / l, a[1] / l, a[2] / l};
}

// Every float of a plain all-float struct is finite.
template <class T>
bool all_finite(const T& t) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(float) == 0);
  std::array<float, sizeof(T) / sizeof(float)> f;
  std::memcpy(f.data(), &t, sizeof(T));
  for (float x : f) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- polfa

struct Pol {
  float polp, pols, polcs, polcp, poli;
};
Pol run_polfa(float thp, float ths, float thc, const D3& e) {
  Pol r{};
  polfa(thp, ths, thc, float(e[0]), float(e[1]), float(e[2]), r.polp, r.pols, r.polcs, r.polcp,
        r.poli);
  return r;
}

// Three beams built as vectors: incident (1,0,0), primary at 2thp in the
// (1,2) plane, secondary at 2ths turned by delta about the incident beam. The
// coupling reflection's Bragg angle is half the angle between the two
// diffracted beams.
struct Beams {
  double thp, ths, thc;
  D3 p, s;
};
Beams beams(double thp, double ths, double delta) {
  Beams b;
  b.thp = thp;
  b.ths = ths;
  b.p = {std::cos(2 * thp), std::sin(2 * thp), 0};
  b.s = {std::cos(2 * ths), std::sin(2 * ths) * std::cos(delta),
         std::sin(2 * ths) * std::sin(delta)};
  b.thc = 0.5 * std::acos(dot(b.p, b.s));
  return b;
}

TEST(Polfa, PrimaryFactorForNormalAndInPlanePolarisation) {
  for (float thp : {0.1f, 0.3f, 0.6f, 0.9f, 1.3f}) {
    const Beams b = beams(thp, 0.4, 1.0);
    EXPECT_NEAR(run_polfa(thp, float(b.ths), float(b.thc), {0, 0, 1}).polp, 1.0f, 1e-6f);
    const float c = std::cos(2.0f * thp);
    EXPECT_NEAR(run_polfa(thp, float(b.ths), float(b.thc), {0, 1, 0}).polp, c * c, 1e-6f);
  }
}

TEST(Polfa, InPlaneSecondaryHasElevationZeroOrPi) {
  struct Case {
    float thp, ths, thc;
    float eps;
  } cases[] = {
      {0.5f, 0.2f, 0.3f, 0.0f},       // 2thc = 2thp - 2ths: same side, delta = 0
      {0.5f, 0.2f, 0.7f, 3.141593f},  // 2thc = 2thp + 2ths: opposite side, delta = pi
      {0.7f, 0.4f, 0.3f, 0.0f},
      {0.3f, 0.25f, 0.55f, 3.141593f},
  };
  for (const Case& c : cases) {
    const SecondaryBeam b = secondary_beam(c.thp, c.ths, c.thc);
    EXPECT_NEAR(b.eps, c.eps, 2e-3f) << c.thp << " " << c.ths;
    EXPECT_NEAR(b.s[2], 0.0f, 2e-3f);
  }
}

TEST(Polfa, AgreesWithVectorCalculation) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> th(0.08, 1.45), dl(0.25, 2.9);
  const D3 pols[] = {{0, 0, 1}, {0, 1, 0}, unit({0, 0.6, -0.8})};
  for (int i = 0; i < 40; ++i) {
    const Beams b = beams(th(gen), th(gen), dl(gen));
    for (const D3& e : pols) {
      const D3 q = cross(b.p, cross(b.p, e));
      const D3 v = cross(b.s, cross(b.s, e));
      const D3 u = cross(b.p, cross(b.p, unit(v)));
      const D3 y = cross(b.s, cross(b.s, unit(q)));
      const Pol r = run_polfa(float(b.thp), float(b.ths), float(b.thc), e);
      SCOPED_TRACE(testing::Message() << b.thp << " " << b.ths << " " << b.thc);
      EXPECT_NEAR(r.polp, dot(q, q), 1e-5);
      EXPECT_NEAR(r.pols, dot(v, v), 2e-4);
      EXPECT_NEAR(r.polcs, dot(y, y), 2e-4);
      EXPECT_NEAR(r.polcp, dot(u, u), 2e-4);
      EXPECT_NEAR(r.poli, -dot(q, u) / std::sqrt(dot(q, q) * dot(u, u)), 5e-4);
    }
  }
}

TEST(Polfa, ZeroDivisorsGiveZeroNotNan) {
  const SecondaryBeam sb = secondary_beam(0.5f, 0.4f, 0.3f);
  const float c2p = std::cos(1.0f), s2p = std::sin(1.0f);
  struct Case {
    const char* what;
    float thp, ths, thc;
    D3 e;
    bool pols0, polcs0, polcp0, polp0;
  } cases[] = {
      {"sin 2thp = 0", 0.0f, 0.4f, 0.4f, {0, 0, 1}, true, true, true, false},
      {"sin 2ths = 0", 0.5f, 0.0f, 0.5f, {0, 0, 1}, true, true, true, false},
      {"e along s", 0.5f, 0.4f, 0.3f, {sb.s[0], sb.s[1], sb.s[2]}, true, false, true, false},
      {"e along p", 0.5f, 0.4f, 0.3f, {c2p, s2p, 0}, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pol r = run_polfa(c.thp, c.ths, c.thc, c.e);
    for (float x : {r.polp, r.pols, r.polcs, r.polcp, r.poli}) EXPECT_TRUE(std::isfinite(x));
    EXPECT_EQ(r.poli, 0.0f);
    EXPECT_EQ(r.pols == 0.0f, c.pols0);
    EXPECT_EQ(r.polcs == 0.0f, c.polcs0);
    EXPECT_EQ(r.polcp == 0.0f, c.polcp0);
    EXPECT_EQ(r.polp == 0.0f, c.polp0);
  }
}

// ---------------------------------------------------------------- psi origin

TEST(PsiGeometry, ScatteringVectorAlongAxis3) {
  for (float x3 : {1.0f, -1.0f}) {
    const PsiFrame f = psi_frame({0, 0, x3});
    EXPECT_EQ(f.phi0, 0.0f);
    EXPECT_NEAR(f.chi0, x3 * 1.5707963f, 1e-6f);
  }
}

TEST(PsiGeometry, FrameTakesScatteringVectorToAxis2) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> c(-1, 1);
  for (int i = 0; i < 50; ++i) {
    const D3 x = unit({c(gen), c(gen), c(gen)});
    const std::array<float, 3> xf = {float(x[0]), float(x[1]), float(x[2])};
    const std::array<float, 3> w = psi_rotate(psi_frame(xf), xf);
    // 6.28318 instead of 2 pi turns the frame by 5e-6 about axis 3.
    EXPECT_NEAR(w[0], 0.0f, 1e-5f);
    EXPECT_NEAR(w[1], 1.0f, 1e-6f);
    EXPECT_NEAR(w[2], 0.0f, 1e-6f);
  }
}

// Inverse of a 3x3 matrix in read order.
std::array<double, 9> inverse(const std::array<float, 9>& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
          (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
          (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

TEST(PsiGeometry, PsiOfReferenceDirection) {
  // In the UB frame, psi = 0 is the horizontal direction normal to the
  // scattering vector x, (x2, -x1, 0)/rho, and psi = +90 the direction normal
  // to x in the vertical plane through x, pointing up.
  const std::array<float, 9> ub = {0.11f, 0.02f, -0.03f, -0.01f, 0.09f,
                                   0.04f, 0.05f, -0.02f, 0.13f};
  const int hp = 1, kp = 2, lp = -1;
  const std::array<double, 9> inv = inverse(ub);
  D3 x;
  for (int i = 0; i < 3; ++i) x[i] = ub[3 * i] * hp + ub[3 * i + 1] * kp + ub[3 * i + 2] * lp;
  x = unit(x);
  const double rho = std::hypot(x[0], x[1]);
  const D3 a1 = {x[1] / rho, -x[0] / rho, 0};
  const D3 a3 = unit({-x[2] * x[0], -x[2] * x[1], 1 - x[2] * x[2]});
  for (double psi : {0.0, 90.0, -90.0, 30.0, -150.0, 135.0}) {
    const double cp = std::cos(psi / 57.29577951), sp = std::sin(psi / 57.29577951);
    const D3 t = {cp * a1[0] + sp * a3[0], cp * a1[1] + sp * a3[1], cp * a1[2] + sp * a3[2]};
    std::array<float, 3> u;
    for (int i = 0; i < 3; ++i) {
      u[i] = float(2.5 * (inv[3 * i] * t[0] + inv[3 * i + 1] * t[1] + inv[3 * i + 2] * t[2]));
    }
    float psid = 999;
    Notes out;
    ASSERT_TRUE(upsi(u, ub, hp, kp, lp, psid, out));
    EXPECT_NEAR(psid, psi, 0.05) << psi;
    EXPECT_TRUE(out.empty());
  }
}

TEST(PsiGeometry, UnitMatrixCases) {
  const std::array<float, 9> ub = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  struct Case {
    std::array<float, 3> u;
    float psid;
  } cases[] = {{{1, 0, 0}, 0.0f}, {{0, 0, 1}, 90.0f}, {{0, 0, -1}, -90.0f}, {{-1, 0, 0}, 180.0f}};
  for (const Case& c : cases) {
    float psid = 999;
    Notes out;
    ASSERT_TRUE(upsi(c.u, ub, 0, 2, 0, psid, out));
    EXPECT_NEAR(psid, c.psid, 1e-4f);
  }
}

TEST(PsiGeometry, MatrixMappingToZeroIsRefused) {
  const std::string msg =
      "\n\n The UB-matrix maps the primary reflection (or the reference direction) to zero, check"
      " the ub-matrix lines of your input!\n";
  struct Case {
    std::array<float, 9> ub;
    std::array<float, 3> u;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0}},  // everything to zero
      {{0, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 0}},  // Hp = (1, 0, 0) to zero
      {{1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 1}},  // U to zero
  };
  for (const Case& c : cases) {
    float psid = 7;
    Notes out;
    EXPECT_FALSE(upsi(c.u, c.ub, 1, 0, 0, psid, out));
    EXPECT_EQ(notes_text(out), msg);
    EXPECT_EQ(psid, 7.0f);
  }
}

TEST(ReferenceDirection, BranchesWithStrictTests) {
  // Hp = (1, 0, 0), so g = (g11, g12, g13).
  struct Case {
    float g11, g12, g13;
    std::array<float, 3> u;
  } cases[] = {
      {2e-5f, 0.3f, 0.5f, {-15000.0f, 1, 0}},
      {1e-5f, 0.3f, 0.5f, {1, -1e-5f / 0.3f, 0}},  // |g1| = 1e-5 is small
      {1e-5f, 1e-5f, 0.5f, {1, 0, -2e-5f}},        // both small
      {-1e-5f, -1e-5f, 0.5f, {1, 0, 2e-5f}},
  };
  for (const Case& c : cases) {
    Lattice l;
    l.g11 = c.g11;
    l.g12 = c.g12;
    l.g13 = c.g13;
    l.g22 = l.g33 = 1;
    const std::array<float, 3> u = reference_direction(l, 1, 0, 0);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(u[i], c.u[i]) << c.g11 << " " << i;
  }
}

Lattice make_lattice(float a, float b, float c, float al, float be, float ga, int hp, int kp,
                     int lp) {
  Lattice l;
  l.a = a;
  l.b = b;
  l.c = c;
  l.alpha = al;
  l.beta = be;
  l.gamma = ga;
  Notes out;
  EXPECT_TRUE(lattice_setup(l, hp, kp, lp, out));
  return l;
}

TEST(ReferenceDirection, PerpendicularToPrimary) {
  // A metric without off-diagonal terms and 00l: g1 = g2 = 0 exactly.
  Lattice t;
  t.g11 = t.g22 = 0.0625f;
  t.g33 = 0.02f;
  const std::array<float, 3> u0 = reference_direction(t, 0, 0, 2);
  EXPECT_EQ(u0[0], 1.0f);
  EXPECT_EQ(u0[1], 0.0f);
  EXPECT_EQ(u0[2], 0.0f);

  const int hkl[][3] = {{1, 2, 3}, {0, 0, 4}, {0, 3, -1}, {2, 0, 0}, {-1, 1, 5}};
  for (const auto& h : hkl) {
    const Lattice l = make_lattice(5.1f, 6.3f, 7.7f, 81, 97, 103, h[0], h[1], h[2]);
    const std::array<float, 3> u = reference_direction(l, h[0], h[1], h[2]);
    const double g[3][3] = {{l.g11, l.g12, l.g13}, {l.g12, l.g22, l.g23}, {l.g13, l.g23, l.g33}};
    double uh = 0, uu = 0, hh = 0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        uh += u[i] * g[i][j] * h[j];
        uu += u[i] * g[i][j] * u[j];
        hh += h[i] * g[i][j] * h[j];
      }
    }
    EXPECT_LT(std::fabs(uh) / std::sqrt(uu * hh), 1e-6) << h[0] << h[1] << h[2];
  }
}

// ---------------------------------------------------------------- primary

struct PassCase {
  Lattice lat;
  Deck deck;
  Radiation rad;
  Primary prim;
  PassGeometry g;
};

// Silicon 222 with Cu K-alpha1 unless changed.
PassCase si222(RadiationKind radtype = RadiationKind::kTube, float lambda = 1.5406f) {
  PassCase s;
  s.lat = make_lattice(5.4309f, 5.4309f, 5.4309f, 90, 90, 90, 2, 2, 2);
  s.deck.div_par = s.deck.div_norm = 0.02f;
  s.deck.r = 150e-4f;
  s.deck.rb = 5.0f;
  s.deck.eta = 0.003f;
  s.deck.tbar = s.deck.rb * 1.3333334f * 1e-4f;
  s.rad.radtype = radtype;
  s.rad.m = radtype == RadiationKind::kTube ? 0.89423f : 1.0f;
  s.rad.p = polarisation_sign(radtype);
  s.rad.i0 = 2e9f;
  s.prim.fprim = 1.5f;
  s.prim.phase = 0.3f;
  s.prim.fscale = lambda * 2.817938f * s.lat.vrec * 1000.0f;
  s.prim.cross_section = 3.1415927f * s.deck.r * s.deck.r;
  s.prim.mu = is_neutron(radtype) ? 0.0f : 141.0f;
  s.prim.mur = s.prim.mu * s.deck.r;
  s.g = pass_geometry(lambda, 0.0003f, 1.0f, s.lat);
  return s;
}

const ExtinctionTable& table() {
  static const ExtinctionTable t = [] {
    ExtinctionTable e;
    chuk1(e);
    return e;
  }();
  return t;
}

// The extinction factor y(x, theta) of a sphere at nodes of its table,
// x = block radius / extinction length: at theta = 45 and 90 degrees the
// published values (checked against them in sphere_tables_test), at theta =
// 30 degrees the table's nodes read from crystal/tables/sphere_tables.cpp.
constexpr double kY_x05_t45 = 0.763, kY_x1_t45 = 0.424, kY_x1_t30 = 0.438, kY_x2_t30 = 0.217;

// The wavelength at which the primary (Si 222) reflects at theta degrees.
float lambda_at(double theta_deg) {
  return float(2.0L * std::sin(theta_deg * kPi / 180.0L) / si222().g.q);
}

// The block-multiplicity factor from the deck, in long double: the path
// 2R/3 through the sphere in block radii, times the share of the blocks in
// the mosaic spread eta that reflect at once, delta / (eta + delta) with the
// angular width delta = lambda / tbar of one block's reflection; at least 1.
long double block_factor(const Deck& d, float lambda) {
  const long double path = 2.0L * d.r / 3.0L / (d.rb * 1e-4L);
  const long double delta = lambda * 1e-8L / (d.rb * 1e-4L * 4.0L / 3.0L);
  return std::max(1.0L, path * delta / (d.eta * kPi / 180.0L + delta));
}

PassPrimary primary(const PassCase& s) {
  return primary_intensity(s.g, s.deck, s.rad, s.prim, table());
}

TEST(PassGeometry, Silicon222) {
  const PassCase s = si222();
  EXPECT_NEAR(s.g.q, 2 * std::sqrt(3.0f) / 5.4309f, 1e-6f);
  EXPECT_NEAR(s.g.thetap * 57.29578f, 29.428f, 2e-3f);  // Bragg angle of Si 222, Cu K-alpha1
  EXPECT_LT(s.g.kminus, s.g.k);
  EXPECT_GT(s.g.kplus, s.g.k);
  EXPECT_NEAR(s.g.aminus * s.g.aminus + s.g.q * s.g.q / 4, s.g.kminus * s.g.kminus, 1e-6f);
}

// The effective thickness after primary extinction, teff = tbar * s: s is the
// mean of the components' extinction factors y(x Cp) weighted by their
// intensities, Cp = 1 normal to the scattering plane and |cos 2 theta| in
// it; the unpolarised beam weighs them 1 and cos^2 2 theta, a beam
// polarised normal to (P = +1) or in (P = -1) the plane takes one alone;
// neutrons have one component, Cp = 1. A factor above 0.9 extinction
// lengths / tbar is held there. The block radius is 5 um, so that
// x = 5e-4 cm * Fp * fscale is a node of the table.
TEST(PrimaryIntensity, ExtinctionComponents) {
  struct Case {
    const char* what;
    RadiationKind kind;
    double theta;  // of the primary, degrees
    float fp;      // with fscale = 50 / cm: x = fp / 40
    double s;      // teff / tbar
  } cases[] = {
      {"neutrons, x = 0.5", RadiationKind::kNeutron, 45, 20, kY_x05_t45},
      // y(30, 90) = 0.028 is above 0.9 Lambda / tbar = 0.675 / x = 0.0225
      {"neutrons, x = 30: held at 0.9 Lambda", RadiationKind::kNeutron, 90, 1200, 0.0225},
      // cos 2 theta = 1/2: components at x = 2 and 1, weights 1 and 1/4
      {"free pair, x = 2", RadiationKind::kFreePair, 30, 80, (kY_x2_t30 + 0.25 * kY_x1_t30) / 1.25},
      {"synchrotron P = +1, x = 2", RadiationKind::kSynchrotronPlus, 30, 80, kY_x2_t30},
      {"synchrotron P = -1, x = 2", RadiationKind::kSynchrotronMinus, 30, 80, kY_x1_t30},
      // 2 theta = 90: the component in the plane has Cp = 0 and no weight;
      // for P = -1 it is the only one, with no extinction at all.
      {"free pair, 2 theta = 90", RadiationKind::kFreePair, 45, 40, kY_x1_t45},
      {"tube, 2 theta = 90", RadiationKind::kTube, 45, 40, kY_x1_t45},
      {"synchrotron P = +1, 2 theta = 90", RadiationKind::kSynchrotronPlus, 45, 40, kY_x1_t45},
      {"synchrotron P = -1, 2 theta = 90", RadiationKind::kSynchrotronMinus, 45, 40, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PassCase s = si222(c.kind, lambda_at(c.theta));
    if (c.kind == RadiationKind::kFreePair) s.rad.m = 1.0f;
    s.prim.fprim = c.fp;
    s.prim.fscale = 50.0f;
    s.prim.mur = 0.5f;  // absorption is never applied to neutrons
    // (near 90 degrees single precision leaves asin a few hundredths off)
    ASSERT_NEAR(s.g.thetap * 180.0 / kPi, c.theta, 0.03);
    const PassPrimary r = primary(s);
    EXPECT_NEAR(r.teff / s.deck.tbar, c.s, 1e-5);
    if (c.kind == RadiationKind::kNeutron) {
      EXPECT_EQ(r.ap, 1.0f);
      EXPECT_EQ(r.ppol, 1.0f);
    }
    if (c.theta == 45) {
      EXPECT_TRUE(all_finite(r));
      EXPECT_GT(r.ipcalc, 0.0f);
    }
  }
}

// Silicon 222 with Cu K-alpha1: R = 150 um, rb = 5 um, tbar = 4/3 rb,
// eta = 0.003 degrees. By hand: 2R/3 / rb = 20, delta = 1.5406e-8 cm /
// 6.6667e-4 cm = 2.3109e-5, eta = 5.2360e-5 rad, Y = 20 * 2.3109 / 7.5469 =
// 6.1241. A mosaic spread of 1 degree leaves Y = 0.026: held at 1.
TEST(PrimaryIntensity, BlockMultiplicityFactor) {
  PassCase s = si222();
  const PassPrimary narrow = primary(s);
  EXPECT_NEAR(narrow.y, 6.1241f, 1e-4f);
  EXPECT_NEAR(narrow.y, block_factor(s.deck, s.g.lambda), 1e-5 * narrow.y);
  s.deck.eta = 1.0f;
  const PassPrimary wide = primary(s);
  EXPECT_EQ(wide.y, 1.0f);
  EXPECT_EQ(wide.teff, narrow.teff);  // Y and the extinction do not mix
}

TEST(PrimaryIntensity, LorentzFactorLimit) {
  PassCase s = si222();
  s.deck.eta = s.deck.div_par = 0;
  s.deck.rb = 1e4f;
  s.deck.tbar = s.deck.rb * 1.3333334f * 1e-4f;
  s.prim.fprim = 0.01f;
  s.prim.mu = 0;
  const PassPrimary r = primary(s);
  EXPECT_LT(r.epsp, 1e-8f);
  EXPECT_NEAR(r.lp * std::sin(2 * s.g.thetap), 1.0f, 1e-3f);
  // A window of no width at all (no point width, no spectral width) takes
  // the limit itself.
  s.deck.tbar = 0;
  s.g = pass_geometry(s.g.lambda, 0.0f, 1.0f, s.lat);
  const PassPrimary z = primary(s);
  EXPECT_NEAR(z.lp * std::sin(2 * s.g.thetap), 1.0f, 1e-6f);
}

TEST(PrimaryIntensity, DegenerateInputsStayFinite) {
  PassCase s = si222();
  s.deck.tbar = 0;  // blocks of no size
  PassPrimary r = primary(s);
  EXPECT_TRUE(all_finite(r));
  EXPECT_EQ(r.ipcalc, 0.0f);
  EXPECT_EQ(r.qp, 0.0f);
  EXPECT_EQ(r.teff, 0.0f);
  EXPECT_EQ(r.y, 1.0f);
  EXPECT_EQ(r.epsp, 0.0f);

  s = si222();
  s.deck.rb = 1e-5f;  // a point far wider than the sphere: the window is clamped
  s.deck.tbar = s.deck.rb * 1.3333334f * 1e-4f;
  r = primary(s);
  EXPECT_TRUE(all_finite(r));
  EXPECT_GT(r.epsp, s.g.k);
  const float hpar = (s.deck.eta + s.deck.div_par) * 0.00872665f;
  EXPECT_NEAR(r.phiplus, 3.1415927f + hpar, 1e-6f);
  EXPECT_NEAR(r.phiminus, 3.1415927f - hpar, 1e-6f);

  s = si222();
  s.prim.fprim = 0.0005f;  // below the threshold: no primary intensity
  r = primary(s);
  EXPECT_EQ(r.ipcalc, 0.0f);
  EXPECT_EQ(r.qp, 0.0f);
}

// ---------------------------------------------------------------- events

// A secondary reflection of a cubic primary, with the geometry of the event
// search.
Secondary secondary(const PassCase& s, int h, int k, int l, float fs, float fc,
                    bool* ok = nullptr) {
  const float as2 = s.lat.g11;
  const int hp = 2, kp = 2, lp = 2;
  const float q = s.g.q;
  const float p = as2 * (h * hp + k * kp + l * lp) / q;
  const float qs2 = as2 * (h * h + k * k + l * l);
  Secondary sec;
  sec.rho = std::sqrt(qs2 - p * p);
  sec.z2 = (q / 2 - p) * (q / 2 - p);
  const float s2 = s.g.k * s.g.k - sec.z2;
  sec.cosphi = (sec.rho * sec.rho + s.g.kcos * s.g.kcos - s2) / (2 * sec.rho * s.g.kcos);
  if (ok) *ok = std::fabs(sec.cosphi) <= 1 && qs2 - p * p > 1e-6f;
  sec.beta_deg = std::acos(std::clamp(sec.cosphi, -1.0f, 1.0f)) * 57.29578f;
  const int hc = hp - h, kc = kp - k, lc = lp - l;
  sec.thetas = std::asin(std::min(1.0f, s.g.lambda * std::sqrt(qs2) / 2));
  sec.thetac =
      std::asin(std::min(1.0f, s.g.lambda * std::sqrt(as2 * (hc * hc + kc * kc + lc * lc)) / 2));
  sec.fs = fs;
  sec.fc = fc;
  sec.phis = 0.1f;
  sec.phic = -0.4f;
  return sec;
}

EventIntensity event(const PassCase& s, const Secondary& sec) {
  return event_intensity(sec, s.g, primary(s), s.deck, s.rad, s.prim);
}

TEST(EventIntensity, PolarisationAndAbsorptionByRadiation) {
  PassCase n = si222(RadiationKind::kNeutron, 1.2f);
  n.prim.mur = 0.5f;
  const EventIntensity en = event(n, secondary(n, 1, 1, -1, 30, 20));
  for (float f : {en.pp, en.ps, en.ppc, en.p12, en.pint, en.as, en.ac, en.abs, en.apc}) {
    EXPECT_EQ(f, 1.0f);
  }
  const PassCase x = si222(RadiationKind::kTube);
  const int hkl[][3] = {{1, 1, -1}, {3, 1, 1}, {1, 3, 1}, {0, 4, 0}};
  for (const auto& h : hkl) {
    bool ok = false;
    const Secondary sec = secondary(x, h[0], h[1], h[2], 30, 20, &ok);
    ASSERT_TRUE(ok) << h[0] << h[1] << h[2];
    const EventIntensity e = event(x, sec);
    EXPECT_EQ(e.pint, 0.5f);
    EXPECT_GT(e.abs, 1.0f);
  }
}

// Distance from the point of the secondary at azimuth offset phi (degrees) to
// the centre of the sphere of wave number kk; in the frame with the primary
// axis along z, the centre at (a, 0, Q/2), the point at (rho cos, rho sin, p).
double point_to_centre(const PassCase& s, const Secondary& sec, double kk, double phi) {
  const double a = std::sqrt(kk * kk - s.g.q * s.g.q / 4);
  const double f = phi / 57.29577951;
  const double dx = sec.rho * std::cos(f) - a, dy = sec.rho * std::sin(f);
  return std::sqrt(dx * dx + dy * dy + double(sec.z2));
}

TEST(EventIntensity, WindowBoundaries) {
  PassCase s = si222();
  s.deck.rb = 0.3f;  // small blocks: a wide point, so that the two spheres' boundaries differ
  s.deck.tbar = s.deck.rb * 1.3333334f * 1e-4f;
  const int cases[][3] = {{-1, -1, 1}, {1, 1, -1}, {3, 1, 1}, {4, 0, 0}, {-1, 1, -1}, {0, 0, 4}};
  int nout = 0;
  for (const auto& c : cases) {
    bool ok = false;
    const Secondary sec = secondary(s, c[0], c[1], c[2], 30, 20, &ok);
    if (!ok) continue;
    const EventIntensity e = event(s, sec);
    ASSERT_GT(e.philo, 0.0f);
    const bool outside = sec.z2 > s.g.q * s.g.q / 4;
    nout += outside;
    const double inner = point_to_centre(s, sec, s.g.kminus, e.philo) - (s.g.kminus - e.epss);
    const double outer = point_to_centre(s, sec, s.g.kplus, e.phihi) - (s.g.kplus + e.epss);
    if (outside) {
      // Only the inner boundary (kminus - epss) bounds philo, only the outer
      // (kplus + epss) bounds phihi.
      EXPECT_NEAR(inner, 0, 2e-6) << c[0] << c[1] << c[2];
      EXPECT_NEAR(outer, 0, 2e-6) << c[0] << c[1] << c[2];
    }
    EXPECT_LE(e.philo, sec.beta_deg);
    EXPECT_GE(e.phihi, sec.beta_deg);
    EXPECT_NEAR(e.fwhm, e.wlo + e.whi, 1e-5f);
  }
  EXPECT_GT(nout, 0);
}

// A synthetic point with the given distance from the primary axis and
// height, in the Cu K-alpha1 pass of Si 222.
Secondary synthetic(const PassCase& s, float rho, float z2) {
  Secondary sec;
  sec.rho = rho;
  sec.z2 = z2;
  sec.thetas = 0.3f;
  sec.thetac = 0.2f;
  sec.fs = 30;
  sec.fc = 20;
  const float s2 = s.g.k * s.g.k - z2;
  sec.cosphi = (rho * rho + s.g.kcos * s.g.kcos - s2) / (2 * rho * s.g.kcos);
  sec.beta_deg = std::acos(std::clamp(sec.cosphi, -1.0f, 1.0f)) * 57.29578f;
  return sec;
}

TEST(EventIntensity, SinglePeakAndVanishingWindow) {
  const PassCase s = si222();
  const PassPrimary pp = primary(s);
  const float z2 = 0.01f;
  // The point just touches the sphere of the line centre from outside: it
  // never reaches the inner spheres, philo = 0.
  const float touch = s.g.kcos + std::sqrt(s.g.k * s.g.k - z2);
  const Secondary one = synthetic(s, touch, z2);
  const EventIntensity e = event_intensity(one, s.g, pp, s.deck, s.rad, s.prim);
  EXPECT_EQ(e.philo, 0.0f);
  EXPECT_GT(e.phihi, 0.0f);
  EXPECT_EQ(e.wlo, 0.0f);
  EXPECT_FLOAT_EQ(e.fwhm, 2 * (e.phihi + pp.psin));
  EXPECT_GT(e.le, 0.0f);
  EXPECT_GT(e.e, 0.0f);

  // A point beyond every sphere, with no psi half-width: no window, dr = 0,
  // FWHM = 0; the event carries no intensity and no peak.
  PassCase n = s;
  n.deck.eta = n.deck.div_norm = 0;
  const PassPrimary pn = primary(n);
  ASSERT_EQ(pn.psin, 0.0f);
  const Secondary far = synthetic(n, touch + 0.01f, z2);
  const EventIntensity f = event_intensity(far, n.g, pn, n.deck, n.rad, n.prim);
  EXPECT_TRUE(all_finite(f));
  EXPECT_EQ(f.philo, 0.0f);
  EXPECT_EQ(f.phihi, 0.0f);
  EXPECT_EQ(f.fwhm, 0.0f);
  EXPECT_EQ(f.le, 0.0f);
  EXPECT_EQ(f.e, 0.0f);
}

// The secondary 3 1 1 of Si 222 at 2 theta = 90 (lambda = 2.2172 A), mu R =
// 1 and no coupling reflection: Iaufhe is its first term alone,
//   I0eff Qp Qs ts^2 Pp Ps / Ap,
// computed here in long double from the physics: I0eff = pi R^2 (180/pi)^2
// wpass I0 per square degree, Q = lambda L / Lambda^2 with the extinction
// lengths Lambda = 1 / (F fscale) and the Lorentz factors L of the primary
// and of the event (taken from the program: they are geometry), the
// thickness ts = 0.9 tbar / sqrt(1 + tbar^2 (1/Lambda0^2 + 1/Lambdas^2)), the
// polarisation factors of the unpolarised beam (1 + cos^2 2 theta) / 2 and
// the absorption A* = 3.505 of a sphere at mu R = 1 and theta = 45 (the
// published value). A strong coupling reflection adds the second term.
TEST(EventIntensity, WeakReflectionsDropTheirTerms) {
  const int h = 3, k = 1, l = 1;
  struct Case {
    const char* what;
    float fp, fs, fc;
    bool ikr0, iar0, second0;
  } cases[] = {
      {"all strong", 1.5f, 30, 20, false, false, false},
      {"weak coupling", 1.5f, 30, 0.0005f, true, false, true},
      {"weak primary", 0.0005f, 30, 20, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PassCase s = si222(RadiationKind::kTube, lambda_at(45));
    s.prim.fprim = c.fp;
    s.prim.mur = 1.0f;
    const PassPrimary pp = primary(s);
    bool ok = false;
    const EventIntensity e =
        event_intensity(secondary(s, h, k, l, c.fs, c.fc, &ok), s.g, pp, s.deck, s.rad, s.prim);
    ASSERT_TRUE(ok);
    EXPECT_EQ(e.ikr == 0.0f, c.ikr0);
    EXPECT_EQ(e.iar == 0.0f, c.iar0);
    EXPECT_EQ(e.qc == 0.0f && e.tc == 0.0f, c.fc <= 0.001f);
    if (!c.iar0) {
      const long double lambda = s.g.lambda, lcm = lambda * 1e-8L;
      const long double r = s.deck.r, tbar = s.deck.rb * 1e-4L * 4.0L / 3.0L;
      const long double i0eff = kPi * r * r * (180.0L / kPi) * (180.0L / kPi) * s.g.wpass * s.rad.i0;
      const long double k0 = (long double)c.fp * s.prim.fscale, ks = (long double)c.fs * s.prim.fscale;
      const long double qp = lcm * pp.lp * k0 * k0, qs = lcm * e.le * ks * ks;
      const long double ts = 0.9L * tbar / std::sqrt(1.0L + tbar * tbar * (k0 * k0 + ks * ks));
      const long double c2s = 1.0L - 2.0L * std::pow(lambda * std::sqrt(h * h + k * k + l * l) /
                                                         (2.0L * 5.4309L), 2);  // cos 2 theta_s
      const long double pol_p = 0.5L, pol_s = (1.0L + c2s * c2s) / 2.0L;
      const long double first = i0eff * qp * qs * ts * ts * pol_p * pol_s / 3.505L;
      if (c.second0) {
        EXPECT_NEAR(e.iar, first, 1e-5 * first);
      } else {
        EXPECT_GT(e.iar, first * 1.0001L);
      }
    }
    const long double y = block_factor(s.deck, s.g.lambda);
    EXPECT_NEAR(e.ikorva, y * y * e.ikr, 2e-5 * y * y * e.ikr);
    EXPECT_NEAR(e.iaufhe, y * y * e.iar, 2e-5 * y * y * e.iar);
    EXPECT_EQ(e.e, std::max(e.ikorva / e.fwhm, e.iaufhe / e.fwhm));
    EXPECT_FLOAT_EQ(e.phit, 0.1f - 0.4f - s.prim.phase);
    EXPECT_NEAR(e.ipy, pp.ipcalc / y, 2e-5 * pp.ipcalc / y);
  }
}

TEST(EventIntensity, RandomGeometriesStayFinite) {
  std::mt19937 gen(11);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); };
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); };
  int nevents = 0;
  for (int trial = 0; trial < 300; ++trial) {
    PassCase s;
    const int hp = pick(-3, 3), kp = pick(-3, 3), lp = pick(1, 4);
    s.lat = make_lattice(float(uni(3, 12)), float(uni(3, 12)), float(uni(3, 12)),
                         float(uni(70, 110)), float(uni(70, 110)), float(uni(70, 110)), hp, kp, lp);
    const float lambda = float(uni(0.5, 2.3));
    if (lambda * s.lat.q / 2 > 0.98f) continue;
    static constexpr RadiationKind kKinds[] = {RadiationKind::kTube, RadiationKind::kSynchrotronPlus,
                                               RadiationKind::kSynchrotronMinus,
                                               RadiationKind::kNeutron};
    s.rad.radtype = kKinds[pick(0, 3)];
    s.rad.m = s.rad.radtype == RadiationKind::kTube ? float(uni(0.89, 1.0)) : 1.0f;
    s.rad.p = polarisation_sign(s.rad.radtype);
    s.rad.i0 = float(uni(1e8, 1e12));
    s.deck.div_par = float(uni(0, 0.2));
    s.deck.div_norm = float(uni(0, 0.2));
    s.deck.r = float(uni(10, 500)) * 1e-4f;
    s.deck.rb = float(std::exp(uni(std::log(0.05), std::log(200.0))));
    s.deck.eta = float(uni(0, 1));
    s.deck.tbar = s.deck.rb * 1.3333334f * 1e-4f;
    s.prim.fprim = pick(0, 4) == 0 ? 0.0f : float(uni(0.001, 150));
    s.prim.phase = float(uni(-3.14, 3.14));
    s.prim.fscale = lambda * 2.817938f * s.lat.vrec * 1000.0f;
    s.prim.cross_section = 3.1415927f * s.deck.r * s.deck.r;
    s.prim.mu = is_neutron(s.rad.radtype) ? 0.0f : float(uni(0, 500));
    s.prim.mur = s.prim.mu * s.deck.r;
    s.g = pass_geometry(lambda, float(uni(0, 0.01)), float(uni(0.3, 1)), s.lat);
    const PassPrimary pp = primary(s);
    ASSERT_TRUE(all_finite(s.g)) << trial;
    ASSERT_TRUE(all_finite(pp)) << trial;

    const Lattice& l = s.lat;
    const float q = s.g.q, d = 1 / q;
    const float g1 = l.g11 * hp + l.g12 * kp + l.g13 * lp;
    const float g2 = l.g12 * hp + l.g22 * kp + l.g23 * lp;
    const float g3 = l.g13 * hp + l.g23 * kp + l.g33 * lp;
    auto len2 = [&](int h, int k, int m) {
      return l.g11 * h * h + l.g22 * k * k + l.g33 * m * m +
             2 * (l.g12 * h * k + l.g13 * h * m + l.g23 * k * m);
    };
    for (int tries = 0, found = 0; tries < 400 && found < 3; ++tries) {
      const int h = pick(-6, 6), k = pick(-6, 6), m = pick(-6, 6);
      const float p = (g1 * h + g2 * k + g3 * m) * d;
      const float qs2 = len2(h, k, m);
      const float rho2 = qs2 - p * p;
      if (qs2 > 4 * s.g.k * s.g.k || rho2 < 1e-6f) continue;
      Secondary sec;
      sec.rho = std::sqrt(rho2);
      sec.z2 = (q / 2 - p) * (q / 2 - p);
      sec.cosphi =
          (rho2 + s.g.kcos * s.g.kcos - (s.g.k * s.g.k - sec.z2)) / (2 * sec.rho * s.g.kcos);
      if (std::fabs(sec.cosphi) > 1) continue;
      ++found;
      sec.beta_deg = std::acos(sec.cosphi) * 57.29578f;
      sec.thetas = std::asin(std::min(1.0f, lambda * std::sqrt(qs2) / 2));
      sec.thetac = std::asin(std::min(1.0f, lambda * std::sqrt(len2(hp - h, kp - k, lp - m)) / 2));
      sec.fs = pick(0, 3) == 0 ? 0.0f : float(uni(0, 100));
      sec.fc = pick(0, 3) == 0 ? 0.0f : float(uni(0, 100));
      const EventIntensity e = event_intensity(sec, s.g, pp, s.deck, s.rad, s.prim);
      ASSERT_TRUE(all_finite(e)) << trial << " " << h << " " << k << " " << m;
      ++nevents;
    }
  }
  EXPECT_GT(nevents, 300);
}

}  // namespace
}  // namespace korva
