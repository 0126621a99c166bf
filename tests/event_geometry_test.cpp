// The event geometry checked independently: the crystal is built in
// Cartesian coordinates from its direct cell, the Ewald-sphere centre travels
// on its circle about the primary scattering vector as the crystal turns by
// psi, and every reported psi must put the secondary point on the sphere; a
// brute-force scan of psi in steps of 0.001 degree must find no crossing the
// search did not report, and each crossing, refined by bisection with the
// point turned about Qp against the sphere, must be one the search reported.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/lattice.hpp"
#include "simulation/azimuth_bound.hpp"
#include "simulation/event_search.hpp"
#include "simulation/pass_geometry.hpp"
#include "simulation/psi_geometry.hpp"
#include "support/text_files.hpp"

namespace korva {
namespace {

using Vec = std::array<double, 3>;
constexpr RadiationKind kTube = RadiationKind::kTube;
constexpr RadiationKind kSync = RadiationKind::kSynchrotronPlus;

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Reciprocal basis of a direct cell (a along x, b in the xy plane), in double.
struct Basis {
  Vec as, bs, cs;
  Vec of(double h, double k, double l) const {
    return add(add(scale(as, h), scale(bs, k)), scale(cs, l));
  }
};

Basis reciprocal(double a, double b, double c, double al, double be, double ga) {
  const double r = M_PI / 180.0;
  const Vec va = {a, 0, 0};
  const Vec vb = {b * std::cos(ga * r), b * std::sin(ga * r), 0};
  const double cx = c * std::cos(be * r);
  const double cy = c * (std::cos(al * r) - std::cos(be * r) * std::cos(ga * r)) / std::sin(ga * r);
  const Vec vc = {cx, cy, std::sqrt(c * c - cx * cx - cy * cy)};
  const double v = dot(va, cross(vb, vc));
  return {scale(cross(vb, vc), 1 / v), scale(cross(vc, va), 1 / v), scale(cross(va, vb), 1 / v)};
}

// The crystal frame of the psi scan: e3 along Qp, e1 along U made
// normal to it, e2 = e1 x e3. At psi = 0 the Ewald-sphere centre is
// C0 = (q/2) e3 + kcos e1, so that the origin and Qp lie on the sphere.
struct ScanFrame {
  Vec e1, e2, e3;
  double q, k, kcos;
};

ScanFrame scan_frame(const Basis& b, const Vec& u, const Vec& hp, double lambda) {
  ScanFrame f;
  const Vec qp = b.of(hp[0], hp[1], hp[2]);
  f.q = std::sqrt(dot(qp, qp));
  f.e3 = scale(qp, 1 / f.q);
  const Vec u0 = b.of(u[0], u[1], u[2]);
  const Vec uc = add(u0, scale(f.e3, -dot(u0, f.e3)));
  f.e1 = scale(uc, 1 / std::sqrt(dot(uc, uc)));
  f.e2 = cross(f.e1, f.e3);
  f.k = 1.0 / lambda;
  f.kcos = std::sqrt(f.k * f.k - f.q * f.q / 4);
  return f;
}

// How far the point hs, turned with the crystal by psi degrees about e3
// (Rodrigues' rotation), lies outside the Ewald sphere of psi = 0.
double off_sphere(const ScanFrame& f, const Vec& hs, double psi_deg) {
  const double t = psi_deg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
  const Vec turned = add(add(scale(hs, c), scale(cross(f.e3, hs), s)),
                         scale(f.e3, dot(f.e3, hs) * (1 - c)));
  const Vec d = add(turned, scale(add(scale(f.e3, f.q / 2), scale(f.e1, f.kcos)), -1));
  return std::sqrt(dot(d, d)) - f.k;
}

// The psi in [lo, hi] at which off_sphere changes sign, by bisection in
// double, and whether the point goes out of the sphere there.
struct Crossing {
  double psi;
  bool outward;
};
Crossing crossing(const ScanFrame& f, const Vec& hs, double lo, double hi) {
  const bool out = off_sphere(f, hs, lo) < 0;
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    ((off_sphere(f, hs, mid) < 0) == out ? lo : hi) = mid;
  }
  return {0.5 * (lo + hi), out};
}

// Every crossing in -180..180: sign changes on a grid of `step` degrees.
std::vector<Crossing> crossings(const ScanFrame& f, const Vec& hs, double step) {
  std::vector<Crossing> out;
  const int n = static_cast<int>(std::lround(360.0 / step));
  double prev = off_sphere(f, hs, -180.0);
  for (int i = 1; i <= n; ++i) {
    const double at = -180.0 + step * i, now = off_sphere(f, hs, at);
    if ((prev < 0) != (now < 0)) out.push_back(crossing(f, hs, at - step, at));
    prev = now;
  }
  return out;
}

double angular_gap(double x, double y) {
  const double d = std::fmod(std::fabs(x - y), 360.0);
  return std::fmin(d, 360.0 - d);
}

struct Case {
  const char* name;
  double a, b, c, al, be, ga;
  int hp, kp, lp;
  float lambda;
  bool with_ub;
};

void check(const Case& cs) {
  SCOPED_TRACE(cs.name);
  Lattice lat;
  lat.a = static_cast<float>(cs.a);
  lat.b = static_cast<float>(cs.b);
  lat.c = static_cast<float>(cs.c);
  lat.alpha = static_cast<float>(cs.al);
  lat.beta = static_cast<float>(cs.be);
  lat.gamma = static_cast<float>(cs.ga);
  Notes out;
  ASSERT_TRUE(lattice_setup(lat, cs.hp, cs.kp, cs.lp, out));
  const PassGeometry g = pass_geometry(cs.lambda, 0.0003f, 1.0f, lat);
  const std::array<float, 3> u = reference_direction(lat, cs.hp, cs.kp, cs.lp);
  float psid = 0;
  if (cs.with_ub) {
    // A diffractometer setting: the reciprocal basis turned about an
    // arbitrary axis, rows (u1 u2 u3), (u4 u5 u6), (u7 u8 u9).
    const Basis b0 = reciprocal(cs.a, cs.b, cs.c, cs.al, cs.be, cs.ga);
    const double t = 0.7, cp = std::cos(t), sp = std::sin(t);
    auto turn = [&](const Vec& v) {
      return Vec{cp * v[0] - sp * v[2], v[1], sp * v[0] + cp * v[2]};
    };
    const Vec ca = turn(b0.as), cb = turn(b0.bs), cc = turn(b0.cs);
    const std::array<float, 9> ub = {float(ca[0]), float(cb[0]), float(cc[0]),
                                     float(ca[1]), float(cb[1]), float(cc[1]),
                                     float(ca[2]), float(cb[2]), float(cc[2])};
    ASSERT_TRUE(upsi(u, ub, cs.hp, cs.kp, cs.lp, psid, out));
  }
  const SearchFrame frame = search_frame(lat, g, u, cs.hp, cs.kp, cs.lp);

  // The crystal in Cartesian coordinates; e3 along Qp, e1 along U, and the
  // azimuth increasing towards U x Qp.
  const Basis B = reciprocal(cs.a, cs.b, cs.c, cs.al, cs.be, cs.ga);
  const Vec qp = B.of(cs.hp, cs.kp, cs.lp);
  const double q = std::sqrt(dot(qp, qp));
  const Vec e3 = scale(qp, 1 / q);
  // U is held in single precision: take its part perpendicular to Qp.
  const Vec u0 = B.of(u[0], u[1], u[2]);
  const Vec uc = add(u0, scale(e3, -dot(u0, e3)));
  const Vec e1 = scale(uc, 1 / std::sqrt(dot(uc, uc)));
  const Vec e2 = cross(e1, e3);
  const double k = 1.0 / cs.lambda;
  const double kcos = k * std::cos(std::asin(cs.lambda * q / 2));
  // Centre of the Ewald sphere in the crystal frame when the crystal has
  // turned by psi; the origin and the primary point lie on the sphere always.
  auto centre = [&](double psi_deg) {
    const double p = psi_deg * M_PI / 180.0;
    return add(scale(e3, q / 2), add(scale(e1, kcos * std::cos(p)), scale(e2, kcos * std::sin(p))));
  };
  const Vec c0 = centre(12.3);
  EXPECT_NEAR(std::sqrt(dot(c0, c0)), k, 1e-9 * k);
  const Vec dp = add(qp, scale(c0, -1));
  EXPECT_NEAR(std::sqrt(dot(dp, dp)), k, 1e-9 * k);

  const int n = 360000;  // psi steps of 0.001 degree
  std::vector<double> cosv(n + 1), sinv(n + 1);
  for (int i = 0; i <= n; ++i) {
    const double p = (-180.0 + 0.001 * i) * M_PI / 180.0;
    cosv[i] = std::cos(p);
    sinv[i] = std::sin(p);
  }
  const ScanFrame sf = scan_frame(B, {u[0], u[1], u[2]},
                                  {double(cs.hp), double(cs.kp), double(cs.lp)}, cs.lambda);

  const int hmax = static_cast<int>(2 * k * cs.a) + 1, kmax = static_cast<int>(2 * k * cs.b) + 1,
            lmax = static_cast<int>(2 * k * cs.c) + 1;
  int events = 0, ncross = 0;
  // The search in single precision puts the solutions up to 1.3e-3 degrees
  // from the crossings in these cases.
  const double kTol = 1.5e-3;
  for (int h = -hmax; h <= hmax; ++h) {
    for (int kk = -kmax; kk <= kmax; ++kk) {
      for (int l = -lmax; l <= lmax; ++l) {
        if (h == 0 && kk == 0 && l == 0) continue;
        const Vec hs = B.of(h, kk, l);
        std::vector<double> solutions;
        EventGeometry e;
        if (event_geometry(frame, lat, h, kk, l, e)) {
          ++events;
          for (float phi : {e.phi, -e.phi}) {
            const float psi = fold_psi((e.beta + phi) * 57.29578f + psid, kTube, -180.0f);
            const double psi0 = psi - psid;  // psi counted from U
            solutions.push_back(psi0);
            const Vec d = add(hs, scale(centre(psi0), -1));
            EXPECT_NEAR(std::sqrt(dot(d, d)), k, 1e-4 * k)
                << "point " << h << " " << kk << " " << l << " psi " << psi;
          }
        }
        // f(psi) = |Hs - C(psi)|^2 - k^2 = A - B cos psi - D sin psi
        const double A = dot(hs, hs) - q * dot(hs, e3);
        const double Bc = 2 * kcos * dot(hs, e1), Dc = 2 * kcos * dot(hs, e2);
        // Points on the primary axis never cross (the search skips them alike).
        if (dot(hs, hs) - dot(hs, e3) * dot(hs, e3) < 1e-6) continue;
        double prev = A - Bc * cosv[0] - Dc * sinv[0];
        for (int i = 1; i <= n; ++i) {
          const double f = A - Bc * cosv[i] - Dc * sinv[i];
          if ((prev < 0) != (f < 0)) {
            ++ncross;
            // The crossing refined by another route: the point turned with
            // the crystal against the sphere of psi = 0.
            const double at = crossing(sf, hs, -180.0 + 0.001 * (i - 1), -180.0 + 0.001 * i).psi;
            double gap = 1e9;
            for (double s : solutions) gap = std::fmin(gap, angular_gap(s, at));
            EXPECT_LT(gap, kTol) << "crossing of " << h << " " << kk << " " << l << " at psi " << at
                               << " not reported";
          }
          prev = f;
        }
      }
    }
  }
  EXPECT_GT(events, 10);
  EXPECT_GT(ncross, 20);
}

TEST(EventGeometry, EveryReportedPsiIsOnTheSphereAndNoCrossingIsMissed) {
  const Case cases[] = {
      {"silicon 222, Cu K-alpha1", 5.4309, 5.4309, 5.4309, 90, 90, 90, 2, 2, 2, 1.540598f, false},
      {"triclinic, no UB", 5.1, 6.3, 7.2, 82, 97, 105, 1, 2, -1, 1.540598f, false},
      {"triclinic, with UB", 5.1, 6.3, 7.2, 82, 97, 105, 1, 2, -1, 1.540598f, true},
  };
  for (const Case& c : cases) check(c);
}

TEST(EventGeometry, PsiFold) {
  EXPECT_EQ(fold_psi(180.0f, kTube, -180.0f), 180.0f);
  EXPECT_EQ(fold_psi(180.5f, kTube, -180.0f), -179.5f);
  EXPECT_EQ(fold_psi(-180.5f, kTube, -180.0f), 179.5f);
  EXPECT_EQ(fold_psi(180.5f, kSync, 0.0f), 180.5f);  // -179.5, then into 0..360
  EXPECT_EQ(fold_psi(-10.0f, kSync, 0.0f), 350.0f);
  EXPECT_EQ(fold_psi(-10.0f, kSync, -5.0f), -10.0f);  // a scan given in -180..180
  EXPECT_EQ(fold_psi(-10.0f, kTube, 0.0f), -10.0f);   // a tube scan stays in -180..180
}

}  // namespace
}  // namespace korva

