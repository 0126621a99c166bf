#include "dynamical/n_beam.hpp"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace korva::dynamical {

namespace {

using Matrix = Eigen::MatrixXcd;
using Vector = Eigen::VectorXcd;

constexpr double kPi = std::numbers::pi;
constexpr double kAngstromPerMicrometre = 1.0e4;
const Complex kI{0.0, 1.0};
// Eigenvalues closer than this (times the companion matrix's norm) are one
// cluster, whose eigenvectors are the null space of (L - q I).
constexpr double kClusterTolerance = 1.0e-11;
// An eigenvalue with |Im q| below this (times the norm) is a propagating
// wave, sorted by the direction of its power flow.
constexpr double kRealTolerance = 1.0e-12;
// A cross product shorter than this is parallel.
constexpr double kParallel = 1.0e-8;

Vector3 add(const Vector3& a, const Vector3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vector3 scaled(const Vector3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Vector3& a) { return std::sqrt(dot(a, a)); }

struct Wave {
  double g = 0.0;    // n.p_j
  double beta = 0.0; // |p_j|^2 - 1
  Complex w;         // vacuum normal component, Im w >= 0
  std::array<Vector3, 2> e{};  // sigma_j, pi_j
};

std::vector<Wave> waves(const NBeamCrystal& c, double k, const Vector3& n) {
  std::vector<Wave> out;
  const Vector3 s0 = scaled(c.incident, 1.0 / k);
  for (const Vector3& h : c.beams) {
    Wave w;
    const Vector3 p = add(s0, scaled(h, 1.0 / k));
    w.g = dot(n, p);
    w.beta = dot(p, p) - 1.0;
    const Vector3 t = add(p, scaled(n, -w.g));
    w.w = std::sqrt(Complex(1.0 - dot(t, t), 0.0));
    const Vector3 u = scaled(p, 1.0 / norm(p));
    Vector3 s = cross(u, c.sigma_reference);
    if (norm(s) < kParallel * norm(c.sigma_reference)) {
      // The reference along the wave: any perpendicular will do.
      s = cross(u, std::abs(u[0]) < 0.9 ? Vector3{1.0, 0.0, 0.0} : Vector3{0.0, 1.0, 0.0});
    }
    w.e[0] = scaled(s, 1.0 / norm(s));
    w.e[1] = cross(u, w.e[0]);
    out.push_back(w);
  }
  return out;
}

// The eigenwaves: q and the 2N components x, normalised.
struct Eigenwave {
  Complex q;
  Vector x;
};

// Q(q) = q^2 + 2 q G + A of the quadratic eigenproblem and its derivative.
struct Quadratic {
  Matrix a;  // B - M
  Vector g;  // 2N diagonal of G
  Matrix at(Complex q) const {
    Matrix m = a;
    for (Eigen::Index r = 0; r < g.size(); ++r) m(r, r) += q * q + 2.0 * q * g[r];
    return m;
  }
};

// The eigenvalues of the companion matrix carry absolute errors of the order
// of its norm times the rounding, far more than the small physical q can
// bear over a plate of 1e8 wavelengths (|exp(2 pi i q K t)| must be 1 for a
// real q to 1e-10). Each eigenvalue is refined by Newton's step on the
// smallest singular value of Q(q) itself, whose entries are of the order of
// q: dq = -(y^H Q x) / (y^H Q' x), x and y its right and left singular
// vectors; a real root of the non-absorbing crystal (Q Hermitian) stays real.
// The eigenvectors of a cluster of m eigenvalues are the m singular vectors
// of Q(q) with the smallest singular values.
constexpr int kNewtonSteps = 4;

std::vector<Eigenwave> eigenwaves(const Matrix& l, const Quadratic& quad, int m) {
  const Eigen::ComplexEigenSolver<Matrix> solver(l, false);
  if (solver.info() != Eigen::Success) {
    throw std::runtime_error("the eigenvalues of the fundamental equations did not converge");
  }
  const Vector& q = solver.eigenvalues();
  const int size = static_cast<int>(q.size());
  const double scale = std::max(1.0, l.cwiseAbs().rowwise().sum().maxCoeff());
  std::vector<bool> done(size, false);
  std::vector<Eigenwave> out;
  for (int i = 0; i < size; ++i) {
    if (done[i]) continue;
    std::vector<int> cluster;
    Complex root = 0.0;
    for (int j = i; j < size; ++j) {
      if (!done[j] && std::abs(q[j] - q[i]) < kClusterTolerance * scale) {
        cluster.push_back(j);
        root += q[j];
        done[j] = true;
      }
    }
    const int count = static_cast<int>(cluster.size());
    root /= static_cast<double>(count);
    for (int step = 0; step < kNewtonSteps; ++step) {
      const Eigen::JacobiSVD<Matrix> svd(quad.at(root), Eigen::ComputeFullU | Eigen::ComputeFullV);
      const Vector x = svd.matrixV().col(m - 1);
      const Vector y = svd.matrixU().col(m - 1);
      Vector dx = x;
      for (int r = 0; r < m; ++r) dx[r] *= 2.0 * root + 2.0 * quad.g[r];
      const Complex slope = y.dot(dx);
      if (std::abs(slope) == 0.0) break;
      root -= y.dot(quad.at(root) * x) / slope;
    }
    const Eigen::JacobiSVD<Matrix> svd(quad.at(root), Eigen::ComputeFullV);
    for (int k = 0; k < count; ++k) {
      // The smallest singular values are last.
      Eigenwave e;
      e.q = root;
      e.x = svd.matrixV().col(m - 1 - k);
      out.push_back(e);
    }
  }
  return out;
}

}  // namespace

std::vector<Complex> susceptibility_matrix(const std::vector<Vector3>& beams,
                                           const std::function<Complex(const Vector3&)>& chi) {
  const std::size_t n = beams.size();
  std::vector<Complex> out(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) out[i * n + j] = chi(add(beams[i], scaled(beams[j], -1.0)));
  }
  return out;
}

