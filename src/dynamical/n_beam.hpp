// N-beam dynamical diffraction by a perfect crystal plate or a semi-infinite
// crystal: the fundamental equations of N waves (000 included), both
// polarisation states of every wave, solved as one linear eigenproblem for
// the common deviation q of the wavevectors along the surface normal, and the
// boundary conditions at the crystal's surfaces; the power each beam carries
// out through the entrance and the back surface, per polarisation state.
//
// Follows Colella, R. (1974). Acta Cryst. A30, 413, and Stetsko, Yu. P. &
// Chang, S.-L. (1997). Acta Cryst. A53, 28. Wavevectors in units of
// K = 1/lambda (reciprocal vectors h_j in 1/angstrom, |h| = 1/d): inside the
// crystal k_j = k_0 + h_j + q n, n the inward normal of the entrance surface.
// With p_j = k_0 + h_j, beta_j = |p_j|^2 - 1, g_j = n.p_j and the D-field of
// wave j written in the polarisation basis sigma_j, pi_j perpendicular to
// p_j, the fundamental equations
//   (k_j^2 - K^2) D_j = K^2 sum_l chi(h_j - h_l) [D_l]_perp j
// become, q kept to second order (no linearisation of the dispersion
// surface, so that waves grazing the surface are treated too),
//   (q^2 + 2 q G + B - M) x = 0,   M_{ja,lb} = chi(h_j - h_l) e_j^a . e_l^b,
// x the 2N components D_j^a, G = diag(g_j), B = diag(beta_j); with y = q x
// the linear 4N x 4N eigenproblem [0 I; M - B -2G] (x, y) = q (x, y). Its 4N
// eigenwaves are the N waves of each polarisation both toward and against
// the surface. In vacuum every wave j has the tangential wavevector of p_j
// and the normal component +-w_j, w_j = sqrt(1 - |p_j - g_j n|^2); each
// component D_j^a and its derivative along n are continuous at both surfaces
// (for sigma the continuity of the tangential E and H; for pi to the order
// of chi). Without absorption the power of the waves is then conserved
// exactly.
//
// The semi-infinite crystal keeps the 2N eigenwaves that decay into it (Im q
// > 0) or, propagating, carry power into it (sum_ja |D_j^a|^2 (g_j + q) > 0);
// the plate all 4N, each referred to the surface at which it is smallest so
// that a thick absorbing plate does not overflow.
//
// The eigensolver is Eigen 3.4's ComplexEigenSolver (complex Schur form),
// rather than LAPACK's zgeev: header-only, no Fortran runtime or BLAS to
// link, a template over std::complex<double>. Its eigenvalues carry absolute
// errors of the order of the companion matrix's norm (about 1) times the
// rounding, too much for the physical q (of the order of chi) over a plate
// of 1e8 wavelengths; each is refined by Newton's steps on the smallest
// singular value of Q(q) itself (Eigen's JacobiSVD), whose singular vectors
// are the eigenwave, also for a cluster of degenerate roots (the two
// polarisation states of an uncoupled wave), where a triangular
// back-substitution (Eigen's eigenvectors and zgeev's alike) would not give
// independent vectors.
#pragma once

#include "dynamical/two_beam.hpp"

#include <array>
#include <complex>
#include <functional>
#include <vector>

namespace korva::dynamical {

using Vector3 = std::array<double, 3>;

// A crystal and its incident wave. beams[0] is 000; chi is N x N, row-major,
// chi[i * N + j] = chi(h_i - h_j) in the convention of two_beam.hpp
// (absorption Im chi > 0 on the diagonal). sigma_j = (p_j x sigma_reference) / |..|,
// pi_j = p_j x sigma_j / |p_j|; polarisation is (D_sigma, D_pi) of the incident
// wave in that basis of beam 0 (normalised by the solver).
struct NBeamCrystal {
  std::vector<Vector3> beams;
  std::vector<Complex> chi;
  Vector3 incident{};          // k_0 in 1/angstrom, |k_0| = 1/lambda
  Vector3 normal{0.0, 0.0, 1.0};
  Vector3 sigma_reference{0.0, 0.0, 1.0};
  double thickness_um = kSemiInfinite;
};

// chi(h_i - h_j) of every pair of beams from a function of the reciprocal
// vector.
std::vector<Complex> susceptibility_matrix(const std::vector<Vector3>& beams,
                                           const std::function<Complex(const Vector3&)>& chi);

// The power (flux ratio |D_j|^2 w_j / w_0) of beam j per polarisation state
// (0 sigma, 1 pi), out through the entrance surface (reflected) and through
// the back surface (transmitted; 0 for the semi-infinite crystal).
struct BeamPower {
  std::array<double, 2> reflected{};
  std::array<double, 2> transmitted{};
  double total() const { return reflected[0] + reflected[1] + transmitted[0] + transmitted[1]; }
};

struct NBeamField {
  std::vector<BeamPower> beams;
  std::vector<Complex> q;  // the 4N eigenvalues, in units of K
};

NBeamField n_beam_field(const NBeamCrystal& crystal, std::array<Complex, 2> polarisation);

}  // namespace korva::dynamical