// Secondary points in the plane of the reference direction U and the
// primary (h0l of alpha-quartz 001, hk0 of naphthalene 010) cross the
// Ewald sphere at psi symmetric about 0 or 180 degrees from U. Those psi are
// found here in double precision from the direct cell alone, by turning the
// point with the crystal about Qp and bisecting on its distance from the
// sphere; each listed psi of the example (its committed expectation, which
// the end-to-end test holds the program to) must be PsiD plus the crossing of
// its direction (i-o: the point goes out of the sphere as psi grows) to its
// printed digit, and the offset must be the same for every point of a pass.
namespace korva {
namespace {

struct PlaneCase {
  const char* example;
  std::array<double, 6> cell;
  Vec hp;
  int at_least;  // listed events of points on the plane
};

TEST(PointsOnTheReferencePlane, ListedWhereTheTurnedPointCrossesTheSphere) {
  const double kLambda[2] = {1.540598, 1.544426};  // Cu K-alpha1, K-alpha2
  const PlaneCase cases[] = {
      {"quartz001-cu", {4.9160, 4.9160, 5.4054, 90., 90., 120.}, {0, 0, 1}, 16},
      {"naphthalene010-cu", {8.658, 6.003, 8.235, 90., 122.92, 90.}, {0, 1, 0}, 8},
  };
  for (const PlaneCase& c : cases) {
    const auto& e = c.cell;
    const Basis basis = reciprocal(e[0], e[1], e[2], e[3], e[4], e[5]);
    int pass = -1, found = 0;
    Vec u{};
    double psid = 0;
    std::vector<double> offsets;  // psi - crossing, per pass
    for (const std::string& line : korva_test::lines_of(korva_test::slurp(
             std::string(KORVA_SOURCE_DIR) + "/tests/examples/" + c.example + "/listing"))) {
      const std::vector<std::string> t = korva_test::words_of(line);
      if (line.rfind(" wavelength        :", 0) == 0) {
        ++pass;
        offsets.clear();
      } else if (line.rfind(" Reference direction", 0) == 0) {
        u = {std::stod(t[3]), std::stod(t[4]), std::stod(t[5])};
      } else if (line.find("PsiD =") != std::string::npos) {
        psid = std::stod(t.back());
      } else if (t.size() == 20 && (t[16] == "i-o" || t[16] == "o-i")) {
        const Vec hs{std::stod(t[0]), std::stod(t[1]), std::stod(t[2])};
        if (dot(hs, cross(u, c.hp)) != 0.0) continue;  // not on the plane
        const ScanFrame f = scan_frame(basis, u, c.hp, kLambda[pass]);
        const std::vector<Crossing> x = crossings(f, basis.of(hs[0], hs[1], hs[2]), 0.01);
        ASSERT_EQ(x.size(), 2u) << c.example << ": " << line;
        ASSERT_NE(x[0].outward, x[1].outward);
        // symmetric about the plane: +-phi about 0 or 180 degrees
        EXPECT_NEAR(std::remainder(x[0].psi + x[1].psi, 360.0), 0.0, 1e-9);
        const Crossing& mine = x[0].outward == (t[16] == "i-o") ? x[0] : x[1];
        const double off = std::remainder(std::stod(t[19]) - mine.psi, 360.0);
        // psi printed to three decimals, PsiD to two
        EXPECT_LT(std::fabs(std::remainder(off - psid, 360.0)), 0.0055 + 0.0005)
            << c.example << ": " << line;
        if (!offsets.empty()) {
          EXPECT_LT(std::fabs(std::remainder(off - offsets.front(), 360.0)), 0.00101)
              << c.example << ": " << line;
        }
        offsets.push_back(off);
        ++found;
      }
    }
    EXPECT_GE(found, c.at_least) << c.example;
  }
}

}  // namespace
}  // namespace korva

