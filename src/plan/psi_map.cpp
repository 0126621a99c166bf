#include "plan/psi_map.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/beam_energy.hpp"
#include "output/run_state.hpp"
#include "plan/planning_run.hpp"
#include "run/phase_inputs.hpp"

namespace korva::plan {

namespace {

constexpr float kTurn = 360.0f;

// psi at the turn of it that falls in the psi shown, or NaN when none does.
float shown_psi(float psi, const MapRequest& req) {
  const int turns = static_cast<int>(std::ceil((req.psi_from - psi) / kTurn));
  const float at = turns == 0 ? psi : psi + kTurn * static_cast<float>(turns);
  return at <= req.psi_to ? at : std::nanf("");
}

}  // namespace

float wavelength_of(double value, const MapRequest& req) {
  return static_cast<float>(req.energy ? wavelength_of_energy(value, req.neutron) : value);
}

int map_items(const MapRequest& req) { return req.steps + 1 + static_cast<int>(req.at.size()); }

MapItem map_item(const RunState& st, const SfTable* table, const MapRequest& req, int i,
                 Workers* inner) {
  const int n = req.steps + 1;
  const double value = i < n ? req.from + (req.to - req.from) * i / std::max(1, req.steps)
                             : req.at[static_cast<std::size_t>(i - n)];
  MapItem r;
  r.w.lambda = wavelength_of(value, req);
  r.w.energy = energy_of(r.w.lambda, req.neutron);
  TurnPass pass;
  r.w.reached = pass_at(st, r.w.lambda, pass);
  if (!r.w.reached) return r;
  r.w.primary = pass.prim.ipcalc;
  const float keep_from =
      counted_from(req.percent ? 0.01f * req.threshold * r.w.primary : req.threshold);
  if (i >= n) {
    r.found = turn_events(search_input(st), pass, table, keep_from, inner);
    std::vector<TurnEvent>& ev = r.found.events;
    for (TurnEvent& e : ev) e.psi = shown_psi(e.psi, req);
    ev.erase(std::remove_if(ev.begin(), ev.end(), [](const TurnEvent& e) { return std::isnan(e.psi); }),
             ev.end());
    return r;
  }
  r.points = search_turn<MapPoint>(search_input(st), pass, table, keep_from, inner, [&](const TurnEvent& e) {
    return MapPoint{e.hs, e.isol, shown_psi(e.psi, req), e.estimate, e.fs, e.fc};
  });
  std::vector<MapPoint>& pts = r.points.events;
  pts.erase(std::remove_if(pts.begin(), pts.end(), [](const MapPoint& e) { return std::isnan(e.psi); }),
            pts.end());
  return r;
}

void add_item(MapAssembly& a, MapItem item) {
  const MapRequest& req = *a.req;
  PsiMap& map = a.map;
  const int i = a.next++;
  if (i > req.steps) {
    MapCrossing& c = map.crossings.emplace_back();
    c.at = item.w;
    c.events = std::move(item.found.events);
    std::stable_sort(c.events.begin(), c.events.end(),
                     [](const TurnEvent& x, const TurnEvent& y) { return x.psi < y.psi; });
    return;
  }
  map.grid.push_back(item.w);
  map.unusable += item.points.unusable;
  for (const MapPoint& e : item.points.events) {
    const std::array<int, 4> key{e.hs[0], e.hs[1], e.hs[2], e.isol};
    const auto [it, added] = a.curve_of.try_emplace(key, map.curves.size());
    if (added) {
      MapCurve& c = map.curves.emplace_back();
      c.hs = e.hs;
      c.hc = {a.primary[0] - e.hs[0], a.primary[1] - e.hs[1], a.primary[2] - e.hs[2]};
      c.isol = e.isol;
      c.fs = e.fs;
      c.fc = e.fc;
    }
    add_point(map.curves[it->second].points, i, e.psi, e.estimate, a.tolerance);
  }
}

PsiMap finish_map(MapAssembly& a) {
  PsiMap map = std::move(a.map);
  a.curve_of.clear();
  map.all_curves = map.curves.size();
  for (MapCurve& c : map.curves) {
    close_curve(c.points);
    map.all_points += c.points.full;
    map.kept_points += c.points.index.size();
  }
  const std::size_t budget = a.req->max_points;
  if (budget == 0 || map.kept_points <= budget) return map;
  // The strongest curves whose points fit the budget, in their order.
  std::vector<std::size_t> by_peak(map.curves.size());
  std::iota(by_peak.begin(), by_peak.end(), std::size_t{0});
  std::stable_sort(by_peak.begin(), by_peak.end(), [&](std::size_t x, std::size_t y) {
    return map.curves[x].points.peak > map.curves[y].points.peak;
  });
  std::vector<bool> kept(map.curves.size(), false);
  std::size_t points = 0;
  for (std::size_t k : by_peak) {
    const std::size_t n = map.curves[k].points.index.size();
    if (points + n > budget) break;
    points += n;
    kept[k] = true;
    map.weakest_kept = map.curves[k].points.peak;
  }
  std::size_t to = 0;
  for (std::size_t k = 0; k < map.curves.size(); ++k) {
    if (kept[k]) map.curves[to++] = std::move(map.curves[k]);
  }
  map.curves.resize(to);
  map.kept_points = points;
  return map;
}

}  // namespace korva::plan
