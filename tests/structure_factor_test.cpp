// Structure factors (fcalc1, fcalc1_n) against closed forms derived by hand
// from the scattering factors, the phase rules, the limit in sin(theta)/lambda,
// the temperature-factor messages, and the u-ij / beta-ij conversion.
#include "crystal/structure_factor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/scattering.hpp"
#include "crystal/symmetry.hpp"

namespace korva {
namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- helpers

Symmetry from_table(int sgno) {
  Symmetry s;
  Notes sink;
  raumgr(sgno, s, sink);
  return s;
}

// One operator (rows of R, translation), with or without the implied inversion.
Symmetry one_operator(const std::array<std::array<float, 3>, 3>& r, bool centrosymmetric) {
  Symmetry s;
  s.ns = 1;
  s.centrosymmetric = centrosymmetric;
  s.r[0] = r;
  s.t[0] = {0, 0, 0};
  return s;
}

constexpr std::array<std::array<float, 3>, 3> kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

AtomType xray_type(const char* symbol) {
  AtomType t;
  Notes sink;
  EXPECT_TRUE(upform(symbol, t, "Cu", sink)) << symbol;
  return t;
}

AtomType neutron_type(float b) {
  AtomType t;
  t.fprime = b;
  return t;
}

// Hand evaluation of the four-Gaussian form (s within the Gaussian range).
double f0_gauss(const AtomType& t, double s) {
  const std::array<float, 14>& c = t.coef;
  double f = c[8];
  for (int i = 0; i < 4; ++i) f += c[2 * i] * std::exp(-c[2 * i + 1] * s * s);
  return f;
}

Atom atom(int typ, float occ, std::array<float, 3> xyz, float biso = 0) {
  Atom a;
  a.typ = static_cast<float>(typ);
  a.occ = occ;
  a.xyz = xyz;
  a.b = {biso, biso, biso, 0, 0, 0};
  return a;
}

Crystal crystal_of(std::vector<AtomType> types, std::vector<Atom> atoms) {
  Crystal c;
  c.ntyp = static_cast<int>(types.size());
  c.nat = static_cast<int>(atoms.size());
  c.types = std::move(types);
  c.atoms = std::move(atoms);
  return c;
}

// A structure factor with the listing of its messages and their kinds; -1
// in every field when the routine gave none.
struct Result {
  float f = -1, phase = -1, fimag = -1;
  bool failed = false;
  int failed_atom = -1;  // SfWork::failed_atom after the call
  std::string listing;
  std::vector<NoteKind> kinds;
};

Result result_of(const std::optional<StructureFactor>& sf, const Notes& out, const SfWork& w) {
  Result r;
  r.failed = !sf;
  r.failed_atom = w.failed_atom;
  if (sf) {
    r.f = sf->f;
    r.phase = sf->phase;
    r.fimag = sf->imag;
  }
  r.listing = notes_text(out);
  for (const Note& n : out) r.kinds.push_back(n.kind);
  return r;
}

Result xray(const Symmetry& s, const Crystal& c, int h, int k, int l, float stl) {
  SfWork w;
  Notes out;
  const std::optional<StructureFactor> sf = fcalc1(h, k, l, stl, s, c, w, out);
  return result_of(sf, out, w);
}

Result neutron(const Symmetry& s, const Crystal& c, int h, int k, int l) {
  SfWork w;
  Notes out;
  const std::optional<StructureFactor> sf = fcalc1_n(h, k, l, s, c, w, out);
  return result_of(sf, out, w);
}

// The phase convention of the routines for a complex value.
double phase_of(cd f) {
  double p = std::atan2(f.imag(), f.real());
  if (p < -0.001) p += 2 * kPi;
  return p;
}

void expect_complex(const Result& r, cd expected, double tol, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_FALSE(r.failed);
  EXPECT_TRUE(r.listing.empty()) << r.listing;
  EXPECT_NEAR(r.f, std::abs(expected), tol);
  EXPECT_NEAR(r.fimag, expected.imag(), tol);
  if (std::abs(expected) > 10 * tol) {
    EXPECT_NEAR(r.phase, phase_of(expected), 1e-4);
  }
}

// ---------------------------------------------------------------- closed forms

struct Hkl {
  int h, k, l;
};

// NaCl, F m -3 m, a = 5.64: Na at 0 0 0, Cl at 1/2 1/2 1/2 (occupancy 1/48
// for the 48-fold special positions). F = 4 (fNa TNa +- fCl TCl), + for h+k+l
// even, with f = f0 + f' + i f''; 0 unless h, k, l are all even or all odd.
TEST(StructureFactor, SodiumChlorideFromScatteringFactors) {
  const Symmetry s = from_table(225);
  ASSERT_TRUE(s.centrosymmetric);
  Crystal c = crystal_of(
      {xray_type("Na1+"), xray_type("Cl1-")},
      {atom(1, 1.0f / 48, {0, 0, 0}, 0.004f), atom(2, 1.0f / 48, {0.5f, 0.5f, 0.5f}, 0.003f)});
  c.atoms.resize(4 * c.nat);
  bravai(s.sgsym, c);
  ASSERT_EQ(c.nat, 8);

  for (const Hkl& m :
       {Hkl{2, 0, 0}, Hkl{1, 1, 1}, Hkl{2, 2, 0}, Hkl{3, 1, 1}, Hkl{1, 0, 0}, Hkl{2, 1, 0}}) {
    const int h2 = m.h * m.h + m.k * m.k + m.l * m.l;
    const double stl = std::sqrt(static_cast<double>(h2)) / (2 * 5.64);
    cd expected = 0;
    const bool unmixed = (m.h % 2 == m.k % 2) && (m.k % 2 == m.l % 2);
    if (unmixed) {
      const AtomType& na = c.types[0];
      const AtomType& cl = c.types[1];
      const cd fna = cd(f0_gauss(na, stl) + na.fprime, na.fdprime) * std::exp(-0.004 * h2);
      const cd fcl = cd(f0_gauss(cl, stl) + cl.fprime, cl.fdprime) * std::exp(-0.003 * h2);
      expected = 4.0 * (fna + ((m.h + m.k + m.l) % 2 == 0 ? fcl : -fcl));
    }
    const Result r = xray(s, c, m.h, m.k, m.l, static_cast<float>(stl));
    expect_complex(r, expected, 2e-4,
                   "hkl " + std::to_string(m.h) + std::to_string(m.k) + std::to_string(m.l));
  }
}

// Silicon, F d -3 m with the origin at the centre, a = 5.4309: Si at 1/8 1/8
// 1/8 (occupancy 1/24). F = 8 f T cos(pi (h+k+l)/4) for unmixed indices: 222
// vanishes, 111 is -4 sqrt(2) f T, with f'' a phase between pi and 3 pi/2.
TEST(StructureFactor, SiliconForbiddenAndPhase) {
  const Symmetry s = from_table(227);
  Crystal c =
      crystal_of({xray_type("Siv")}, {atom(1, 1.0f / 24, {0.125f, 0.125f, 0.125f}, 0.0035f)});
  c.atoms.resize(4);
  bravai(s.sgsym, c);
  const AtomType& si = c.types[0];

  for (const Hkl& m : {Hkl{1, 1, 1}, Hkl{2, 2, 2}, Hkl{2, 2, 0}, Hkl{4, 0, 0}, Hkl{2, 0, 0},
                       Hkl{3, 3, 1}, Hkl{1, 0, 0}}) {
    const int h2 = m.h * m.h + m.k * m.k + m.l * m.l;
    const double stl = std::sqrt(static_cast<double>(h2)) / (2 * 5.4309);
    const bool unmixed = (m.h % 2 == m.k % 2) && (m.k % 2 == m.l % 2);
    const cd f = cd(f0_gauss(si, stl) + si.fprime, si.fdprime) * std::exp(-0.0035 * h2);
    const cd expected = unmixed ? 8.0 * f * std::cos(kPi * (m.h + m.k + m.l) / 4) : cd(0);
    const Result r = xray(s, c, m.h, m.k, m.l, static_cast<float>(stl));
    expect_complex(r, expected, 2e-4,
                   "hkl " + std::to_string(m.h) + std::to_string(m.k) + std::to_string(m.l));
  }
  const Result r111 = xray(s, c, 1, 1, 1, static_cast<float>(std::sqrt(3.0) / (2 * 5.4309)));
  EXPECT_GT(r111.phase, kPi);
  EXPECT_LT(r111.phase, 1.5 * kPi);
}

// One atom at the origin of a body-centred cell: 2 f T for h+k+l even, 0 odd.
TEST(StructureFactor, BodyCentredCellExtinguishesOddSums) {
  const Symmetry s = one_operator(kIdentity, false);
  Crystal c = crystal_of({xray_type("Fe")}, {atom(1, 1.0f, {0, 0, 0})});
  c.atoms.resize(2);
  bravai("I 1", c);
  ASSERT_EQ(c.nat, 2);
  const AtomType& fe = c.types[0];
  for (const Hkl& m : {Hkl{1, 0, 0}, Hkl{2, 1, 0}, Hkl{3, 2, 2}, Hkl{1, 1, 1}, Hkl{7, 4, 2},
                       Hkl{1, 1, 0}, Hkl{2, 1, 1}, Hkl{4, 2, 2}}) {
    const double stl = 0.1;
    const bool odd = (m.h + m.k + m.l) % 2 != 0;
    const cd expected = odd ? cd(0) : 2.0 * cd(f0_gauss(fe, stl) + fe.fprime, fe.fdprime);
    const Result r = xray(s, c, m.h, m.k, m.l, static_cast<float>(stl));
    expect_complex(r, expected, 1e-4,
                   "hkl " + std::to_string(m.h) + std::to_string(m.k) + std::to_string(m.l));
  }
}

// P 1 21 1 with anomalous dispersion: the image of (x, y, z) is
// (-x, y+1/2, -z), with its temperature tensor rotated by the 2-fold axis
// (beta12 and beta23 change sign). F = (f + i f'') (T1 e^(i phi1) + T2 e^(i phi2)).
TEST(StructureFactor, AcentricWithDispersion) {
  Symmetry s = one_operator(kIdentity, false);
  s.ns = 2;
  s.r[1] = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  s.t[1] = {0, 0.5f, 0};
  Atom a = atom(1, 0.75f, {0.13f, 0.27f, 0.41f});
  a.b = {0.006f, 0.004f, 0.008f, 0.001f, -0.0015f, 0.0012f};
  const Crystal c = crystal_of({xray_type("Fe")}, {a});
  const AtomType& fe = c.types[0];
  const double stl = 0.3;
  const cd f = cd(f0_gauss(fe, stl) + fe.fprime, fe.fdprime);

  for (const Hkl& m : {Hkl{1, 2, 3}, Hkl{-1, -2, -3}, Hkl{2, -1, 4}, Hkl{0, 3, 0}, Hkl{4, 1, -2}}) {
    const double h = m.h, k = m.k, l = m.l;
    const auto& b = a.b;
    const double q1 = b[0] * h * h + b[1] * k * k + b[2] * l * l + 2 * b[3] * h * k +
                      2 * b[4] * h * l + 2 * b[5] * k * l;
    const double q2 = b[0] * h * h + b[1] * k * k + b[2] * l * l - 2 * b[3] * h * k +
                      2 * b[4] * h * l - 2 * b[5] * k * l;
    const double p1 = 2 * kPi * (h * a.xyz[0] + k * a.xyz[1] + l * a.xyz[2]);
    const double p2 = 2 * kPi * (-h * a.xyz[0] + k * (a.xyz[1] + 0.5) - l * a.xyz[2]);
    const cd expected =
        0.75 * f * (std::exp(-q1) * std::polar(1.0, p1) + std::exp(-q2) * std::polar(1.0, p2));
    const Result r = xray(s, c, m.h, m.k, m.l, static_cast<float>(stl));
    expect_complex(r, expected, 1e-4,
                   "hkl " + std::to_string(m.h) + std::to_string(m.k) + std::to_string(m.l));
  }
}

// F(000): every angle 0 and T = 1, so A = ns (2 ns when centrosymmetric),
// Re = sum occ A (f0(0) + f'), Im = sum occ A f''.
TEST(StructureFactor, ForwardScatteringSumsTheCellContent) {
  Symmetry p21 = one_operator(kIdentity, false);  // P 1 21 1
  p21.ns = 2;
  p21.r[1] = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  p21.t[1] = {0, 0.5f, 0};
  Symmetry p21m = p21;  // P 1 21/m 1
  p21m.centrosymmetric = true;

  const Crystal c =
      crystal_of({xray_type("Fe"), xray_type("O1-")}, {atom(1, 1.0f, {0.1f, 0.2f, 0.3f}, 0.004f),
                                                       atom(2, 0.5f, {0.7f, 0.6f, 0.2f}, 0.01f),
                                                       atom(2, 0.25f, {0.3f, 0.9f, 0.4f}, 0.02f)});
  const Crystal cn = crystal_of({neutron_type(9.54f), neutron_type(5.803f)}, c.atoms);
  for (const Symmetry* s : {&p21, &p21m}) {
    const double mult = s->centrosymmetric ? 4 : 2;
    double re = 0, im = 0, bsum = 0;
    for (const Atom& a : c.atoms) {
      const AtomType& t = c.types[static_cast<int>(a.typ) - 1];
      double f00 = t.coef[8];
      for (int i = 0; i < 4; ++i) f00 += t.coef[2 * i];
      re += a.occ * mult * (f00 + t.fprime);
      im += a.occ * mult * t.fdprime;
      bsum += a.occ * mult * cn.types[static_cast<int>(a.typ) - 1].fprime;
    }
    expect_complex(xray(*s, c, 0, 0, 0, 0.0f), cd(re, im), 1e-4, "X-ray F000");
    const Result rn = neutron(*s, cn, 0, 0, 0);
    expect_complex(rn, cd(bsum, 0), 1e-4, "neutron F000");
    EXPECT_EQ(rn.phase, 0.0f);
  }
}

// ---------------------------------------------------------------- phase rules

struct PhaseCase {
  const char* what;
  bool neutrons;
  bool centrosymmetric;
  float x;  // the atom at (x, 0, 0), reflection (h, 0, 0)
  int h;
  float power;  // b (neutrons) or f' (X-rays, f0 of "C" at stl = 0.1 added)
  float fdprime;
  float phase;  // expected
  bool exact;   // phase compared exactly
};

TEST(StructureFactor, PhaseRules) {
  const float kPiF = 3.1415927f, kHalfPiF = 1.5707964f;
  const PhaseCase cases[] = {
      {"exactly real negative", true, false, 0.0f, 1, -3.739f, 0, kPiF, true},
      {"exactly real positive", true, false, 0.0f, 1, 5.803f, 0, 0.0f, true},
      {"centric real negative", false, true, 0.5f, 1, 0.0f, 0, kPiF, true},
      {"exactly imaginary negative", false, true, 0.5f, 1, -100.0f, 2.0f, -kHalfPiF, true},
      {"exactly imaginary positive", false, true, 0.5f, 2, -100.0f, 2.0f, kHalfPiF, true},
      {"zero", false, true, 0.5f, 1, -100.0f, 0.0f, 0.0f, true},
      {"negative imaginary part", true, false, -1.0f / 6, 1, 5.0f, 0, 5.2359878f, false},
      {"just above -0.001", true, false, -0.0001f, 1, 5.0f, 0, -0.00062832f, false},
      {"just below -0.001", true, false, -0.0002f, 1, 5.0f, 0, 6.2819288f, false},
  };
  for (const PhaseCase& pc : cases) {
    SCOPED_TRACE(pc.what);
    const Symmetry s = one_operator(kIdentity, pc.centrosymmetric);
    AtomType t = pc.neutrons ? neutron_type(pc.power) : xray_type("C");
    if (!pc.neutrons) {
      t.fprime = pc.power;
      t.fdprime = pc.fdprime;
    }
    const Crystal c = crystal_of({t}, {atom(1, 1.0f, {pc.x, 0, 0})});
    const Result r = pc.neutrons ? neutron(s, c, pc.h, 0, 0) : xray(s, c, pc.h, 0, 0, 0.1f);
    EXPECT_FALSE(r.failed);
    if (pc.exact) {
      EXPECT_EQ(r.phase, pc.phase);
    } else {
      EXPECT_NEAR(r.phase, pc.phase, 2e-6);
    }
  }
}

// ---------------------------------------------------------------- stl limit

TEST(StructureFactor, SinThetaOverLambdaLimit) {
  const Symmetry s = one_operator(kIdentity, false);
  const Crystal c = crystal_of({xray_type("C")}, {atom(1, 1.0f, {0, 0, 0})});
  const AtomType& t = c.types[0];
  // High-angle form at s = 6: exp(a0 + a1 s + a2 s^2 / 10 + a3 s^3 / 100).
  const double f6 = std::exp(t.coef[9] + t.coef[10] * 6.0 + t.coef[11] * 3.6 + t.coef[12] * 2.16);
  const Result at = xray(s, c, 40, 0, 0, 6.0f);
  expect_complex(at, cd(f6 + t.fprime, t.fdprime), 1e-6, "stl = 6");

  const Result above = xray(s, c, 41, 0, 0, std::nextafter(6.0f, 7.0f));
  EXPECT_FALSE(above.failed);
  EXPECT_EQ(above.f, 0.0f);
  EXPECT_EQ(above.phase, 0.0f);
  EXPECT_EQ(above.fimag, 0.0f);
  EXPECT_EQ(above.listing, "");
}

// ---------------------------------------------------------------- messages

constexpr const char* kQuadXray =
    "\n\nThe quadratic form for hkl =     2    1   -3\n\n"
    "   b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l =%s\n\n"
    " of the atom   2 is not positive definite\n\n"
    "please check the corresponding temperature parameters:\n%s\n";
constexpr const char* kQuadNeutron =
    "\n\nThe quadratic form for hkl =     2    1   -3\n\n"
    "   b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l\n\n"
    " of the atom   2 is not positive definite\n\n"
    "please check the corresponding temperature parameters:\n%s\n";
constexpr const char* kTempXray =
    "\n\nTemperature factor for hkl =     2    1   -3\n\n"
    " T=exp(-(b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l) =%s\n\n"
    " of the atom   2 is greater than 1!\n\n"
    "please check the corresponding temperature parameters:\n%s\n";
constexpr const char* kTempNeutron =
    "\n\nTemperature factor for hkl =     2    1   -3\n\n"
    " T=exp(-(b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l)\n\n"
    " of the atom   2 is greater than 1!\n\n"
    "please check the corresponding temperature parameters:\n%s\n";

std::string message(const char* layout, const std::string& a, const std::string& b = "") {
  std::string out(layout);
  for (const std::string* v : {&a, &b}) {
    const size_t p = out.find("%s");
    if (p == std::string::npos) break;
    out.replace(p, 2, *v);
  }
  return out;
}

// The operator x' = y, y' = x, z' = -z turns hkl = 1 2 3 into h'k'l' = 2 1 -3.
// Atom 2 carries the faulty parameters; atom 3 is faulty as well but is never
// reached when atom 2 ends the computation.
TEST(StructureFactor, TemperatureMessages) {
  const Symmetry s = one_operator({{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, false);
  struct Case {
    bool neutrons;
    float b11;
    std::string listing;
    bool fails;
  };
  // Q = 4 b11 + 0.002 + 9 * 0.003 + 2 * 0.0005 * 2.
  const std::string big = "  -0.01000   0.00200   0.00300   0.00050   0.00000   0.00000";
  const std::string tiny = "  -0.00775   0.00200   0.00300   0.00050   0.00000   0.00000";
  const Case cases[] = {
      // Q = -0.009, T = 1.00904
      {false, -0.01f, message(kQuadXray, "     -0.01", big) + message(kTempXray, "     1.009", big),
       true},
      {true, -0.01f, message(kQuadNeutron, big) + message(kTempNeutron, big), true},
      // Q = -4.7e-8: exp(-Q) rounds to 1, the computation goes on.
      {false, -0x1.fbe7ap-8f, message(kQuadXray, "     -0.00", tiny), false},
      {true, -0x1.fbe7ap-8f, message(kQuadNeutron, tiny), false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.listing);
    Atom bad = atom(1, 1.0f, {0.1f, 0.2f, 0.3f});
    bad.b = {tc.b11, 0.002f, 0.003f, 0.0005f, 0, 0};
    Atom worse = bad;
    worse.b[0] = -1.0f;
    std::vector<Atom> atoms = {atom(1, 1.0f, {0, 0, 0}, 0.001f), bad};
    if (tc.fails) atoms.push_back(worse);
    const Crystal c = crystal_of({tc.neutrons ? neutron_type(5.0f) : xray_type("C")}, atoms);

    const Result r = tc.neutrons ? neutron(s, c, 1, 2, 3) : xray(s, c, 1, 2, 3, 0.3f);
    EXPECT_EQ(r.listing, tc.listing);
    // The form a warning, the factor above 1 the error that ends it.
    const std::vector<NoteKind> kinds =
        tc.fails ? std::vector<NoteKind>{NoteKind::kWarning, NoteKind::kError}
                 : std::vector<NoteKind>{NoteKind::kWarning};
    EXPECT_EQ(r.kinds, kinds);
    EXPECT_EQ(r.failed, tc.fails);
    EXPECT_EQ(r.failed_atom, tc.fails ? 1 : -1);  // atom 2 ends it
    if (tc.fails) {  // no result
      EXPECT_EQ(r.f, -1.0f);
      EXPECT_EQ(r.phase, -1.0f);
      EXPECT_EQ(r.fimag, -1.0f);
    } else {
      EXPECT_GT(r.f, 0.0f);
    }
  }
}

// The atom line of a failed temperature factor: the centring copies follow
// the deck's atoms in blocks of their number.
TEST(StructureFactor, TemperatureFaultNamesTheAtomLine) {
  const DeckFault copy = temperature_fault(5, 2);  // the third copy of atom 2
  EXPECT_EQ(copy.line, "9");
  EXPECT_EQ(copy.atom, 1);
  EXPECT_EQ(copy.value, 5);
  EXPECT_EQ(copy.values, 6);
  EXPECT_EQ(copy.why.rfind("give atom 2 a temperature factor above 1", 0), 0u) << copy.why;
  EXPECT_EQ(temperature_fault(-1, 2).line, "");  // no atom failed (the work arrays)
}

// ---------------------------------------------------------------- u-ij

TEST(StructureFactor, UijInputEqualsBetaInput) {
  Lattice lat;
  lat.as = 0.112f;
  lat.bs = 0.087f;
  lat.cs = 0.0715f;
  const std::array<float, 6> u1 = {0.012f, 0.015f, 0.021f, 0.002f, -0.003f, 0.001f};
  const std::array<float, 6> u2 = {0.030f, 0.025f, 0.018f, -0.004f, 0.005f, 0.002f};

  // beta-ij by hand: 2 pi^2 a_i* a_j* u_ij.
  auto beta_of = [&](const std::array<float, 6>& u) {
    const double r[3] = {lat.as, lat.bs, lat.cs};
    const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    std::array<float, 6> b{};
    for (int n = 0; n < 6; ++n)
      b[n] = static_cast<float>(2 * kPi * kPi * r[ij[n][0]] * r[ij[n][1]] * u[n]);
    return b;
  };

  Atom a1 = atom(1, 1.0f, {0.11f, 0.23f, 0.37f});
  Atom a2 = atom(2, 0.5f, {0.61f, 0.12f, 0.84f});
  a1.b = u1;
  a2.b = u2;
  Crystal cu = crystal_of({xray_type("Fe"), xray_type("O1-")}, {a1, a2});
  cu.uinput = 1;
  Crystal cb = cu;
  cb.uinput = 0;
  cb.atoms[0].b = beta_of(u1);
  cb.atoms[1].b = beta_of(u2);

  u_to_beta(cu, lat);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(cu.atoms[j].u, (j == 0 ? u1 : u2));
    const std::array<float, 6> back = beta_to_u(cu.atoms[j].b, lat);
    for (int n = 0; n < 6; ++n) {
      EXPECT_NEAR(cu.atoms[j].b[n], cb.atoms[j].b[n], 1e-6 * std::abs(cb.atoms[j].b[n]));
      EXPECT_NEAR(back[n], cu.atoms[j].u[n], 1e-6 * std::abs(cu.atoms[j].u[n]));
    }
  }
  // beta-ij input is left alone.
  Crystal untouched = cb;
  u_to_beta(untouched, lat);
  EXPECT_EQ(untouched.atoms[1].b, cb.atoms[1].b);

  Symmetry s = one_operator(kIdentity, true);  // P 1 21/c 1
  s.ns = 2;
  s.r[1] = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  s.t[1] = {0, 0.5f, 0.5f};
  for (const Hkl& m : {Hkl{1, 2, 3}, Hkl{-4, 1, 5}, Hkl{3, 0, -2}, Hkl{6, 5, 4}}) {
    const float stl = 0.25f;
    const Result ru = xray(s, cu, m.h, m.k, m.l, stl);
    const Result rb = xray(s, cb, m.h, m.k, m.l, stl);
    EXPECT_NEAR(ru.f, rb.f, 1e-5 * rb.f);
    EXPECT_NEAR(ru.phase, rb.phase, 1e-5);
  }
}

// The work arrays follow the crystal they are used with.
TEST(StructureFactor, WorkFollowsTheCrystal) {
  const Symmetry s = one_operator(kIdentity, false);
  const Crystal one = crystal_of({neutron_type(5.0f)}, {atom(1, 1.0f, {0, 0, 0})});
  const Crystal two =
      crystal_of({neutron_type(5.0f)}, {atom(1, 1.0f, {0, 0, 0}), atom(1, 1.0f, {0, 0, 0})});
  SfWork w;
  sf_prepare(w, s, one);
  Notes out;
  EXPECT_FLOAT_EQ(fcalc1_n(1, 0, 0, s, two, w, out).value().f, 10.0f);
  EXPECT_FLOAT_EQ(fcalc1_n(1, 0, 0, s, one, w, out).value().f, 5.0f);
}

}  // namespace
}  // namespace korva
