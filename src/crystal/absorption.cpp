#include "crystal/absorption.hpp"

#include <cmath>

#include "core/record.hpp"
#include "crystal/sphere_lookup.hpp"
#include "crystal/tables/absorption_tables.hpp"
#include "crystal/tables/sphere_tables.hpp"

namespace korva {

namespace {

constexpr int kLastVictoreenZ = 83;

// Klein-Nishina cross-section per electron in the units of vtab (cm^2/g times
// g/mol per electron).
float klein_nishina(float lambda) {
  const float alpha = 0.024262113f / lambda;
  const float l = std::log(1.0f + 2.0f * alpha);
  const float a1 = 1.0f + alpha;
  const float a2 = 1.0f + 2.0f * alpha;
  return 0.30044827f * (a1 / (alpha * alpha) * (2.0f * a1 / a2 - l / alpha) + l / (2.0f * alpha) -
                        (1.0f + 3.0f * alpha) / (a2 * a2));
}

// Range 1..5 of a vtab row for lambda: range k holds for e(k-1) <= lambda <
// e(k), with e(0) = 0, so that a wavelength on an edge takes the range above
// it; an empty range (all zeros, range 1 of Pb and Bi) never matches. Beyond
// the last used range that range is taken.
int victoreen_range(const std::array<float, kVtabColumns>& row, float lambda) {
  int last = 1;
  for (int k = 1; k <= 5; ++k) {
    if (row[3 * k - 1] != 0.0f) last = k;
  }
  for (int k = 1; k <= last; ++k) {
    if (lambda < row[3 * k - 1]) return k;
  }
  return last;
}

float weight_of(int z) { return (z >= 1 && z <= kAtomicWeightRows) ? atomic_weight[z - 1] : 0.0f; }

}  // namespace

void mue(float lambda, float v, float& mu, const Crystal& crystal, float& rho, Notes& notes) {
  static const rec::Layout kNoMu(
      R"(( " The linear absorption coefficient cannot be"," calculated for the atomic number ",I3 ))");
  const float sigma = klein_nishina(lambda);
  const float l2 = lambda * lambda;
  const float l3 = l2 * lambda;
  const float l4 = l2 * l2;
  bool unknown = false;
  float sum_m = 0.0f;
  float sum_s = 0.0f;
  for (int t = 0; t < crystal.ntyp; ++t) {
    const int z = crystal.types[t].zat;
    const float n = crystal.types[t].cellcount;
    if (z > kLastVictoreenZ) {
      notes.push_back({NoteKind::kWarning, kNoMu(z)});
      unknown = true;
      sum_m = sum_m + weight_of(z) * n;
      continue;
    }
    const auto& row = vtab[z - 1];
    const int k = victoreen_range(row, lambda);
    const float c = row[3 * k - 3];
    const float d = row[3 * k - 2];
    const float a = row[15];
    const float m = c * l3 - d * l4 + static_cast<float>(z) * sigma / a;
    sum_m = sum_m + a * n;
    sum_s = sum_s + a * m * n * 0.16604207f;
  }
  mu = unknown ? 1.0f : 10.0f * sum_s / v;
  rho = 10.0f * sum_m / (6.0225701f * v);
}

void mue_n(float v, const Crystal& crystal, float& rho, Notes& notes) {
  static const rec::Layout kNoWeight(
      R"(( " The atomic weight is not known for the atomic number ",I3 ))");
  float sum_m = 0.0f;
  for (int t = 0; t < crystal.ntyp; ++t) {
    const int z = crystal.types[t].zat;
    if (z > kNeutronWeightRows) {
      notes.push_back({NoteKind::kWarning, kNoWeight(z)});
      rho = 0.0f;
      return;
    }
    sum_m = sum_m + atomic_weight[z - 1] * crystal.types[t].cellcount;
  }
  rho = 10.0f * sum_m / (6.0225701f * v);
}

bool all_fdprime_nonzero(const Crystal& crystal) {
  for (int t = 0; t < crystal.ntyp; ++t) {
    if (crystal.types[t].fdprime == 0.0f) return false;
  }
  return true;
}

float mu_from_dispersion(float fscale, float fimag) { return 2.0f * fscale * fimag; }

float absor1(float mur, float theta) {
  using namespace sphere_lookup;
  // A negative mu R (from negative occupancies or f'') is read as no
  // absorption, a Bragg angle outside 0..90 degrees at the nearest edge.
  theta = in_angle_range(theta);
  if (!(mur >= 0.0f)) mur = 0.0f;
  if (mur > kMaxSphereMuR) mur = kMaxSphereMuR;
  int r0;
  float w;
  if (mur < 10.0f) {
    const int i = static_cast<int>(10.0f * mur);
    r0 = i;
    w = (mur - 0.1f * static_cast<float>(i)) / 0.1f;
  } else {
    const int i = static_cast<int>(2.0f * (mur - 10.0f));
    r0 = 100 + i;
    w = (mur - (10.0f + 0.5f * static_cast<float>(i))) / 0.5f;
  }

  // 5 trunc(theta / 5) in two steps, so that multiples of 5 land exactly.
  const int t10 = static_cast<int>(theta / 10.0f);
  const float rest = theta - 10.0f * static_cast<float>(t10);
  const int thc = 10 * t10 + 5 * static_cast<int>(rest / 5.0f);
  const int c = std::min(thc / 5, kLastCol);
  const float v = (theta - static_cast<float>(thc)) / 5.0f;

  if (r0 >= kAstarRows - 1) return row_value(astar_tab[kAstarRows - 1], c, v);
  const float y0 = row_value(astar_tab[r0], c, v);
  const float y1 = row_value(astar_tab[r0 + 1], c, v);
  return y0 + w * (y1 - y0);
}

}  // namespace korva
