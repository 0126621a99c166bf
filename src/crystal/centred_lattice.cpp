#include "crystal/centred_lattice.hpp"

#include <cmath>

#include "crystal/symmetry.hpp"

namespace korva {

namespace {

// h.t within this of a whole number is whole: the translations are read
// from the deck as single-precision numbers (1/3 is 0.33333334).
constexpr float kWholeTolerance = 1e-3f;

}  // namespace

std::vector<std::array<float, 3>> centring_translations(const Symmetry& sym) {
  std::vector<std::array<float, 3>> out;
  for (const std::array<bool, 3>& v : centring_halves(sym.sgsym)) {
    out.push_back({v[0] ? 0.5f : 0.0f, v[1] ? 0.5f : 0.0f, v[2] ? 0.5f : 0.0f});
  }
  for (int n = 0; n < sym.ns; ++n) {
    bool identity = true;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) identity = identity && sym.r[n][i][j] == (i == j ? 1.0f : 0.0f);
    }
    if (identity) out.push_back(sym.t[n]);
  }
  return out;
}

bool on_centred_lattice(const std::array<int, 3>& h, const std::vector<std::array<float, 3>>& ts) {
  for (const auto& t : ts) {
    const float ht = h[0] * t[0] + h[1] * t[1] + h[2] * t[2];
    if (std::fabs(ht - std::round(ht)) > kWholeTolerance) return false;
  }
  return true;
}

}  // namespace korva
