// The vectorised structure factors (fcalc1, fcalc1_n) against the plain
// scalar single-precision formulas with the library's exp, cos and sin,
// evaluated here term by term in the order of the formulas: thousands of
// reflections of a cubic, a monoclinic and a 100-atom cell, X-rays and
// neutrons, centrosymmetric and not.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/scattering.hpp"
#include "crystal/structure_factor.hpp"
#include "crystal/symmetry.hpp"

namespace korva {
namespace {

struct Value {
  float f = 0, phase = 0, fimag = 0;
};

// F(hkl) by the scalar formulas: per operator the transformed indices and the
// translation term, per atom phi = 2 pi (h'x + k'y + l'z + tau), the quadratic
// form Q and T = exp(-Q); A and B summed over the operators, Re and Im over the
// atoms, all in float and in this order.
Value reference(int h, int k, int l, float stl, bool neutrons, const Symmetry& sym,
                const Crystal& c) {
  const int nat = c.nat;
  std::vector<float> a(nat, 0.0f), b(nat, 0.0f);
  const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
  for (int n = 0; n < sym.ns; ++n) {
    const auto& r = sym.r[n];
    const auto& t = sym.t[n];
    const int hp = static_cast<int>(fh * r[0][0] + fk * r[1][0] + fl * r[2][0]);
    const int kp = static_cast<int>(fh * r[0][1] + fk * r[1][1] + fl * r[2][1]);
    const int lp = static_cast<int>(fh * r[0][2] + fk * r[1][2] + fl * r[2][2]);
    const float tau = fh * t[0] + fk * t[1] + fl * t[2];
    for (int j = 0; j < nat; ++j) {
      const Atom& at = c.atoms[j];
      const float phi =
          6.283185f * (static_cast<float>(hp) * at.xyz[0] + static_cast<float>(kp) * at.xyz[1] +
                       static_cast<float>(lp) * at.xyz[2] + tau);
      const float q =
          at.b[0] * static_cast<float>(hp * hp) + at.b[1] * static_cast<float>(kp * kp) +
          at.b[2] * static_cast<float>(lp * lp) + 2.0f * at.b[3] * static_cast<float>(hp * kp) +
          2.0f * at.b[4] * static_cast<float>(hp * lp) +
          2.0f * at.b[5] * static_cast<float>(kp * lp);
      const float tf = q == 0.0f ? 1.0f : std::exp(-q);
      a[j] = a[j] + tf * std::cos(phi);
      b[j] = b[j] + tf * std::sin(phi);
    }
  }
  float re = 0.0f, im = 0.0f;
  for (int j = 0; j < nat; ++j) {
    const AtomType& type = c.types[static_cast<int>(c.atoms[j].typ) - 1];
    const float o = c.atoms[j].occ;
    const float aj = sym.centrosymmetric ? 2.0f * a[j] : a[j];
    const float bj = sym.centrosymmetric ? 0.0f : b[j];
    if (neutrons) {
      re = re + o * type.fprime * aj;
      im = im + o * type.fprime * bj;
    } else {
      const float fs = std::max(f0(type.coef, stl) + type.fprime, 0.0f);
      re = re + o * (fs * aj - type.fdprime * bj);
      im = im + o * (type.fdprime * aj + fs * bj);
    }
  }
  Value v;
  v.fimag = im;
  v.f = std::sqrt(re * re + im * im);
  v.phase = std::atan2(im, re);
  return v;
}

struct Model {
  std::string name;
  Symmetry sym;
  Crystal crystal;
  std::array<float, 3> cell;  // orthogonal axes for sin(theta)/lambda
  int hmax;
  float scale;  // sum over atoms of |occ f| times the images: the largest |F|
};

Symmetry table(int sgno) {
  Symmetry s;
  Notes sink;
  raumgr(sgno, s, sink);
  return s;
}

AtomType type_of(const char* symbol, bool neutrons, float length) {
  AtomType t;
  if (neutrons) {
    t.fprime = length;
  } else {
    Notes sink;
    upform(symbol, t, "Cu", sink);  // Cu K-alpha: f' and f'' of the tube
  }
  return t;
}

// nat atoms at random positions with positive-definite anisotropic beta.
Model random_model(const std::string& name, int sgno, int nat, bool neutrons,
                   std::array<float, 3> cell, int hmax, unsigned seed) {
  Model m{name, table(sgno), {}, cell, hmax, 0.0f};
  const char* symbols[4] = {"C   ", "O   ", "Fe  ", "Ti  "};
  const float lengths[4] = {6.646f, 5.803f, 9.45f, -3.438f};  // Ti: a negative length
  for (int t = 0; t < 4; ++t) m.crystal.types.push_back(type_of(symbols[t], neutrons, lengths[t]));
  m.crystal.ntyp = 4;
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int j = 0; j < nat; ++j) {
    Atom a;
    a.typ = static_cast<float>(1 + j % 4);
    a.occ = j % 7 == 0 ? 0.5f : 1.0f;
    a.xyz = {u(gen), u(gen), u(gen)};
    const float b11 = 0.002f + 0.01f * u(gen), b22 = 0.002f + 0.01f * u(gen);
    const float b33 = 0.002f + 0.01f * u(gen);
    a.b = {b11,
           b22,
           b33,
           0.3f * b11 * (u(gen) - 0.5f),
           0.3f * b22 * (u(gen) - 0.5f),
           0.3f * b33 * (u(gen) - 0.5f)};
    if (j % 11 == 5) a.b = {0, 0, 0, 0, 0, 0};  // no thermal motion: T = 1
    m.crystal.atoms.push_back(a);
  }
  m.crystal.nat = nat;
  return m;
}

void set_scale(Model& m, bool neutrons) {
  float s = 0.0f;
  for (const Atom& a : m.crystal.atoms) {
    const AtomType& t = m.crystal.types[static_cast<int>(a.typ) - 1];
    const float power = neutrons ? std::fabs(t.fprime) : std::fabs(f0(t.coef, 0.0f) + t.fprime);
    s += a.occ * power;
  }
  m.scale = s * static_cast<float>(m.sym.ns) * (m.sym.centrosymmetric ? 2.0f : 1.0f);
}

std::vector<Model> models(bool neutrons) {
  std::vector<Model> out;
  // Cubic: F m -3 m (centrosymmetric, 24 listed operators) and F -4 3 m (not).
  out.push_back(random_model("cubic Fm-3m", 225, 3, neutrons, {5.64f, 5.64f, 5.64f}, 9, 1));
  out.push_back(random_model("cubic F-43m", 216, 2, neutrons, {5.65f, 5.65f, 5.65f}, 9, 2));
  // Monoclinic P 1 21/c 1 with 23 atoms, and P 1 21 1 without the centre.
  out.push_back(random_model("monoclinic P21/c", 14, 23, neutrons, {9.1f, 11.3f, 7.8f}, 9, 3));
  out.push_back(random_model("monoclinic P21", 4, 23, neutrons, {9.1f, 11.3f, 7.8f}, 9, 4));
  // A 100-atom cell: P 21 21 21 and P -1.
  out.push_back(random_model("100 atoms P212121", 19, 100, neutrons, {21.f, 24.f, 27.f}, 12, 5));
  out.push_back(random_model("100 atoms P-1", 2, 100, neutrons, {21.f, 24.f, 27.f}, 12, 6));
  for (Model& m : out) set_scale(m, neutrons);
  return out;
}

// Every reflection of the model up to hmax: the largest relative difference
// of the complex F for reflections above 1 % of the largest possible |F|, and
// the largest difference of any reflection against that largest |F|.
void compare(const Model& m, bool neutrons) {
  SCOPED_TRACE(m.name + (neutrons ? ", neutrons" : ", X-rays"));
  ASSERT_GT(m.sym.ns, 0);
  SfWork work;
  Notes listing;
  double worst_rel = 0.0, worst_abs = 0.0;
  int strong = 0;
  for (int h = -m.hmax; h <= m.hmax; ++h) {
    for (int k = -m.hmax; k <= m.hmax; ++k) {
      for (int l = 0; l <= m.hmax; ++l) {
        const float stl =
            0.5f * std::sqrt(h * h / (m.cell[0] * m.cell[0]) + k * k / (m.cell[1] * m.cell[1]) +
                             l * l / (m.cell[2] * m.cell[2]));
        const std::optional<StructureFactor> sf =
            neutrons ? fcalc1_n(h, k, l, m.sym, m.crystal, work, listing)
                     : fcalc1(h, k, l, stl, m.sym, m.crystal, work, listing);
        ASSERT_TRUE(sf);
        const Value v{sf->f, sf->phase, sf->imag};
        const Value r = reference(h, k, l, stl, neutrons, m.sym, m.crystal);
        const std::complex<double> fv = std::polar(double{v.f}, double{v.phase});
        const std::complex<double> fr = std::polar(double{r.f}, double{r.phase});
        const double d = std::abs(fv - fr);
        EXPECT_NEAR(v.fimag, r.fimag, 1e-5 * std::max(double{r.f}, 1e-2 * m.scale))
            << h << " " << k << " " << l;
        worst_abs = std::max(worst_abs, d / m.scale);
        if (r.f >= 0.01f * m.scale) {
          ++strong;
          worst_rel = std::max(worst_rel, d / r.f);
        }
      }
    }
  }
  EXPECT_TRUE(listing.empty()) << notes_text(listing);
  EXPECT_GT(strong, 50);
  EXPECT_LT(worst_rel, 1e-5);
  EXPECT_LT(worst_abs, 5e-7);  // a few units in the last place of the largest |F|
}

TEST(StructureFactorVector, XraysAgreeWithScalarFormulas) {
  for (const Model& m : models(false)) compare(m, false);
}

TEST(StructureFactorVector, NeutronsAgreeWithScalarFormulas) {
  for (const Model& m : models(true)) compare(m, true);
}

// A work area copied for another thread gives the same bits as the original.
TEST(StructureFactorVector, CopiedWorkGivesTheSameBits) {
  const Model m = models(false)[4];
  SfWork w1;
  Notes listing;
  const StructureFactor a = fcalc1(3, 5, 7, 0.4f, m.sym, m.crystal, w1, listing).value();
  SfWork w2 = w1;
  const StructureFactor b = fcalc1(3, 5, 7, 0.4f, m.sym, m.crystal, w2, listing).value();
  EXPECT_EQ(a.f, b.f);
  EXPECT_EQ(a.phase, b.phase);
  EXPECT_EQ(a.imag, b.imag);
}

// The batch of the event search gives every reflection the bits of a single
// call, whatever its lane and its neighbours; reflections that need the
// scalar formulas (and their messages) are left undone, the others are not
// disturbed by them.
struct Single {
  float f = -1, phase = -1, fimag = -1;
  bool failed = false;
  std::string listing;
};

Single single(int h, int k, int l, float stl, bool neutrons, const Model& m) {
  Single r;
  SfWork w;
  Notes listing;
  const std::optional<StructureFactor> sf = neutrons
                                                ? fcalc1_n(h, k, l, m.sym, m.crystal, w, listing)
                                                : fcalc1(h, k, l, stl, m.sym, m.crystal, w, listing);
  r.failed = !sf;
  if (sf) {
    r.f = sf->f;
    r.phase = sf->phase;
    r.fimag = sf->imag;
  }
  r.listing = notes_text(listing);
  return r;
}

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

void expect_lane(const SfBatch& b, int r, const Single& s) {
  EXPECT_EQ(bits(b.f[r]), bits(s.f)) << "lane " << r;
  EXPECT_EQ(bits(b.phase[r]), bits(s.phase)) << "lane " << r;
  EXPECT_EQ(bits(b.fimag[r]), bits(s.fimag)) << "lane " << r;
}

SfBatch batch_of(const std::vector<std::array<int, 3>>& hkl, float stl0, bool neutrons,
                 const Model& m, SfWork& w) {
  SfBatch b;
  b.n = static_cast<int>(hkl.size());
  for (int r = 0; r < b.n; ++r) {
    for (int c = 0; c < 3; ++c) b.hkl[r][c] = hkl[r][c];
    b.stl[r] = stl0 + 0.03f * static_cast<float>(r);
  }
  if (neutrons) {
    fcalc1_n_batch(b, m.sym, m.crystal, w);
  } else {
    fcalc1_batch(b, m.sym, m.crystal, w);
  }
  return b;
}

TEST(StructureFactorVector, BatchLanesGiveTheBitsOfSingleCalls) {
  for (const bool neutrons : {false, true}) {
    for (const Model& m : models(neutrons)) {
      SCOPED_TRACE(m.name + (neutrons ? ", neutrons" : ", X-rays"));
      SfWork w;  // kept across the batches, as in the search
      for (int n : {8, 5, 1}) {
        std::vector<std::array<int, 3>> hkl;
        for (int r = 0; r < n; ++r) hkl.push_back({r - 3, 2 * r - 5, 7 - r});
        const SfBatch b = batch_of(hkl, 0.05f, neutrons, m, w);
        EXPECT_EQ(b.done, (1u << n) - 1);
        for (int r = 0; r < n; ++r) {
          expect_lane(b, r, single(hkl[r][0], hkl[r][1], hkl[r][2], b.stl[r], neutrons, m));
        }
      }
    }
  }
}

// An atom whose quadratic form the group's rotations leave bit for bit as it
// is (isotropic in a tetragonal or orthorhombic group, the monoclinic
// ellipsoid with beta12 = beta23 = 0) takes one temperature factor per
// reflection for all its images: the same bits as the form of every image.
// Groups that mix h and l (cubic) or h and k with a sum (hexagonal), and
// ellipsoids the rotations turn, keep the form of every image.
TEST(StructureFactorVector, OneTemperatureFactorPerAtomGivesTheBitsOfEveryImage) {
  struct Case {
    const char* name;
    int sgno;
    std::array<float, 3> cell;
    std::array<float, 6> b;
    bool same;
  };
  const Case cases[] = {
      {"P 43 21 2 isotropic", 96, {11.f, 11.f, 7.f}, {0.008f, 0.008f, 0.019f, 0, 0, 0}, true},
      {"P 43 21 2 b11 != b22", 96, {11.f, 11.f, 7.f}, {0.008f, 0.009f, 0.019f, 0, 0, 0}, false},
      {"P 21 21 21 diagonal", 19, {9.f, 11.f, 13.f}, {0.007f, 0.005f, 0.004f, 0, 0, 0}, true},
      {"P 21 21 21 b12", 19, {9.f, 11.f, 13.f}, {0.007f, 0.005f, 0.004f, 0.001f, 0, 0}, false},
      {"P 1 21/c 1 b13", 14, {9.f, 11.f, 8.f}, {0.007f, 0.005f, 0.004f, 0, 0.0011f, 0}, true},
      {"P 1 21 1 b13", 4, {9.f, 11.f, 8.f}, {0.007f, 0.005f, 0.004f, 0, 0.0011f, 0}, true},
      {"P 1 21 1 b12", 4, {9.f, 11.f, 8.f}, {0.007f, 0.005f, 0.004f, 0.001f, 0, 0}, false},
      {"P -1 anisotropic", 2, {9.f, 11.f, 8.f}, {0.007f, 0.005f, 0.004f, 0.001f, -0.001f, 0.0005f},
       true},
      {"F m -3 m isotropic", 225, {5.6f, 5.6f, 5.6f}, {0.01f, 0.01f, 0.01f, 0, 0, 0}, false},
      {"P 63 isotropic", 173, {7.f, 7.f, 9.f}, {0.01f, 0.01f, 0.006f, 0.005f, 0, 0}, false},
  };
  for (const bool neutrons : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (neutrons ? ", neutrons" : ", X-rays"));
      Model m = random_model(c.name, c.sgno, 9, neutrons, c.cell, 7, 11);
      for (int j = 0; j < 9; j += 2) m.crystal.atoms[j].b = c.b;  // the others anisotropic
      SfWork one;
      sf_prepare(one, m.sym, m.crystal);
      ASSERT_EQ(one.same_form.size(), 9u);
      EXPECT_EQ(one.same_form[0] != 0, c.same);
      SfWork every = one;  // the same work with every image's form
      std::fill(every.same_form.begin(), every.same_form.end(), 0);
      SfWork forced = one;  // one form per atom where it does not hold: other bits
      std::fill(forced.same_form.begin(), forced.same_form.end(), 0);
      forced.same_form[0] = 1;
      Notes listing;
      int differ = 0, forced_differ = 0;
      for (int h = -m.hmax; h <= m.hmax; ++h) {
        for (int k = -m.hmax; k <= m.hmax; ++k) {
          for (int l = -m.hmax; l <= m.hmax; ++l) {
            const float stl = 0.5f * std::sqrt(h * h / (c.cell[0] * c.cell[0]) +
                                               k * k / (c.cell[1] * c.cell[1]) +
                                               l * l / (c.cell[2] * c.cell[2]));
            const auto a = neutrons ? fcalc1_n(h, k, l, m.sym, m.crystal, one, listing)
                                    : fcalc1(h, k, l, stl, m.sym, m.crystal, one, listing);
            const auto b = neutrons ? fcalc1_n(h, k, l, m.sym, m.crystal, every, listing)
                                    : fcalc1(h, k, l, stl, m.sym, m.crystal, every, listing);
            ASSERT_TRUE(a && b);
            if (bits(a->f) != bits(b->f) || bits(a->phase) != bits(b->phase) ||
                bits(a->imag) != bits(b->imag)) {
              ++differ;
            }
            if (!c.same) {
              const auto f = neutrons ? fcalc1_n(h, k, l, m.sym, m.crystal, forced, listing)
                                      : fcalc1(h, k, l, stl, m.sym, m.crystal, forced, listing);
              ASSERT_TRUE(f);
              if (bits(f->f) != bits(b->f) || bits(f->imag) != bits(b->imag)) ++forced_differ;
            }
          }
        }
      }
      EXPECT_EQ(differ, 0);
      if (!c.same) {
        EXPECT_GT(forced_differ, 0);
      }
    }
  }
}

