#include "crystal/extinction.hpp"

#include <algorithm>

#include "crystal/tables/sphere_tables.hpp"

namespace korva {

namespace {

constexpr int kLastCol = kSphereCols - 1;

// Value of one row at column c with weight v towards column c + 1; at the last column only
// that column is read.
float row_value(const float* row, int c, float v) {
  const int c1 = std::min(c + 1, kLastCol);
  return row[c] + v * (row[c1] - row[c]);
}

// A Bragg angle in degrees limited to the tables' 0..90 (0 for a NaN).
float in_angle_range(float theta) { return theta >= 0.0f ? std::min(theta, 90.0f) : 0.0f; }

}  // namespace

void chuk1(ExtinctionTable& table) {
  const float* first = &ext_tab_values[0][0];
  table.ext_tab.assign(first, first + kExtRows * kSphereCols);
}

float chuk(float x, float theta, const ExtinctionTable& table) {
  // Outside its range (a negative x or Bragg angle, or none at all, from a
  // nonsensical deck or data file) the table is read at its nearest edge.
  theta = in_angle_range(theta);
  if (!(x >= 0.0f)) x = 0.0f;
  int c0 = static_cast<int>(0.2f * theta + 1.0f) - 1;
  c0 = std::clamp(c0, 0, kLastCol);
  const float v = (theta - 5.0f * static_cast<float>(c0)) / 5.0f;
  const float* tab = table.ext_tab.data();

  const int r0 = x >= 30.0f ? kExtRows - 1 : static_cast<int>(10.0f * x + 1.0f) - 1;
  if (r0 >= kExtRows - 1) {
    // Beyond the table x y is nearly constant: continue the last row in 1/x.
    const float y30 = row_value(tab + (kExtRows - 1) * kSphereCols, c0, v);
    return y30 * 30.0f / x;
  }
  const float y0 = row_value(tab + r0 * kSphereCols, c0, v);
  const float y1 = row_value(tab + (r0 + 1) * kSphereCols, c0, v);
  return y0 + 10.0f * (x - 0.1f * static_cast<float>(r0)) * (y1 - y0);
}

float absor1(float mur, float theta) {
  // A negative mu R (from negative occupancies or f'') is read as no
  // absorption, a Bragg angle outside 0..90 degrees at the nearest edge.
  theta = in_angle_range(theta);
  if (!(mur >= 0.0f)) mur = 0.0f;
  if (mur > 31.5f) mur = 31.5f;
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