NBeamField n_beam_field(const NBeamCrystal& c, std::array<Complex, 2> polarisation) {
  const int nb = static_cast<int>(c.beams.size());
  if (nb < 1 || c.chi.size() != static_cast<std::size_t>(nb * nb)) {
    throw std::invalid_argument("the susceptibility matrix does not match the beams");
  }
  const double k = norm(c.incident);
  const Vector3 n = scaled(c.normal, 1.0 / norm(c.normal));
  const std::vector<Wave> wv = waves(c, k, n);
  if (wv[0].g <= 0.0) throw std::invalid_argument("the incident wave does not enter the crystal");
  const int m = 2 * nb;
  // The companion matrix of q^2 + 2 q G + (B - M).
  Matrix l = Matrix::Zero(2 * m, 2 * m);
  l.topRightCorner(m, m) = Matrix::Identity(m, m);
  for (int j = 0; j < nb; ++j) {
    for (int a = 0; a < 2; ++a) {
      const int r = 2 * j + a;
      for (int i = 0; i < nb; ++i) {
        for (int b = 0; b < 2; ++b) {
          l(m + r, 2 * i + b) = c.chi[j * nb + i] * dot(wv[j].e[a], wv[i].e[b]);
        }
      }
      l(m + r, r) -= wv[j].beta;
      l(m + r, m + r) = -2.0 * wv[j].g;
    }
  }
  Quadratic quad;
  quad.a = -l.bottomLeftCorner(m, m);
  quad.g = -0.5 * l.bottomRightCorner(m, m).diagonal();
  const std::vector<Eigenwave> all = eigenwaves(l, quad, m);
  const double scale = std::max(1.0, l.cwiseAbs().rowwise().sum().maxCoeff());
  NBeamField field;
  for (const Eigenwave& e : all) field.q.push_back(e.q);

  const double len = std::sqrt(std::norm(polarisation[0]) + std::norm(polarisation[1]));
  if (len == 0.0) throw std::invalid_argument("the incident wave has no amplitude");
  const std::array<Complex, 2> d{polarisation[0] / len, polarisation[1] / len};
  const Complex w0 = wv[0].w;
  const bool semi = c.thickness_um == kSemiInfinite;
  const double t = semi ? 0.0 : c.thickness_um * kAngstromPerMicrometre * k;  // in units of 1/K

  // The eigenwaves taken: a plate all 4N, each referred to the surface at
  // which it is smallest; the semi-infinite crystal the 2N that decay into
  // it or, propagating, carry power into it.
  std::vector<Eigenwave> kept;
  std::vector<double> origin;
  for (const Eigenwave& e : all) {
    if (!semi) {
      kept.push_back(e);
      origin.push_back(e.q.imag() >= 0.0 ? 0.0 : t);
      continue;
    }
    bool inward = e.q.imag() > 0.0;
    if (std::abs(e.q.imag()) <= kRealTolerance * scale) {
      double flow = 0.0;
      for (int r = 0; r < m; ++r) flow += std::norm(e.x[r]) * (wv[r / 2].g + e.q.real());
      inward = flow > 0.0;
    }
    if (inward) {
      kept.push_back(e);
      origin.push_back(0.0);
    }
  }
  if (static_cast<int>(kept.size()) != m * (semi ? 1 : 2)) {
    throw std::runtime_error("the eigenwaves do not match the boundary conditions");
  }
  const int nk = static_cast<int>(kept.size());
  // Unknowns: the eigenwaves' amplitudes, then the m waves leaving through
  // the entrance surface, then (plate) the m leaving through the back one.
  const int unknowns = nk + m * (semi ? 1 : 2);
  Matrix sys = Matrix::Zero(unknowns, unknowns);
  Vector rhs = Vector::Zero(unknowns);
  const auto phase = [&](int p, double z) {
    return std::exp(2.0 * kPi * kI * kept[p].q * (z - origin[p]));
  };
  for (int r = 0; r < m; ++r) {
    const Wave& w = wv[r / 2];
    for (int p = 0; p < nk; ++p) {
      const Complex at0 = kept[p].x[r] * phase(p, 0.0);
      sys(r, p) = at0;
      sys(m + r, p) = at0 * (w.g + kept[p].q);
      if (!semi) {
        const Complex att = kept[p].x[r] * phase(p, t);
        sys(2 * m + r, p) = att;
        sys(3 * m + r, p) = att * (w.g + kept[p].q);
      }
    }
    sys(r, nk + r) = -1.0;
    sys(m + r, nk + r) = w.w;
    if (!semi) {
      sys(2 * m + r, nk + m + r) = -1.0;
      sys(3 * m + r, nk + m + r) = -w.w;
    }
    if (r < 2) {
      rhs[r] = d[r];
      rhs[m + r] = d[r] * w0;
    }
  }
  const Vector amp = sys.fullPivLu().solve(rhs);
  field.beams.resize(nb);
  for (int r = 0; r < m; ++r) {
    const double flux = wv[r / 2].w.real() / w0.real();
    field.beams[r / 2].reflected[r % 2] = std::norm(amp[nk + r]) * flux;
    if (!semi) field.beams[r / 2].transmitted[r % 2] = std::norm(amp[nk + m + r]) * flux;
  }
  return field;
}

}  // namespace korva::dynamical