TEST(StructureFactorVector, BatchLeavesWhatNeedsTheScalarFormulas) {
  Model m = models(false)[2];  // P 1 21/c 1, 23 atoms
  // Atom 5 with a form that is negative when h' k' < 0 (the group has h' = -h).
  m.crystal.atoms[4].b = {0.01f, 0.01f, 0.01f, 0.02f, 0.0f, 0.0f};
  SfWork w;
  const std::vector<std::array<int, 3>> hkl = {{1, 0, 0}, {3, -3, 0}, {0, 0, 2}, {2, 0, 1}};
  SfBatch b = batch_of(hkl, 0.1f, false, m, w);
  EXPECT_EQ(b.done, 0b1101u);  // the negative form's lane only
  for (int r : {0, 2, 3})
    expect_lane(b, r, single(hkl[r][0], hkl[r][1], hkl[r][2], b.stl[r], false, m));
  const Single bad = single(3, -3, 0, b.stl[1], false, m);
  EXPECT_TRUE(bad.failed);
  EXPECT_NE(bad.listing.find("is not positive definite"), std::string::npos);
  // sin(theta)/lambda above 6: not done; fcalc1 gives 0.
  b.stl[2] = 6.5f;
  fcalc1_batch(b, m.sym, m.crystal, w);
  EXPECT_EQ(b.done & 0b0100u, 0u);
}