// Secondary points 4 to 16 degrees from the primary axis and a few degrees
// from the plane of U and Qp, where the single-precision arc cosines of the
// azimuth lose more than the listing's step of psi. Their psi is found here
// from the direct cell alone, in double precision: the two crossings of the
// point turned with the crystal about Qp through the Ewald sphere of psi = 0,
// bisected; half way between them is the point's azimuth. The single-precision
// formula misses that azimuth by more than the step (the case is one the
// double-precision route must mend); the search's azimuth must be within a
// tenth of the step of it and its two psi within the step of the crossings
// (what is left is the half separation Phi's own rounding, 0.0006 degrees at
// most here, the same on both solutions with opposite signs).
// Every other point keeps the single-precision azimuth bit for bit, and the
// bound of its rounding holds for every point.
namespace korva {
namespace {

struct Cell {
  std::array<double, 6> edges_angles;
  std::array<int, 3> hp;
};

Lattice lattice_of(const Cell& c) {
  Lattice lat;
  lat.a = static_cast<float>(c.edges_angles[0]);
  lat.b = static_cast<float>(c.edges_angles[1]);
  lat.c = static_cast<float>(c.edges_angles[2]);
  lat.alpha = static_cast<float>(c.edges_angles[3]);
  lat.beta = static_cast<float>(c.edges_angles[4]);
  lat.gamma = static_cast<float>(c.edges_angles[5]);
  Notes out;
  EXPECT_TRUE(lattice_setup(lat, c.hp[0], c.hp[1], c.hp[2], out));
  return lat;
}

// The azimuth of the point as single precision computes it from cos alpha
// and cos beta, and the two cosines.
struct SingleAzimuth {
  float cos_alpha, cos_beta, beta;
};
SingleAzimuth single_azimuth(const SearchFrame& f, const Lattice& lat, const EventGeometry& e,
                             int h, int k, int l) {
  SingleAzimuth s;
  s.cos_alpha = e.p / e.qs;
  const float alpha = std::acos(s.cos_alpha);
  const double along = metric(lat, h, k, l, f.u[0], f.u[1], f.u[2]);
  s.cos_beta = static_cast<float>(along) / (f.ulen * e.qs * std::sin(alpha));
  s.cos_beta = std::fmax(-1.0f, std::fmin(1.0f, s.cos_beta));
  s.beta = std::acos(s.cos_beta);
  if (h * f.ux + k * f.uy + l * f.uz < 0.0) s.beta = -s.beta;
  return s;
}

struct NearAxisCase {
  const char* name;
  Cell cell;
  std::array<int, 3> hs;
  double lambda;
};

TEST(PointsNearThePrimaryAxis, ListedWhereTheTurnedPointCrossesTheSphere) {
  const double kCuKa1 = 1.540598, kCuKa2 = 1.544426;
  const Cell ortho{{24, 27, 31, 90, 90, 90}, {2, 3, 5}};
  const Cell mono{{12.1, 15.3, 9.7, 90, 104.2, 90}, {2, 1, 3}};
  const NearAxisCase cases[] = {
      // alpha 7.5 degrees, 3.6 degrees from the plane: 0.008 degrees lost
      {"orthorhombic, primary 2 3 5, point 1 1 2", ortho, {1, 1, 2}, kCuKa1},
      {"the same, K-alpha2", ortho, {1, 1, 2}, kCuKa2},
      {"orthorhombic, point 1 2 3", ortho, {1, 2, 3}, kCuKa1},
      {"orthorhombic, point 2 5 7", ortho, {2, 5, 7}, kCuKa1},
      {"monoclinic, primary 2 1 3, point 3 0 4", mono, {3, 0, 4}, kCuKa1},
      {"monoclinic, point 4 -1 5", mono, {4, -1, 5}, kCuKa1},
      {"monoclinic, primary 3 -2 7, point 1 -1 3",
       {{31.3, 18.7, 44.1, 90, 101.3, 90}, {3, -2, 7}},
       {1, -1, 3},
       kCuKa1},
      {"triclinic, primary 4 -3 2, point 5 -3 2",
       {{19.3, 22.1, 27.7, 78.2, 84.5, 69.9}, {4, -3, 2}},
       {5, -3, 2},
       kCuKa1},
      {"hexagonal, primary 1 0 12, point 1 1 17",
       {{40, 40, 60, 90, 90, 120}, {1, 0, 12}},
       {1, 1, 17},
       kCuKa1},
  };
  for (const NearAxisCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Lattice lat = lattice_of(c.cell);
    const auto [hp, kp, lp] = c.cell.hp;
    const auto [h, k, l] = c.hs;
    const PassGeometry g = pass_geometry(static_cast<float>(c.lambda), 0.0003f, 1.0f, lat);
    const std::array<float, 3> u = reference_direction(lat, hp, kp, lp);
    const SearchFrame frame = search_frame(lat, g, u, hp, kp, lp);
    EventGeometry e;
    ASSERT_TRUE(event_geometry(frame, lat, h, k, l, e));
    const PointGeometry pg =
        point_geometry(e, lat, g, 0.0f, kTube, -180.0f, hp - h, kp - k, lp - l);

    const auto& d = c.cell.edges_angles;
    const Basis basis = reciprocal(d[0], d[1], d[2], d[3], d[4], d[5]);
    const ScanFrame f =
        scan_frame(basis, {u[0], u[1], u[2]}, {double(hp), double(kp), double(lp)}, c.lambda);
    const Vec qs = basis.of(h, k, l);
    const double alpha = std::acos(dot(qs, f.e3) / std::sqrt(dot(qs, qs))) * 180.0 / M_PI;
    EXPECT_GT(alpha, 4.0);
    EXPECT_LT(alpha, 16.0);
    const std::vector<Crossing> x = crossings(f, qs, 0.01);
    ASSERT_EQ(x.size(), 2u);
    ASSERT_NE(x[0].outward, x[1].outward);
    const Crossing& out = x[0].outward ? x[0] : x[1];  // i-o, azimuth + Phi
    const Crossing& in = x[0].outward ? x[1] : x[0];   // o-i, azimuth - Phi
    // out = azimuth + Phi, in = azimuth - Phi, Phi in 0..180
    const double two_phi = std::fmod(out.psi - in.psi + 360.0, 360.0);
    const double azimuth = in.psi + two_phi / 2.0;

    const double single = single_azimuth(frame, lat, e, h, k, l).beta * 180.0 / M_PI;
    EXPECT_GT(std::fabs(std::remainder(single - azimuth, 360.0)), kPsiPrintedStep);
    EXPECT_LT(std::fabs(std::remainder(e.beta * 180.0 / M_PI - azimuth, 360.0)),
              kPsiPrintedStep / 10);
    EXPECT_LT(std::fabs(std::remainder(pg.psi1 - out.psi, 360.0)), kPsiPrintedStep)
        << "i-o at " << pg.psi1 << ", crossing at " << out.psi;
    EXPECT_LT(std::fabs(std::remainder(pg.psi2 - in.psi, 360.0)), kPsiPrintedStep)
        << "o-i at " << pg.psi2 << ", crossing at " << in.psi;
  }
}

TEST(PointsNearThePrimaryAxis, ElsewhereTheSinglePrecisionAzimuthKeepsItsBits) {
  const Cell cells[] = {
      {{24, 27, 31, 90, 90, 90}, {2, 3, 5}},
      {{5.1, 6.3, 7.2, 82, 97, 105}, {1, 2, -1}},
      {{5.4309, 5.4309, 5.4309, 90, 90, 90}, {2, 2, 2}},
      {{19.3, 22.1, 27.7, 78.2, 84.5, 69.9}, {4, -3, 2}},
      {{40, 40, 60, 90, 90, 120}, {1, 0, 12}},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "primary " << c.hp[0] << " " << c.hp[1] << " " << c.hp[2]);
    const Lattice lat = lattice_of(c);
    const auto [hp, kp, lp] = c.hp;
    const PassGeometry g = pass_geometry(1.540598f, 0.0003f, 1.0f, lat);
    const std::array<float, 3> u = reference_direction(lat, hp, kp, lp);
    const SearchFrame frame = search_frame(lat, g, u, hp, kp, lp);
    const double q = std::sqrt(metric(lat, hp, kp, lp, hp, kp, lp));
    const double ulen = std::sqrt(metric(lat, u[0], u[1], u[2], u[0], u[1], u[2]));
    const int hmax = index_limit(g.k, lat.a), kmax = index_limit(g.k, lat.b),
              lmax = index_limit(g.k, lat.c);
    int kept = 0, mended = 0, beyond_bound = 0, bits_moved = 0, mend_off = 0;
    for (int h = -hmax; h <= hmax; ++h) {
      for (int k = -kmax; k <= kmax; ++k) {
        for (int l = -lmax; l <= lmax; ++l) {
          EventGeometry e;
          if ((h == 0 && k == 0 && l == 0) || !event_geometry(frame, lat, h, k, l, e)) continue;
          const SingleAzimuth s = single_azimuth(frame, lat, e, h, k, l);
          // The near-one cosines are the double-precision route's in any case.
          if (std::fabs(s.cos_alpha) > kNearOne || std::fabs(s.cos_beta) > kNearOne) continue;
          // The single-precision formula evaluated in double precision:
          // what its rounding bound is about.
          const double p = metric(lat, h, k, l, hp, kp, lp) / q;
          const double along = metric(lat, h, k, l, u[0], u[1], u[2]);
          const double rho = std::sqrt(metric(lat, h, k, l, h, k, l) - p * p);
          const double side = h * frame.ux + k * frame.uy + l * frame.uz < 0.0 ? -1.0 : 1.0;
          const double formula = side * std::acos(along / (ulen * rho));
          const double lost = std::fabs(s.beta - formula) * 180.0 / M_PI;
          if (lost > azimuth_rounding_bound(s.cos_alpha, s.cos_beta)) ++beyond_bound;
          if (!azimuth_needs_double(s.cos_alpha, s.cos_beta)) {
            ++kept;
            if (std::bit_cast<std::uint32_t>(e.beta) != std::bit_cast<std::uint32_t>(s.beta)) {
              ++bits_moved;
            }
            continue;
          }
          ++mended;
          // The azimuth itself, from U's part normal to Qp (U is rounded
          // to single precision, a few units off the normal): the
          // components of Qs along it and, from |Qs|, across.
          const double leak = metric(lat, u[0], u[1], u[2], hp, kp, lp) / q;  // U.Qp / |Qp|
          const double x = (along - p * leak) / std::sqrt(ulen * ulen - leak * leak);
          const double azimuth = std::atan2(side * std::sqrt(rho * rho - x * x), x);
          // (single-precision angles and cell: 1.5e-5 degrees at most here)
          if (std::fabs(e.beta - azimuth) * 180.0 / M_PI > kPsiPrintedStep / 20) ++mend_off;
        }
      }
    }
    EXPECT_EQ(beyond_bound, 0);
    EXPECT_EQ(bits_moved, 0);
    EXPECT_EQ(mend_off, 0);
    EXPECT_GT(kept, 500);
    if (c.hp == std::array<int, 3>{2, 3, 5}) {
      EXPECT_GT(mended, 100);
    }
  }
}

}  // namespace
}  // namespace korva

