// Structure factors of X-rays and neutrons, and the u-ij / beta-ij
// conversion of the temperature parameters.
//
// F(hkl) = sum over atoms j of occ(j) (fs(t) + i f''(t)) sum over operators n
// of T(j,n) exp(i phi(j,n)), with phi = 2 pi (h' x + k' y + l' z + tau),
// (h' k' l') = (h k l) R(n), tau = (h k l) . t(n), and
// T = exp(-(b1 h'^2 + b2 k'^2 + b3 l'^2 + 2 b4 h'k' + 2 b5 h'l' + 2 b6 k'l')).
// For a centrosymmetric group (inversion at the origin, only one operator of
// each pair R, -R listed) the operator sum is 2 sum T cos phi.
//
// Everything is single precision and the results do not depend on how the
// loops are arranged: the angle and the form of every image in plain float
// arithmetic in the order of these formulas, A(j) and B(j) summed over the
// operators in order, Re and Im over the atoms in order. An atom whose form
// every rotation of the group returns with the same bits (isotropic atoms of
// the orthogonal groups without a threefold axis) has its form and
// temperature factor taken once per reflection: the same T for every image.
// The exponential, sine and cosine of the images are inline polynomials
// evaluated in vector registers (within one or two units in the last place
// of the library functions); they use only correctly rounded IEEE operations
// (the fused multiply-add among them), so that every vector width gives the
// same bits. F stays within about 2e-6 of the plain scalar evaluation with
// the library functions for all but the weakest reflections.
#include "crystal/structure_factor.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "core/constants.hpp"
#include "core/fast_exp.hpp"
#include "core/host_isa.hpp"
#include "core/record.hpp"
#include "crystal/scattering.hpp"

// The image loops are also compiled for AVX2 and AVX-512 and chosen at run
// time; all versions give the same bits. The loops with exp, sin and cos use
// fused multiply-adds, so their vector versions are compiled with FMA and
// chosen by hand (the plain version calls the library's fmaf, slowly, for the
// same bits).