// An atom of a deck far outside the cell: the lanes whose angles are beyond
// the polynomials' range (h not 0 here: the monoclinic groups keep h' = +-h)
// are left to the scalar formulas, which give a value, without the vector
// code ever converting such an angle to an integer (the sanitizers' run of
// this test says so); the other lanes keep the bits of single calls. With
// the centre (cosines alone) and without (sines too).
TEST(StructureFactorVector, AnAtomFarOutsideTheCellIsLeftToTheScalarFormulas) {
  for (int model : {2, 3}) {  // P 1 21/c 1, P 1 21 1
    Model m = models(false)[static_cast<std::size_t>(model)];
    m.crystal.atoms[0].xyz = {5.5e19f, 0.25f, 0.1f};
    SfWork w;
    const std::vector<std::array<int, 3>> hkl = {{0, 1, 1}, {1, 0, 0}, {0, 2, 0}, {2, 1, 1}};
    const SfBatch b = batch_of(hkl, 0.1f, false, m, w);
    EXPECT_EQ(b.done, 0b0101u) << m.name;
    for (int r : {0, 2}) {
      expect_lane(b, r, single(hkl[r][0], hkl[r][1], hkl[r][2], b.stl[r], false, m));
    }
    for (int r : {1, 3}) {
      EXPECT_FALSE(single(hkl[r][0], hkl[r][1], hkl[r][2], b.stl[r], false, m).failed) << m.name;
    }
  }
}

}  // namespace
}  // namespace korva
