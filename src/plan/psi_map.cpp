#include "plan/psi_map.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/constants.hpp"
#include "plan/planning_run.hpp"

namespace korva::plan {

float wavelength_of(double value, bool energy) {
  return static_cast<float>(energy ? kHcKeVAngstrom / value : value);
}

int map_items(const MapRequest& req) { return req.steps + 1 + static_cast<int>(req.at.size()); }

MapItem map_item(const RunState& st, const SfTable* table, const MapRequest& req, int i,
                 Workers* inner) {
  const int n = req.steps + 1;
  const double value = i < n ? req.from + (req.to - req.from) * i / std::max(1, req.steps)
                             : req.at[static_cast<std::size_t>(i - n)];
  MapItem r;
  r.w.lambda = wavelength_of(value, req.energy);
  r.w.energy = kHcKeVAngstrom / r.w.lambda;
  TurnPass pass;
  r.w.reached = pass_at(st, r.w.lambda, pass);
  if (!r.w.reached) return r;
  r.w.primary = pass.prim.ipcalc;
  const float keep_from =
      counted_from(req.percent ? 0.01f * req.threshold * r.w.primary : req.threshold);
  r.found = turn_events(st, pass, table, keep_from, inner);
  std::vector<TurnEvent>& ev = r.found.events;
  ev.erase(std::remove_if(ev.begin(), ev.end(),
                          [&](const TurnEvent& e) {
                            return !(req.psi_from <= e.psi && e.psi <= req.psi_to);
                          }),
           ev.end());
  return r;
}

PsiMap assemble_map(const MapRequest& req, std::vector<MapItem> at) {
  const int n = req.steps + 1;
  PsiMap map;
  // The curves in the order of their first point: secondary and solution.
  std::map<std::array<int, 4>, std::size_t> curve_of;
  for (int i = 0; i < n; ++i) {
    MapItem& a = at[static_cast<std::size_t>(i)];
    map.grid.push_back(a.w);
    map.unusable += a.found.unusable;
    for (const TurnEvent& e : a.found.events) {
      const std::array<int, 4> key{e.hs[0], e.hs[1], e.hs[2], e.isol};
      const auto [it, added] = curve_of.try_emplace(key, map.curves.size());
      if (added) {
        MapCurve& c = map.curves.emplace_back();
        c.hs = e.hs;
        c.hc = e.hc;
        c.isol = e.isol;
        c.fs = e.fs;
        c.fc = e.fc;
      }
      MapCurve& c = map.curves[it->second];
      c.index.push_back(i);
      c.psi.push_back(e.psi);
      c.estimate.push_back(e.estimate);
    }
    a = MapItem{};
  }
  for (std::size_t j = static_cast<std::size_t>(n); j < at.size(); ++j) {
    MapCrossing& c = map.crossings.emplace_back();
    c.at = at[j].w;
    c.events = std::move(at[j].found.events);
    std::stable_sort(c.events.begin(), c.events.end(),
                     [](const TurnEvent& a, const TurnEvent& b) { return a.psi < b.psi; });
  }
  return map;
}

}  // namespace korva::plan