namespace korva {

namespace {

constexpr float kStlMax = 6.0f;

void note_allocation_failure(Notes& notes) {
  static const rec::Layout layout(
      R"L(( /, /, " Dynamical array allocation failed", /, " Number of atoms is to large", /, " Please contact the author of KORVA-xx!" ))L");
  notes.push_back({NoteKind::kError, layout()});
}

// The six temperature parameters of atom j as listed (cross terms undoubled;
// halving the doubled value is exact).
std::array<float, 6> listed_beta(const SfWork& w, int j) {
  return {w.b11[j], w.b22[j], w.b33[j], 0.5f * w.b12x2[j], 0.5f * w.b13x2[j], 0.5f * w.b23x2[j]};
}

// The records of an atom's temperature parameters that do not give a
// temperature factor: the reflection, the quadratic form (its value for
// X-rays), the atom and its parameters b11 b22 b33 b12 b13 b23.
constexpr std::string_view kFormReflection = R"(/, /, "The quadratic form for hkl = ", 3I5)";
constexpr std::string_view kFactorReflection = R"(/, /, "Temperature factor for hkl = ", 3I5)";
constexpr std::string_view kFormNeutrons =
    R"(/, /, "   b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l")";
constexpr std::string_view kFormXrays =
    R"(/, /, "   b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l =", F10.2)";
constexpr std::string_view kFactorNeutrons =
    R"L(/, /, " T=exp(-(b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l)")L";
constexpr std::string_view kFactorXrays =
    R"L(/, /, " T=exp(-(b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l) =", F10.3)L";
constexpr std::string_view kNotPositive = R"(/, /, " of the atom", I4, " is not positive definite")";
constexpr std::string_view kAboveOne = R"(/, /, " of the atom", I4, " is greater than 1!")";
constexpr std::string_view kCheckParameters =
    R"(/, /, "please check the corresponding temperature parameters:", /, 6F10.5)";

// Negative quadratic form of atom j (0-based) for the transformed indices.
[[gnu::noinline, gnu::cold]] void note_negative_form(bool neutrons, int hp, int kp, int lp,
                                                     float q, int j, const SfWork& w,
                                                     Notes& notes) {
  static const rec::Layout xray =
      rec::Layout::of_pieces({kFormReflection, kFormXrays, kNotPositive, kCheckParameters});
  static const rec::Layout neutron =
      rec::Layout::of_pieces({kFormReflection, kFormNeutrons, kNotPositive, kCheckParameters});
  const std::array<float, 6> b = listed_beta(w, j);
  notes.push_back({NoteKind::kWarning,
                   neutrons ? neutron(hp, kp, lp, j + 1, b[0], b[1], b[2], b[3], b[4], b[5])
                            : xray(hp, kp, lp, q, j + 1, b[0], b[1], b[2], b[3], b[4], b[5])});
}

// Temperature factor above 1 for atom j (0-based).
[[gnu::noinline, gnu::cold]] void note_large_factor(bool neutrons, int hp, int kp, int lp,
                                                    float tf, int j, const SfWork& w,
                                                    Notes& notes) {
  static const rec::Layout xray =
      rec::Layout::of_pieces({kFactorReflection, kFactorXrays, kAboveOne, kCheckParameters});
  static const rec::Layout neutron =
      rec::Layout::of_pieces({kFactorReflection, kFactorNeutrons, kAboveOne, kCheckParameters});
  const std::array<float, 6> b = listed_beta(w, j);
  notes.push_back({NoteKind::kError,
                   neutrons ? neutron(hp, kp, lp, j + 1, b[0], b[1], b[2], b[3], b[4], b[5])
                            : xray(hp, kp, lp, tf, j + 1, b[0], b[1], b[2], b[3], b[4], b[5])});
}

// Makes the work arrays ready; false when the reservation failed.
bool work_ready(SfWork& w, const Symmetry& sym, const Crystal& crystal) {
  if (!w.ok || w.crystal != &crystal || w.atoms != crystal.atoms.data() || w.nat != crystal.nat ||
      w.ntyp != crystal.ntyp || w.sym != &sym || w.ns != sym.ns) {
    sf_prepare(w, sym, crystal);
  }
  return !w.failed;
}

// The same, with the error appended to notes when the reservation failed.
bool ensure_work(SfWork& w, const Symmetry& sym, const Crystal& crystal, Notes& notes) {
  if (!work_ready(w, sym, crystal)) {
    note_allocation_failure(notes);
    return false;
  }
  return true;
}

// Angles beyond this size go to the library functions (the three-part
// reduction below is exact up to about 8000 radians).
constexpr float kMaxAngle = 6000.0f;

// Reduction of x to r = x - n pi/2, |r| <= pi/4, with pi/2 split in three
// parts whose first two have so few bits that n times them is exact.
// Returns n; r is accurate to an ulp of r.
[[gnu::always_inline]] inline std::int32_t quarter_turns(float x, float& r) {
  const float rnd = 12582912.0f;
  const float n = std::fma(x, 0.63661977f, rnd) - rnd;
  r = std::fma(n, -1.5703125f, x);
  r = std::fma(n, -4.837512969970703125e-4f, r);
  r = std::fma(n, -7.54978995489188216e-8f, r);
  return static_cast<std::int32_t>(n);
}

// sin r and cos r for |r| <= pi/4 (minimax polynomials in r^2).
[[gnu::always_inline]] inline float sin_small(float r) {
  const float z = r * r;
  const float p = std::fma(std::fma(-1.9515295891e-4f, z, 8.3321608736e-3f), z, -1.6666654611e-1f);
  return std::fma(p * z, r, r);
}
[[gnu::always_inline]] inline float cos_small(float r) {
  const float z = r * r;
  const float p = std::fma(std::fma(2.443315711809948e-5f, z, -1.388731625493765e-3f), z,
                           4.166664568298827e-2f);
  return std::fma(z * z, p, std::fma(-0.5f, z, 1.0f));
}

// cos x from the quadrant n: cos r, -sin r, -cos r, sin r.
[[gnu::always_inline]] inline float cos_of(std::int32_t n, float sr, float cr) {
  const std::uint32_t swap = 0u - (static_cast<std::uint32_t>(n) & 1u);
  const std::uint32_t v =
      (std::bit_cast<std::uint32_t>(cr) & ~swap) | (std::bit_cast<std::uint32_t>(sr) & swap);
  return std::bit_cast<float>(v ^ ((static_cast<std::uint32_t>(n + 1) & 2u) << 30));
}

// sin x from the quadrant n: sin r, cos r, -sin r, -cos r.
[[gnu::always_inline]] inline float sin_of(std::int32_t n, float sr, float cr) {
  const std::uint32_t swap = 0u - (static_cast<std::uint32_t>(n) & 1u);
  const std::uint32_t v =
      (std::bit_cast<std::uint32_t>(sr) & ~swap) | (std::bit_cast<std::uint32_t>(cr) & swap);
  return std::bit_cast<float>(v ^ ((static_cast<std::uint32_t>(n) & 2u) << 30));
}

// cos x alone (centrosymmetric groups), from the half turns: with
// x = (m + 1/2) pi - r, |r| <= pi/2, cos x = (-1)^m sin r. pi is split as
// pi/2 above (k = m + 1/2 has one bit more than the quarter-turn count, the
// products stay exact), and sin r is r + r^3 P(r^2) with a degree-4
// polynomial P fitted to the relative error on |r| <= pi/2 (tools/fit_sine.cpp;
// within 1.7 ulp of sin, sin(pi/2) exactly 1, so cos 0 = 1; the zeros of
// cos x are where r is 0, so they keep their relative accuracy).
[[gnu::always_inline]] inline float cos_half_turns(float x) {
  const float rnd = 12582912.0f;
  const float m = (std::fma(x, 0.31830987f, -0.5f) + rnd) - rnd;
  const float k = m + 0.5f;
  float r = std::fma(k, 3.140625f, -x);
  r = std::fma(k, 9.67502593994140625e-4f, r);
  r = std::fma(k, 1.509957990978376432e-7f, r);
  const float z = r * r;
  float p = -2.5502595591e-08f;
  p = std::fma(p, z, 2.7627049803e-06f);
  p = std::fma(p, z, -1.9843093469e-04f);
  p = std::fma(p, z, 8.3333505318e-03f);
  p = std::fma(p, z, -1.6666667163e-01f);
  const float sr = std::fma(p * z, r, r);
  const std::uint32_t sign = static_cast<std::uint32_t>(static_cast<std::int32_t>(m)) << 31;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(sr) ^ sign);
}

// cos x and, for kSine, sin x (else s is 0).
template <bool kSine>
[[gnu::always_inline]] inline void cos_sin(float x, float& c, float& s) {
  if constexpr (kSine) {
    float r;
    const std::int32_t n = quarter_turns(x, r);
    const float sr = sin_small(r);
    const float cr = cos_small(r);
    c = cos_of(n, sr, cr);
    s = sin_of(n, sr, cr);
  } else {
    c = cos_half_turns(x);
    s = 0.0f;
  }
}

// What one operator contributes to the angle and the form of its images.
struct OperatorTerms {
  int hp, kp, lp;                // transformed indices
  float ph, pk, pl, tau;         // the same as reals, translation term
  float hh, kk, ll, hk, hl, kl;  // monomials of the quadratic form
};

// A transformed index as an integer, truncated toward zero. Only absurd
// inputs (explicit symmetry lines with huge coefficients, indices of a data
// file far beyond any sphere) come near the limit; they are held there, and
// their monomials are formed in 64 bits, so that nothing overflows.
int index_of(float v) {
  constexpr float kLimit = 1e7f;
  if (!(v > -kLimit)) return v != v ? 0 : -static_cast<int>(kLimit);
  if (!(v < kLimit)) return static_cast<int>(kLimit);
  return static_cast<int>(v);
}

float monomial(int a, int b) {
  return static_cast<float>(static_cast<std::int64_t>(a) * static_cast<std::int64_t>(b));
}

OperatorTerms operator_terms(int h, int k, int l, const Symmetry& sym, int n) {
  const float fh = static_cast<float>(h);
  const float fk = static_cast<float>(k);
  const float fl = static_cast<float>(l);
  const auto& r = sym.r[n];
  const auto& t = sym.t[n];
  OperatorTerms o;
  // (h' k' l') = (h k l) R, exact for integral coefficients, truncated.
  o.hp = index_of(fh * r[0][0] + fk * r[1][0] + fl * r[2][0]);
  o.kp = index_of(fh * r[0][1] + fk * r[1][1] + fl * r[2][1]);
  o.lp = index_of(fh * r[0][2] + fk * r[1][2] + fl * r[2][2]);
  o.tau = fh * t[0] + fk * t[1] + fl * t[2];
  o.ph = static_cast<float>(o.hp);
  o.pk = static_cast<float>(o.kp);
  o.pl = static_cast<float>(o.lp);
  // The index monomials of the quadratic form are exact integers.
  o.hh = monomial(o.hp, o.hp);
  o.kk = monomial(o.kp, o.kp);
  o.ll = monomial(o.lp, o.lp);
  o.hk = monomial(o.hp, o.kp);
  o.hl = monomial(o.hp, o.lp);
  o.kl = monomial(o.kp, o.lp);
  return o;
}

// Sums A(j) and B(j) over the operators with the library functions, atom by
// atom. Returns false (its error appended) when a temperature
// factor exceeds 1. The messages keep the atom order: a negative form is
// reported before the factor of the same atom is tested, and nothing after a
// factor above 1 is written. Used when a form is negative or an angle is
// very large.
template <bool kNeutrons>
bool sum_operators_scalar(int h, int k, int l, const Symmetry& sym, SfWork& w, Notes& notes) {
  const int nat = w.nat;
  float* const a = w.a.data();
  float* const b = w.b.data();
  std::fill(a, a + nat, 0.0f);
  std::fill(b, b + nat, 0.0f);
  for (int n = 0; n < sym.ns; ++n) {
    const OperatorTerms o = operator_terms(h, k, l, sym, n);
    for (int j = 0; j < nat; ++j) {
      const float phi = kTwoPiSixDecimals * (o.ph * w.x[j] + o.pk * w.y[j] + o.pl * w.z[j] + o.tau);
      const float q = w.b11[j] * o.hh + w.b22[j] * o.kk + w.b33[j] * o.ll + w.b12x2[j] * o.hk +
                      w.b13x2[j] * o.hl + w.b23x2[j] * o.kl;
      if (q < 0.0f) note_negative_form(kNeutrons, o.hp, o.kp, o.lp, q, j, w, notes);
      // exp(-0) is exactly 1: atoms without thermal motion need no exponential.
      const float tf = q == 0.0f ? 1.0f : std::exp(-q);
      if (tf > 1.0f) {
        note_large_factor(kNeutrons, o.hp, o.kp, o.lp, tf, j, w, notes);
        w.failed_atom = j;
        return false;
      }
      a[j] = a[j] + tf * std::cos(phi);
      if (!sym.centrosymmetric) b[j] = b[j] + tf * std::sin(phi);
    }
  }
  return true;
}

// The contribution of atom j to Re and Im, the products in the order of the
// formulas, with A already doubled for a centrosymmetric group:
//   X-rays, acentric: o (fs A - f'' B) and o (f'' A + fs B); centric: (o fs) A and (o f'') A;
//   neutrons, acentric: (o b) A and (o b) B; centric: (o b) A, and nothing to Im.
enum class Scatterer { kXray, kNeutron };

template <Scatterer kKind, bool kAcentric, class S = float, class A = float>
[[gnu::always_inline]] inline void contribution(float o, const S& s, float d, const A& a, const A& b, A& re,
                                                A& im) {
  if constexpr (kKind == Scatterer::kXray && kAcentric) {
    re = o * (s * a - d * b);
    im = o * (d * a + s * b);
  } else if constexpr (kKind == Scatterer::kXray) {
    re = o * s * a;
    im = o * d * a;
  } else if constexpr (kAcentric) {
    const S ob = o * s;
    re = ob * a;
    im = ob * b;
  } else {
    re = o * s * a;
    im = A{};
  }
}

// What the image loops read of the atoms.
struct AtomArrays {
  const float *x, *y, *z, *b11, *b22, *b33, *b12, *b13, *b23, *occ;
  const unsigned char* same;
};

AtomArrays atom_arrays(const SfWork& w) {
  return {w.x.data(),     w.y.data(),     w.z.data(),     w.b11.data(),
          w.b22.data(),   w.b33.data(),   w.b12x2.data(), w.b13x2.data(),
          w.b23x2.data(), w.occ.data(),   w.same_form.data()};
}

// Re and Im from A(j) and B(j) (sum_operators_scalar), atom by atom in
// order, with fs (and f'') of the types set: the same operations as the
// lanes' sums.
template <Scatterer kKind>
void scalar_atom_sums(bool acentric, const SfWork& w, float& re, float& im) {
  float sr = 0.0f, si = 0.0f;
  for (int j = 0; j < w.nat; ++j) {
    const int t = w.type[j];
    float cr, ci;
    if (acentric) {
      contribution<kKind, true>(w.occ[j], w.fs[t], w.fdp[t], w.a[j], w.b[j], cr, ci);
    } else {
      contribution<kKind, false>(w.occ[j], w.fs[t], w.fdp[t], 2.0f * w.a[j], 0.0f, cr, ci);
    }
    sr = sr + cr;
    si = si + ci;
  }
  re = sr;
  im = si;
}

// T cos phi (into phi) and, for kSine, T sin phi (into q) of the images of a
// block of m atoms with ns operators in kLanes lanes, q holding the quadratic
// form of every image, or, for an atom of same_form, form holding it once per
// lane (the temperature factor is then taken once and serves all images).
template <bool kSine, int kL>
[[gnu::always_inline]] inline void image_terms(int m, int ns, const unsigned char* __restrict same,
                                               float* __restrict form, float* __restrict phi,
                                               float* __restrict q) {
  const int per_atom = ns * kL;
#ifndef __clang__  // GCC's loop pragma; clang does not know it
#pragma GCC ivdep
#endif
  for (int i = 0; i < m * kL; ++i) form[i] = exp_neg(form[i]);
  for (int jj = 0; jj < m; ++jj) {
    float* const qa = q + jj * per_atom;
    if (same[jj]) {
      for (int n = 0; n < ns; ++n) std::memcpy(qa + n * kL, form + jj * kL, sizeof(float) * kL);
    } else {
#ifndef __clang__
#pragma GCC ivdep
#endif
      for (int i = 0; i < per_atom; ++i) qa[i] = exp_neg(qa[i]);
    }
  }
  const int total = m * per_atom;
#ifndef __clang__
#pragma GCC ivdep
#endif
  for (int i = 0; i < total; ++i) {
    const float t = q[i];
    float c, sn;
    cos_sin<kSine>(phi[i], c, sn);
    phi[i] = t * c;
    if constexpr (kSine) q[i] = t * sn;
  }
}

[[gnu::always_inline]] inline void terms_body(bool sine, int m, int ns, const unsigned char* same,
                                              float* form, float* phi, float* q) {
  if (sine) {
    image_terms<true, kSfLanes>(m, ns, same, form, phi, q);
  } else {
    image_terms<false, kSfLanes>(m, ns, same, form, phi, q);
  }
}

KORVA_TARGET_AVX512 void terms_avx512(bool sine, int m, int ns, const unsigned char* same,
                                      float* form, float* phi, float* q) {
  terms_body(sine, m, ns, same, form, phi, q);
}
KORVA_TARGET_AVX2 void terms_avx2(bool sine, int m, int ns, const unsigned char* same, float* form,
                                  float* phi, float* q) {
  terms_body(sine, m, ns, same, form, phi, q);
}
void terms_base(bool sine, int m, int ns, const unsigned char* same, float* form, float* phi,
                float* q) {
  terms_body(sine, m, ns, same, form, phi, q);
}

void terms_of_images(bool sine, int m, int ns, const unsigned char* same, float* form, float* phi,
                     float* q) {
  switch (host_isa()) {
    case Isa::kAvx512:
      terms_avx512(sine, m, ns, same, form, phi, q);
      break;
    case Isa::kAvx2:
      terms_avx2(sine, m, ns, same, form, phi, q);
      break;
    default:
      terms_base(sine, m, ns, same, form, phi, q);
  }
}

// ---- Many reflections at once, one per vector lane.
//
// The same operations as for one reflection, in the same order for every
// lane, so the same bits: the vector runs across the reflections, the atoms
// and operators are taken one after another, and the in-order sums over the
// atoms of all lanes advance together. The atoms go in blocks, each in three
// loops short in their chains of dependent operations: the angles and forms
// of the block's images, their temperature factors and trigonometric terms,
// and the sums.
constexpr int kLanes = kSfLanes;
constexpr int kBlockAtoms = 32;

// The lanes as vectors (GCC vector extensions: each operation is the IEEE
// operation of every lane, whatever width the machine gives them).
using LaneV = float __attribute__((vector_size(4 * kLanes)));
using LaneI = std::int32_t __attribute__((vector_size(4 * kLanes)));

// (The lane vectors are passed between functions by reference only; the
// ABI warning is about vectors passed by value, here in always-inlined
// helpers.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::always_inline]] inline LaneV load_lanes(const float* p) {
  LaneV v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store_lanes(float* p, const LaneV& v) { std::memcpy(p, &v, sizeof v); }

// The lanes of v where fits is set, 0 in the others: an angle or form out of
// range marks its lane odd and is stored as 0, so that the polynomials, which
// the odd lanes pass through with the others, never meet a value beyond
// their range (its integer conversion would be undefined); the odd lanes are
// computed again by the scalar formulas, the others keep their bits.
[[gnu::always_inline]] inline void store_fitting(float* p, const LaneV& v, const LaneI& fits) {
  const LaneI kept = reinterpret_cast<LaneI>(v) & fits;
  std::memcpy(p, &kept, sizeof kept);
}

// The operator terms of the lanes' reflections for one operator.
struct LaneTerms {
  LaneV ph, pk, pl, tau;
  LaneV hh, kk, ll, hk, hl, kl;
};

// The angles and forms of atoms j0 .. j0 + m - 1 under all operators, image
// (atom jj, operator n) of lane r at ((jj ns + n) kLanes + r); the lanes of
// odd are set where a form is negative or an angle very large. An atom of
// same_form has its form once, at form[jj kLanes + r], from the first
// operator's indices (the others give the same bits); the other atoms there
// have 0.
//
// An atom without cross terms (beta12 = beta13 = beta23 = 0, the diagonal
// not negative: the isotropic atoms of an orthogonal cell) skips them: the
// three products are zeros and adding them to a sum that is not -0 leaves
// its bits as they are.
KORVA_TARGET_CLONES void lane_forms(int j0, int m, int ns, const LaneTerms* __restrict ops,
                                    const AtomArrays& at, float* __restrict phi,
                                    float* __restrict q, float* __restrict form, LaneI& odd) {
  LaneI bad = odd;
  for (int jj = 0; jj < m; ++jj) {
    const int j = j0 + jj;
    const float x = at.x[j], y = at.y[j], z = at.z[j];
    const float b11 = at.b11[j], b22 = at.b22[j], b33 = at.b33[j];
    const float b12 = at.b12[j], b13 = at.b13[j], b23 = at.b23[j];
    const bool diagonal = b12 == 0.0f && b13 == 0.0f && b23 == 0.0f && !std::signbit(b11) &&
                          !std::signbit(b22) && !std::signbit(b33);
    const auto form_of = [&](const LaneTerms& o, LaneV& f) {
      f = diagonal ? b11 * o.hh + b22 * o.kk + b33 * o.ll
                   : b11 * o.hh + b22 * o.kk + b33 * o.ll + b12 * o.hk + b13 * o.hl + b23 * o.kl;
    };
    const auto angle = [&](int n) {
      const LaneTerms& o = ops[n];
      const LaneV p = kTwoPiSixDecimals * (o.ph * x + o.pk * y + o.pl * z + o.tau);
      const LaneV ap = reinterpret_cast<LaneV>(reinterpret_cast<LaneI>(p) & 0x7fffffff);
      const LaneI fits = ap <= kMaxAngle;
      bad |= ~fits;
      store_fitting(phi + (jj * ns + n) * kLanes, p, fits);
    };
    if (at.same[j]) {
      LaneV f;
      form_of(ops[0], f);
      const LaneI fits = f >= 0.0f;
      bad |= ~fits;
      store_fitting(form + jj * kLanes, f, fits);
      for (int n = 0; n < ns; ++n) angle(n);
    } else {
      store_lanes(form + jj * kLanes, LaneV{});
      for (int n = 0; n < ns; ++n) {
        LaneV f;
        form_of(ops[n], f);
        const LaneI fits = f >= 0.0f;
        bad |= ~fits;
        store_fitting(q + (jj * ns + n) * kLanes, f, fits);
        angle(n);
      }
    }
  }
  odd = bad;
}

// A(j) and B(j) of the block's atoms over the operators in order, and their
// contributions added to the lanes' Re and Im in atom order (fs of type t,
// lane r at fsl[t kLanes + r]).
template <Scatterer kKind, bool kAcentric>
[[gnu::always_inline]] inline void lane_sums_of(int j0, int m, int ns, const float* __restrict phi,
                                                const float* __restrict q, const SfWork& w,
                                                const float* __restrict fsl, LaneV& re, LaneV& im) {
  const float* __restrict occ = w.occ.data();
  const int* __restrict type = w.type.data();
  const float* __restrict fdp = w.fdp.data();
  LaneV sr = re, si = im;
  for (int jj = 0; jj < m; ++jj) {
    const int j = j0 + jj;
    const int t = type[j];
    const float* pt = phi + jj * ns * kLanes;
    const float* qt = q + jj * ns * kLanes;
    LaneV a = 0.0f + load_lanes(pt);
    LaneV b = LaneV{};
    if constexpr (kAcentric) b = 0.0f + load_lanes(qt);
    for (int n = 1; n < ns; ++n) {
      a = a + load_lanes(pt + n * kLanes);
      if constexpr (kAcentric) b = b + load_lanes(qt + n * kLanes);
    }
    LaneV cr, ci;
    contribution<kKind, kAcentric>(occ[j], load_lanes(fsl + t * kLanes), fdp[t],
                                   kAcentric ? a : 2.0f * a, b, cr, ci);
    sr = sr + cr;
    si = si + ci;
  }
  re = sr;
  im = si;
}

KORVA_TARGET_CLONES void lane_sums(Scatterer kind, bool acentric, int j0, int m, int ns,
                                   const float* phi, const float* q, const SfWork& w,
                                   const float* fsl, LaneV& re, LaneV& im) {
  if (kind == Scatterer::kXray) {
    if (acentric) {
      lane_sums_of<Scatterer::kXray, true>(j0, m, ns, phi, q, w, fsl, re, im);
    } else {
      lane_sums_of<Scatterer::kXray, false>(j0, m, ns, phi, q, w, fsl, re, im);
    }
  } else if (acentric) {
    lane_sums_of<Scatterer::kNeutron, true>(j0, m, ns, phi, q, w, fsl, re, im);
  } else {
    lane_sums_of<Scatterer::kNeutron, false>(j0, m, ns, phi, q, w, fsl, re, im);
  }
}
#pragma GCC diagnostic pop

// Amplitude, phase and imaginary part from Re and Im.
void finish(float re, float im, float& f, float& phase, float& fimag) {
  fimag = im;
  f = std::sqrt(re * re + im * im);
  if (im == 0.0f) {
    phase = re < 0.0f ? kPi : 0.0f;
  } else if (re == 0.0f) {
    phase = im > 0.0f ? kHalfPi : -kHalfPi;
  } else {
    phase = std::atan2(im, re);
    if (phase < -0.001f) phase = phase + kTwoPi;
  }
}

// Scattering power of each type for one reflection, into fs; negative sums
// are cut to 0.
void scattering_powers(const Crystal& crystal, float stl, float* fs) {
  for (int t = 0; t < crystal.ntyp; ++t) {
    const AtomType& type = crystal.types[t];
    const float v = f0(type.coef, stl) + type.fprime;
    fs[t] = v < 0.0f ? 0.0f : v;
  }
}

// f'' of the types (X-rays).
void dispersion(const Crystal& crystal, SfWork& w) {
  for (int t = 0; t < crystal.ntyp; ++t) w.fdp[t] = crystal.types[t].fdprime;
}

// Neutrons: the scattering length is the whole scattering power: no form
// factor, no dispersion, a negative length keeps its sign.
void scattering_lengths(const Crystal& crystal, float* fs) {
  for (int t = 0; t < crystal.ntyp; ++t) fs[t] = crystal.types[t].fprime;
}

// Whether the quadratic form of atom j, evaluated as lane_forms evaluates
// it, gives the same bits for every operator's indices (h' k' l') = (h k l) R
// as for (h k l), whatever hkl. Holds when each R maps the indices to a
// signed permutation that keeps l' = +-l (h' k' either +-h, +-k or +-k, +-h):
// the squares then come back in the same or the first two slots exchanged,
// which the first addition does not see when beta11 = beta22; a cross term
// whose monomial changes sign or slot must have a zero coefficient (a zero
// product of either sign added to a sum that is not -0 changes nothing; the
// diagonal coefficients are not negative, so no partial sum is -0).
// Anything else (an operator mixing h and l, a hexagonal axis, an
// anisotropic ellipsoid the group turns) keeps the form of every image.
bool form_same_for_all(const Symmetry& sym, const SfWork& w, int j) {
  const float b11 = w.b11[j], b22 = w.b22[j], b33 = w.b33[j];
  const float b12 = w.b12x2[j], b13 = w.b13x2[j], b23 = w.b23x2[j];
  if (std::signbit(b11) || std::signbit(b22) || std::signbit(b33) || !(b11 >= 0.0f) ||
      !(b22 >= 0.0f) || !(b33 >= 0.0f) || b12 != b12 || b13 != b13 || b23 != b23) {
    return false;
  }
  for (int n = 0; n < sym.ns; ++n) {
    const auto& r = sym.r[n];
    int from[3];
    float sign[3];
    for (int c = 0; c < 3; ++c) {  // index c of the image is sign[c] times index from[c]
      from[c] = -1;
      for (int i = 0; i < 3; ++i) {
        const float v = r[i][c];
        if (v == 0.0f) continue;
        if (from[c] >= 0 || (v != 1.0f && v != -1.0f)) return false;
        from[c] = i;
        sign[c] = v;
      }
      if (from[c] < 0) return false;
    }
    if (from[2] != 2 || from[0] == from[1]) return false;
    const bool swap = from[0] == 1;
    const bool hk_flips = sign[0] * sign[1] < 0.0f;
    const bool hl_flips = sign[0] * sign[2] < 0.0f;
    const bool kl_flips = sign[1] * sign[2] < 0.0f;
    if (hk_flips && b12 != 0.0f) return false;
    if (swap) {
      // h'l' and k'l' are +-kl and +-hl: their slots exchange.
      if (b11 != b22 || b13 != 0.0f || b23 != 0.0f) return false;
    } else {
      if (hl_flips && b13 != 0.0f) return false;
      if (kl_flips && b23 != 0.0f) return false;
    }
  }
  return true;
}

}  // namespace

void sf_prepare(SfWork& w, const Symmetry& sym, const Crystal& crystal) {
  w.ok = false;
  w.failed = false;
  const size_t nat = static_cast<size_t>(std::max(crystal.nat, 0));
  const size_t ntyp = static_cast<size_t>(std::max(crystal.ntyp, 1));
  const size_t ns = static_cast<size_t>(std::max(sym.ns, 1));
  try {
    for (std::vector<float>* v : {&w.a, &w.b, &w.x, &w.y, &w.z, &w.b11, &w.b22, &w.b33, &w.b12x2,
                                  &w.b13x2, &w.b23x2, &w.occ}) {
      v->assign(nat, 0.0f);
    }
    w.type.assign(nat, 0);
    w.fs.assign(ntyp, 0.0f);
    w.fdp.assign(ntyp, 0.0f);
    w.lane_phi.resize(static_cast<size_t>(kBlockAtoms) * ns * kLanes);
    w.lane_q.resize(static_cast<size_t>(kBlockAtoms) * ns * kLanes);
    w.lane_fs.assign(ntyp * kLanes, 0.0f);
    w.lane_form.assign(static_cast<size_t>(kBlockAtoms) * kLanes, 0.0f);
    w.same_form.assign(nat, 0);
  } catch (const std::exception&) {  // bad_alloc, or a size beyond the limits
    w.failed = true;
    return;
  }
  for (size_t j = 0; j < nat; ++j) {
    const Atom& at = crystal.atoms[j];
    w.x[j] = at.xyz[0];
    w.y[j] = at.xyz[1];
    w.z[j] = at.xyz[2];
    w.b11[j] = at.b[0];
    w.b22[j] = at.b[1];
    w.b33[j] = at.b[2];
    w.b12x2[j] = 2.0f * at.b[3];
    w.b13x2[j] = 2.0f * at.b[4];
    w.b23x2[j] = 2.0f * at.b[5];
    w.occ[j] = at.occ;
    w.type[j] = static_cast<int>(at.typ) - 1;
    w.same_form[j] = form_same_for_all(sym, w, static_cast<int>(j)) ? 1 : 0;
  }
  w.crystal = &crystal;
  w.atoms = crystal.atoms.data();
  w.sym = &sym;
  w.nat = crystal.nat;
  w.ntyp = crystal.ntyp;
  w.ns = sym.ns;
  w.ok = true;
}

namespace {

// The reflections of the batch, one per lane. Lanes needing the scalar
// formulas or out of the X-ray range are not done.
template <Scatterer kKind>
void batch_of(SfBatch& bt, const Symmetry& sym, const Crystal& crystal, SfWork& w) {
  bt.done = 0;
  const int ns = sym.ns;
  if (bt.n <= 0 || bt.n > kLanes || ns < 1 || ns > kMaxOps) return;
  if (!work_ready(w, sym, crystal)) return;  // fcalc1 reports it
  LaneI odd = LaneI{};                       // -1 where a lane is not to be computed
  std::array<LaneTerms, kMaxOps> ops;
  float* const fsl = w.lane_fs.data();
  for (int r = 0; r < kLanes; ++r) {
    // Unused lanes repeat the first reflection.
    const int i = r < bt.n ? r : 0;
    for (int n = 0; n < ns; ++n) {
      LaneTerms& lt = ops[n];
      if (i != r) {
        lt.ph[r] = lt.ph[0], lt.pk[r] = lt.pk[0], lt.pl[r] = lt.pl[0], lt.tau[r] = lt.tau[0];
        lt.hh[r] = lt.hh[0], lt.kk[r] = lt.kk[0], lt.ll[r] = lt.ll[0];
        lt.hk[r] = lt.hk[0], lt.hl[r] = lt.hl[0], lt.kl[r] = lt.kl[0];
        continue;
      }
      const OperatorTerms o = operator_terms(bt.hkl[r][0], bt.hkl[r][1], bt.hkl[r][2], sym, n);
      lt.ph[r] = o.ph, lt.pk[r] = o.pk, lt.pl[r] = o.pl, lt.tau[r] = o.tau;
      lt.hh[r] = o.hh, lt.kk[r] = o.kk, lt.ll[r] = o.ll;
      lt.hk[r] = o.hk, lt.hl[r] = o.hl, lt.kl[r] = o.kl;
    }
    const float stl = kKind == Scatterer::kXray ? bt.stl[i] : 0.0f;
    if (stl > kStlMax) odd[r] = -1;
    for (int t = 0; t < crystal.ntyp; ++t) {
      float v;
      if (i != r) {
        v = fsl[t * kLanes];
      } else if constexpr (kKind == Scatterer::kXray) {
        const AtomType& type = crystal.types[t];
        v = f0(type.coef, stl > kStlMax ? 0.0f : stl) + type.fprime;
        v = v < 0.0f ? 0.0f : v;
      } else {
        v = crystal.types[t].fprime;
      }
      fsl[t * kLanes + r] = v;
    }
  }
  if constexpr (kKind == Scatterer::kXray) dispersion(crystal, w);
  const bool sine = !sym.centrosymmetric;
  const AtomArrays at = atom_arrays(w);
  LaneV re = LaneV{}, im = LaneV{};
  for (int j0 = 0; j0 < w.nat; j0 += kBlockAtoms) {
    const int m = std::min(kBlockAtoms, w.nat - j0);
    lane_forms(j0, m, ns, ops.data(), at, w.lane_phi.data(), w.lane_q.data(), w.lane_form.data(),
               odd);
    terms_of_images(sine, m, ns, w.same_form.data() + j0, w.lane_form.data(), w.lane_phi.data(),
                    w.lane_q.data());
    lane_sums(kKind, sine, j0, m, ns, w.lane_phi.data(), w.lane_q.data(), w, fsl, re, im);
  }
  for (int r = 0; r < bt.n; ++r) {
    if (odd[r] != 0) continue;
    finish(re[r], im[r], bt.f[r], bt.phase[r], bt.fimag[r]);
    bt.re[r] = re[r];
    bt.done |= 1u << r;
  }
}

}  // namespace

void fcalc1_batch(SfBatch& batch, const Symmetry& sym, const Crystal& crystal, SfWork& work) {
  batch_of<Scatterer::kXray>(batch, sym, crystal, work);
}

void fcalc1_n_batch(SfBatch& batch, const Symmetry& sym, const Crystal& crystal, SfWork& work) {
  batch_of<Scatterer::kNeutron>(batch, sym, crystal, work);
}

namespace {

// One reflection in the lanes of a batch; false when it needs the scalar
// formulas (a negative form or a very large angle), which write the
// messages.
template <Scatterer kKind>
std::optional<StructureFactor> single_lane(int h, int k, int l, float stl, const Symmetry& sym,
                                           const Crystal& crystal, SfWork& work) {
  SfBatch b;
  b.n = 1;
  b.hkl[0][0] = h, b.hkl[0][1] = k, b.hkl[0][2] = l;
  b.stl[0] = stl;
  batch_of<kKind>(b, sym, crystal, work);
  if ((b.done & 1u) == 0) return std::nullopt;
  return StructureFactor{b.f[0], b.phase[0], b.fimag[0]};
}

}  // namespace

StructureFactor structure_factor_of(float re, float im) {
  StructureFactor sf;
  finish(re, im, sf.f, sf.phase, sf.imag);
  return sf;
}

std::optional<StructureFactor> fcalc1(int h, int k, int l, float stl, const Symmetry& sym,
                                      const Crystal& crystal, SfWork& work, Notes& notes) {
  work.failed_atom = -1;
  if (!ensure_work(work, sym, crystal, notes)) return std::nullopt;
  if (stl > kStlMax) return StructureFactor{};
  if (auto sf = single_lane<Scatterer::kXray>(h, k, l, stl, sym, crystal, work)) return sf;
  scattering_powers(crystal, stl, work.fs.data());
  dispersion(crystal, work);
  if (!sum_operators_scalar<false>(h, k, l, sym, work, notes)) return std::nullopt;
  float re, im;
  scalar_atom_sums<Scatterer::kXray>(!sym.centrosymmetric, work, re, im);
  return structure_factor_of(re, im);
}

std::optional<StructureFactor> fcalc1_n(int h, int k, int l, const Symmetry& sym,
                                        const Crystal& crystal, SfWork& work, Notes& notes) {
  work.failed_atom = -1;
  if (!ensure_work(work, sym, crystal, notes)) return std::nullopt;
  if (auto sf = single_lane<Scatterer::kNeutron>(h, k, l, 0.0f, sym, crystal, work)) return sf;
  scattering_lengths(crystal, work.fs.data());
  if (!sum_operators_scalar<true>(h, k, l, sym, work, notes)) return std::nullopt;
  float re, im;
  scalar_atom_sums<Scatterer::kNeutron>(!sym.centrosymmetric, work, re, im);
  return structure_factor_of(re, im);
}

DeckFault temperature_fault(int atom, int deck_atoms) {
  if (atom < 0 || deck_atoms < 1) return {};
  const int line = atom % deck_atoms;
  return {.line = "9",
          .atom = line,
          .value = 5,
          .values = 6,
          .why = "give atom " + std::to_string(line + 1) +
                 " a temperature factor above 1; they must form a positive definite quadratic "
                 "form"};
}

void u_to_beta(Crystal& crystal, const Lattice& lat) {
  if (crystal.uinput == 0) return;
  constexpr float kTwoPiSq = 19.739208f;
  const float as2 = lat.as * lat.as;
  const float bs2 = lat.bs * lat.bs;
  const float cs2 = lat.cs * lat.cs;
  for (int j = 0; j < crystal.nat; ++j) {
    Atom& at = crystal.atoms[j];
    at.u = at.b;
    const std::array<float, 6>& u = at.u;
    at.b[0] = kTwoPiSq * as2 * u[0];
    at.b[1] = kTwoPiSq * bs2 * u[1];
    at.b[2] = kTwoPiSq * cs2 * u[2];
    at.b[3] = kTwoPiSq * lat.as * lat.bs * u[3];
    at.b[4] = kTwoPiSq * lat.as * lat.cs * u[4];
    at.b[5] = kTwoPiSq * lat.bs * lat.cs * u[5];
  }
}

std::array<float, 6> beta_to_u(const std::array<float, 6>& beta, const Lattice& lat) {
  constexpr float kInvTwoPiSq = 0.05066059f;
  return {kInvTwoPiSq * beta[0] / (lat.as * lat.as), kInvTwoPiSq * beta[1] / (lat.bs * lat.bs),
          kInvTwoPiSq * beta[2] / (lat.cs * lat.cs), kInvTwoPiSq * beta[3] / (lat.as * lat.bs),
          kInvTwoPiSq * beta[4] / (lat.as * lat.cs), kInvTwoPiSq * beta[5] / (lat.bs * lat.cs)};
}

}  // namespace korva
