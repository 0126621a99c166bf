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
// Everything is single precision, evaluated in the order of these formulas,
// so that the results do not depend on how the loops are arranged.
#include "crystal/structure_factor.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <ostream>

#include "crystal/scattering.hpp"
#include "run/record.hpp"

namespace korva {

namespace {

constexpr float kTwoPi = 6.283185f;        // in the angle phi
constexpr float kTwoPiPhase = 6.2831855f;  // added to a negative phase
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kStlMax = 6.0f;

void write_allocation_failure(std::ostream& listing) {
  static const rec::Layout layout(
      R"L(( /, /, " Dynamical array allocation failed", /, " Number of atoms is to large", /, " Please contact the author of KORVA-xx!" ))L");
  listing << layout();
}

// The six temperature parameters of atom j as listed (cross terms undoubled;
// halving the doubled value is exact).
std::array<float, 6> listed_beta(const SfWork& w, int j) {
  return {w.b11[j], w.b22[j], w.b33[j], 0.5f * w.b12x2[j], 0.5f * w.b13x2[j], 0.5f * w.b23x2[j]};
}

// Negative quadratic form of atom j (0-based) for the transformed indices.
[[gnu::noinline, gnu::cold]] void write_negative_form(bool neutrons, int hp, int kp, int lp,
                                                      float q, int j, const SfWork& w,
                                                      std::ostream& listing) {
  static const rec::Layout xray(
      R"L(( /, /, "The quadratic form for hkl = ", 3I5, /, /, "   b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l =", F10.2, /, /, " of the atom", I4, " is not positive definite", /, /, "please check the corresponding temperature parameters:", /, 6F10.5 ))L");
  static const rec::Layout neutron(
      R"L(( /, /, "The quadratic form for hkl = ", 3I5, /, /, "   b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l", /, /, " of the atom", I4, " is not positive definite", /, /, "please check the corresponding temperature parameters:", /, 6F10.5 ))L");
  const std::array<float, 6> b = listed_beta(w, j);
  if (neutrons) {
    listing << neutron(hp, kp, lp, j + 1, b[0], b[1], b[2], b[3], b[4], b[5]);
  } else {
    listing << xray(hp, kp, lp, q, j + 1, b[0], b[1], b[2], b[3], b[4], b[5]);
  }
}

// Temperature factor above 1 for atom j (0-based).
[[gnu::noinline, gnu::cold]] void write_large_factor(bool neutrons, int hp, int kp, int lp,
                                                     float tf, int j, const SfWork& w,
                                                     std::ostream& listing) {
  static const rec::Layout xray(
      R"L(( /, /, "Temperature factor for hkl = ", 3I5, /, /, " T=exp(-(b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l) =", F10.3, /, /, " of the atom", I4, " is greater than 1!", /, /, "please check the corresponding temperature parameters:", /, 6F10.5 ))L");
  static const rec::Layout neutron(
      R"L(( /, /, "Temperature factor for hkl = ", 3I5, /, /, " T=exp(-(b1*h*h+b2*k*k+b3*l*l+2*b4*h*k+2*b5*h*l+2*b6*k*l)", /, /, " of the atom", I4, " is greater than 1!", /, /, "please check the corresponding temperature parameters:", /, 6F10.5 ))L");
  const std::array<float, 6> b = listed_beta(w, j);
  if (neutrons) {
    listing << neutron(hp, kp, lp, j + 1, b[0], b[1], b[2], b[3], b[4], b[5]);
  } else {
    listing << xray(hp, kp, lp, tf, j + 1, b[0], b[1], b[2], b[3], b[4], b[5]);
  }
}

// Makes the work arrays ready for this crystal; on a failed reservation
// writes the message and sets errflag.
bool ensure_work(SfWork& w, const Symmetry& sym, const Crystal& crystal, std::ostream& listing,
                 int& errflag) {
  if (!w.ok || w.crystal != &crystal || w.atoms != crystal.atoms.data() || w.nat != crystal.nat ||
      w.ntyp != crystal.ntyp) {
    sf_prepare(w, sym, crystal);
  }
  if (w.failed) {
    write_allocation_failure(listing);
    errflag = 1;
    return false;
  }
  return true;
}

// Sums A(j) and B(j) over the operators. Returns false (message written,
// errflag set) when a temperature factor exceeds 1.
//
// Per operator the angles and quadratic forms of all atoms are formed first
// (plain single-precision arithmetic, the same in any loop form), then the
// temperature factors, then the trigonometric terms. The messages keep the
// atom order: a negative form is reported before the factor of the same atom
// is tested, and nothing after a factor above 1 is written.
template <bool kNeutrons>
bool sum_operators(int h, int k, int l, const Symmetry& sym, SfWork& w, std::ostream& listing,
                   int& errflag) {
  const int nat = w.nat;
  float* const a = w.a.data();
  float* const b = w.b.data();
  float* const phi = w.phi.data();
  float* const q = w.q.data();
  float* const tf = w.tf.data();
  const float* const x = w.x.data();
  const float* const y = w.y.data();
  const float* const z = w.z.data();
  const float* const b11 = w.b11.data();
  const float* const b22 = w.b22.data();
  const float* const b33 = w.b33.data();
  const float* const b12 = w.b12x2.data();
  const float* const b13 = w.b13x2.data();
  const float* const b23 = w.b23x2.data();
  std::fill(a, a + nat, 0.0f);
  std::fill(b, b + nat, 0.0f);

  const float fh = static_cast<float>(h);
  const float fk = static_cast<float>(k);
  const float fl = static_cast<float>(l);
  for (int n = 0; n < sym.ns; ++n) {
    const auto& r = sym.r[n];
    const auto& t = sym.t[n];
    // (h' k' l') = (h k l) R, exact for integral coefficients, truncated.
    const int hp = static_cast<int>(fh * r[0][0] + fk * r[1][0] + fl * r[2][0]);
    const int kp = static_cast<int>(fh * r[0][1] + fk * r[1][1] + fl * r[2][1]);
    const int lp = static_cast<int>(fh * r[0][2] + fk * r[1][2] + fl * r[2][2]);
    const float tau = fh * t[0] + fk * t[1] + fl * t[2];
    const float ph = static_cast<float>(hp);
    const float pk = static_cast<float>(kp);
    const float pl = static_cast<float>(lp);
    // The index monomials of the quadratic form are exact integers.
    const float hh = static_cast<float>(hp * hp);
    const float kk = static_cast<float>(kp * kp);
    const float ll = static_cast<float>(lp * lp);
    const float hk = static_cast<float>(hp * kp);
    const float hl = static_cast<float>(hp * lp);
    const float kl = static_cast<float>(kp * lp);

    for (int j = 0; j < nat; ++j) {
      phi[j] = kTwoPi * (ph * x[j] + pk * y[j] + pl * z[j] + tau);
    }
    bool negative = false;
    for (int j = 0; j < nat; ++j) {
      q[j] = b11[j] * hh + b22[j] * kk + b33[j] * ll + b12[j] * hk + b13[j] * hl + b23[j] * kl;
      negative |= q[j] < 0.0f;
    }

    // exp(-0) is exactly 1: atoms without thermal motion need no exponential.
    if (!negative) {
      for (int j = 0; j < nat; ++j) tf[j] = q[j] == 0.0f ? 1.0f : std::exp(-q[j]);
    } else {
      for (int j = 0; j < nat; ++j) {
        if (q[j] < 0.0f) write_negative_form(kNeutrons, hp, kp, lp, q[j], j, w, listing);
        tf[j] = q[j] == 0.0f ? 1.0f : std::exp(-q[j]);
        if (tf[j] > 1.0f) {
          write_large_factor(kNeutrons, hp, kp, lp, tf[j], j, w, listing);
          errflag = 1;
          return false;
        }
      }
    }

    if (sym.centric == 1) {
      // B is not used for a centrosymmetric group.
      for (int j = 0; j < nat; ++j) a[j] = a[j] + tf[j] * std::cos(phi[j]);
    } else {
      for (int j = 0; j < nat; ++j) {
        a[j] = a[j] + tf[j] * std::cos(phi[j]);
        b[j] = b[j] + tf[j] * std::sin(phi[j]);
      }
    }
  }
  if (sym.centric == 1) {
    for (int j = 0; j < nat; ++j) a[j] = 2.0f * a[j];
  }
  return true;
}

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
    if (phase < -0.001f) phase = phase + kTwoPiPhase;
  }
}

}  // namespace

void sf_prepare(SfWork& w, const Symmetry& /*sym*/, const Crystal& crystal) {
  w.ok = false;
  w.failed = false;
  const size_t nat = static_cast<size_t>(std::max(crystal.nat, 0));
  const size_t ntyp = static_cast<size_t>(std::max(crystal.ntyp, 0));
  try {
    for (std::vector<float>* v : {&w.a, &w.b, &w.x, &w.y, &w.z, &w.b11, &w.b22, &w.b33, &w.b12x2,
                                  &w.b13x2, &w.b23x2, &w.occ, &w.phi, &w.q, &w.tf}) {
      v->resize(nat);
    }
    w.type.resize(nat);
    w.fs.resize(ntyp);
    w.fdp.resize(ntyp);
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
  }
  w.crystal = &crystal;
  w.atoms = crystal.atoms.data();
  w.nat = crystal.nat;
  w.ntyp = crystal.ntyp;
  w.ok = true;
}

void fcalc1(int h, int k, int l, float stl, float& f, float& phase, float& fimag,
            const Symmetry& sym, const Crystal& crystal, SfWork& work, std::ostream& listing,
            int& errflag) {
  if (!ensure_work(work, sym, crystal, listing, errflag)) return;
  if (stl > kStlMax) {
    f = 0.0f;
    phase = 0.0f;
    return;
  }
  if (!sum_operators<false>(h, k, l, sym, work, listing, errflag)) return;

  // Scattering power of each type, once per call; negative sums are cut to 0.
  for (int t = 0; t < work.ntyp; ++t) {
    const AtomType& type = crystal.types[t];
    float fst = f0(type.coef, stl) + type.fprime;
    if (fst < 0.0f) fst = 0.0f;
    work.fs[t] = fst;
    work.fdp[t] = type.fdprime;
  }

  const float* const a = work.a.data();
  const float* const b = work.b.data();
  float re = 0.0f;
  float im = 0.0f;
  if (sym.centric == 2) {
    for (int j = 0; j < work.nat; ++j) {
      const int t = work.type[j];
      const float o = work.occ[j];
      re = re + o * (work.fs[t] * a[j] - work.fdp[t] * b[j]);
      im = im + o * (work.fdp[t] * a[j] + work.fs[t] * b[j]);
    }
  } else {
    for (int j = 0; j < work.nat; ++j) {
      const int t = work.type[j];
      const float o = work.occ[j];
      re = re + o * work.fs[t] * a[j];
      im = im + o * work.fdp[t] * a[j];
    }
  }
  finish(re, im, f, phase, fimag);
}

void fcalc1_n(int h, int k, int l, float& f, float& phase, float& fimag, const Symmetry& sym,
              const Crystal& crystal, SfWork& work, std::ostream& listing, int& errflag) {
  if (!ensure_work(work, sym, crystal, listing, errflag)) return;
  if (!sum_operators<true>(h, k, l, sym, work, listing, errflag)) return;

  // The scattering length is the whole scattering power: no form factor, no
  // dispersion, a negative length keeps its sign.
  for (int t = 0; t < work.ntyp; ++t) work.fs[t] = crystal.types[t].fprime;

  const float* const a = work.a.data();
  const float* const b = work.b.data();
  float re = 0.0f;
  float im = 0.0f;
  if (sym.centric == 2) {
    for (int j = 0; j < work.nat; ++j) {
      const float o = work.occ[j];
      const float bt = work.fs[work.type[j]];
      re = re + o * bt * a[j];
      im = im + o * bt * b[j];
    }
  } else {
    for (int j = 0; j < work.nat; ++j) {
      re = re + work.occ[j] * work.fs[work.type[j]] * a[j];
    }
  }
  finish(re, im, f, phase, fimag);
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
