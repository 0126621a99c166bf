#include "plan/psi_windows.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "crystal/centred_lattice.hpp"
#include "crystal/lattice.hpp"
#include "output/run_state.hpp"
#include "plan/planning_run.hpp"
#include "run/phase_inputs.hpp"
#include "simulation/turn_events.hpp"

namespace korva::plan {

ReflectionWindows reflection_windows(const RunState& st, RunState& own, const SfTable* table,
                                     const WindowsRequest& req, const std::array<int, 3>& hkl,
                                     Workers* inner) {
  ReflectionWindows r;
  r.hkl = hkl;
  if (hkl == std::array<int, 3>{0, 0, 0}) {
    r.status = "not a reflection";
    return r;
  }
  if (!on_centred_lattice(hkl, centring_translations(st.symmetry))) {
    // Its structure factor is zero, and of every pair of secondary and
    // coupling reflection one is absent too: nothing to measure, no event.
    r.status = "absent by the lattice centring";
    return r;
  }
  const Deck& d = st.deck;
  r.status = set_primary(own, hkl, {d.hp, d.kp, d.lp}, d.fpin, d.phin);
  if (r.status.empty() && !reaches(own, longest_wavelength(own.radiation))) {
    r.status = "cannot reflect";
  }
  if (!r.status.empty()) return r;
  r.d = own.lattice.dp;
  r.f = own.primary.fprim;
  const std::vector<TurnPass> passes = deck_passes(own);
  for (const TurnPass& p : passes) r.primary += p.prim.ipcalc;
  r.threshold = req.percent ? 0.01f * req.threshold * r.primary : req.threshold;
  std::vector<Blocking>& blocking = r.blocking;
  for (const TurnPass& p : passes) {
    TurnRecords<Blocking> found =
        search_turn<Blocking>(search_input(own), p, table, counted_from(r.threshold), inner,
                              [](const TurnEvent& e) { return Blocking{e.psi, e.estimate}; });
    r.unusable += found.unusable;
    if (blocking.empty()) {
      blocking.swap(found.events);
    } else {
      blocking.insert(blocking.end(), found.events.begin(), found.events.end());
    }
  }
  r.events = static_cast<int>(blocking.size());
  r.free = free_windows(blocking, req.width, turn_start(own));
  if (blocking.size() > kKeptBlocking) {
    // The strongest, in their order.
    std::vector<float> sizes(blocking.size());
    for (std::size_t i = 0; i < blocking.size(); ++i) sizes[i] = blocking[i].size();
    std::nth_element(sizes.begin(), sizes.begin() + (kKeptBlocking - 1), sizes.end(),
                     std::greater<float>());
    // Those above the least kept size, and of those at it the first ones.
    const float least = sizes[kKeptBlocking - 1];
    std::size_t at_least = kKeptBlocking;
    for (const Blocking& b : blocking) at_least -= b.size() > least ? 1 : 0;
    std::vector<Blocking> kept;
    kept.reserve(kKeptBlocking);
    for (const Blocking& b : blocking) {
      const bool tie = b.size() == least && at_least > 0;
      if (tie) --at_least;
      if (b.size() > least || tie) kept.push_back(b);
    }
    blocking.swap(kept);
    r.all_kept = false;
  }
  return r;
}

namespace {

using Rotation = std::array<std::array<int, 3>, 3>;

// The rotations of the Laue group: those of the listed operators as
// integers, with their negatives. Rows that are not integral leave only the
// identity and the inversion.
std::vector<Rotation> laue_rotations(const Symmetry& sym) {
  std::set<Rotation> all;
  bool integral = true;
  for (int n = 0; n < sym.ns; ++n) {
    Rotation r{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const float v = sym.r[n][i][j];
        r[i][j] = static_cast<int>(std::lround(v));
        if (std::fabs(v - static_cast<float>(r[i][j])) > 1e-4f) integral = false;
      }
    }
    all.insert(r);
  }
  if (!integral || all.empty()) all = {Rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
  std::set<Rotation> with_inverse = all;
  for (Rotation r : all) {
    for (auto& row : r) {
      for (int& x : row) x = -x;
    }
    with_inverse.insert(r);
  }
  return {with_inverse.begin(), with_inverse.end()};
}

}  // namespace

std::vector<std::array<int, 3>> reflections_to(const RunState& st, float dmin, int& beyond) {
  const Lattice& lat = st.lattice;
  const std::vector<Rotation> laue = laue_rotations(st.symmetry);
  const std::vector<std::array<float, 3>> translations = centring_translations(st.symmetry);
  const double smax2 = 1.0 / (double{dmin} * dmin);  // |H|^2 at dmin
  const double reach = 2.0 / longest_wavelength(st.radiation);  // |H| = 2 / lambda
  const float kspan = 0.5f / dmin;                     // index_limit's 2 k a = a / dmin
  const int hmax = static_cast<int>(2.0f * kspan * lat.a) + 1;
  const int kmax = static_cast<int>(2.0f * kspan * lat.b) + 1;
  const int lmax = static_cast<int>(2.0f * kspan * lat.c) + 1;
  struct Found {
    double s2;
    std::array<int, 3> hkl;
  };
  std::vector<Found> found;
  beyond = 0;
  for (int h = -hmax; h <= hmax; ++h) {
    for (int k = -kmax; k <= kmax; ++k) {
      for (int l = -lmax; l <= lmax; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        const double s2 = metric(lat, h, k, l, h, k, l);
        if (s2 > smax2) continue;
        // One of each orbit: the reflection that is the greatest of its images h R.
        const std::array<int, 3> x{h, k, l};
        bool greatest = true;
        for (const Rotation& r : laue) {
          const std::array<int, 3> y{x[0] * r[0][0] + x[1] * r[1][0] + x[2] * r[2][0],
                                     x[0] * r[0][1] + x[1] * r[1][1] + x[2] * r[2][1],
                                     x[0] * r[0][2] + x[1] * r[1][2] + x[2] * r[2][2]};
          if (y > x) {
            greatest = false;
            break;
          }
        }
        if (!greatest || !on_centred_lattice(x, translations)) continue;
        if (std::sqrt(s2) > reach) {
          ++beyond;
          continue;
        }
        found.push_back({s2, x});
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.s2 != b.s2 ? a.s2 < b.s2 : a.hkl > b.hkl;
  });
  std::vector<std::array<int, 3>> out;
  out.reserve(found.size());
  for (const Found& f : found) out.push_back(f.hkl);
  return out;
}

}  // namespace korva::plan