// The listing of an end-to-end case with such points (its committed
// expectation, which the end-to-end test holds the program to): every listed
// psi at the crossing of the turned point in its direction (i-o: the point
// goes out of the sphere as psi grows), found as above from the direct cell.
namespace korva {
namespace {

TEST(PointsNearThePrimaryAxis, ListedPsiOfTheEndToEndCase) {
  const double kLambda[2] = {1.540598, 1.544426};  // Cu K-alpha1, K-alpha2
  const Cell cell{{24, 27, 31, 90, 90, 90}, {2, 3, 5}};
  const Basis basis = reciprocal(24, 27, 31, 90, 90, 90);
  const Vec hp{2, 3, 5};
  // U as the program holds it (the listing prints it to one decimal)
  const std::array<float, 3> uf = reference_direction(lattice_of(cell), 2, 3, 5);
  const Vec u{uf[0], uf[1], uf[2]};
  int pass = -1, listed = 0, near_axis = 0;
  for (const std::string& line : korva_test::lines_of(korva_test::slurp(
           std::string(KORVA_SOURCE_DIR) + "/tests/e2e/near-axis-orthorhombic/listing"))) {
    const std::vector<std::string> t = korva_test::words_of(line);
    if (line.rfind(" wavelength        :", 0) == 0) {
      ++pass;
    } else if (t.size() == 20 && (t[16] == "i-o" || t[16] == "o-i")) {
      ASSERT_GE(pass, 0);
      const Vec hs{std::stod(t[0]), std::stod(t[1]), std::stod(t[2])};
      const Vec qs = basis.of(hs[0], hs[1], hs[2]);
      const ScanFrame f = scan_frame(basis, u, hp, kLambda[pass]);
      const std::vector<Crossing> x = crossings(f, qs, 0.01);
      ASSERT_EQ(x.size(), 2u) << line;
      const Crossing& mine = x[0].outward == (t[16] == "i-o") ? x[0] : x[1];
      // within the step, and the printed digits half a step more
      EXPECT_LT(std::fabs(std::remainder(std::stod(t[19]) - mine.psi, 360.0)),
                1.5 * kPsiPrintedStep)
          << line << "\n  crossing at " << mine.psi;
      const double cos_alpha = dot(qs, f.e3) / std::sqrt(dot(qs, qs));
      if (std::acos(cos_alpha) * 180.0 / M_PI < 16.0) ++near_axis;
      ++listed;
    }
  }
  EXPECT_EQ(pass, 1);
  EXPECT_GT(listed, 30);
  EXPECT_GE(near_axis, 2);
}

}  // namespace
}  // namespace korva
