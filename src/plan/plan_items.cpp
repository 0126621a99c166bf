#include "plan/plan_items.hpp"

#include <algorithm>
#include <variant>

#include "crystal/sf_table.hpp"
#include "output/run_state.hpp"
#include "plan/item_codec.hpp"
#include "plan/planning_run.hpp"
#include "simulation/event_search.hpp"

namespace korva::plan {

bool table_fits(const RunState& st, float lambda_min) {
  const Lattice& l = st.lattice;
  return index_limit(1.0f / lambda_min, std::max({l.a, l.b, l.c})) < kTableIndexLimit / 2;
}

ItemRun item_run(const PlanCommand& cmd, const PlanSetup& s, const SfTable* table,
                 std::vector<std::unique_ptr<RunState>>& own) {
  ItemRun job;
  job.count = s.items;
  const RunState& st = *s.st;
  const auto map = [&](const MapCommand&) {
    job.compute = [&st, table, &s](int i, int, Workers* inner) {
      return encode(map_item(st, table, s.map, i, inner));
    };
  };
  const auto windows = [&](const WindowsCommand&) {
    job.compute = [&st, table, &s, &own](int i, int t, Workers* inner) {
      std::unique_ptr<RunState>& mine = own[static_cast<std::size_t>(t)];
      if (!mine) {
        mine = std::make_unique<RunState>();
        copy_crystal(st, *mine);
      }
      return encode(reflection_windows(st, *mine, table, s.windows,
                                       s.windows.reflections[static_cast<std::size_t>(i)], inner));
    };
  };
  std::visit(ForMode{map, windows}, cmd.request);
  return job;
}

void start_results(const PlanCommand& cmd, const PlanSetup& s, PlanResults& r,
                   std::ostream* csv) {
  r.map.req = &s.map;
  r.map.primary = {s.st->deck.hp, s.st->deck.kp, s.st->deck.lp};
  std::visit(ForMode{[&](const MapCommand&) {
                       if ((r.map_csv = csv) != nullptr) map_csv_head(*csv, s.map);
                     },
                     [](const WindowsCommand&) {}},
             cmd.request);
}

void take_item(const PlanCommand& cmd, PlanResults& r, const std::string& bytes) {
  const auto map = [&](const MapCommand&) {
    MapItem item;
    decode(bytes, item);
    if (r.map_csv != nullptr && r.map.next < r.map.req->steps + 1) {
      map_csv_rows(*r.map_csv, r.map.primary, item.w, item.points.events);
    }
    add_item(r.map, std::move(item));
  };
  const auto windows = [&](const WindowsCommand&) { decode(bytes, r.windows.emplace_back()); };
  std::visit(ForMode{map, windows}, cmd.request);
}

void write_documents(const PlanCommand& cmd, const PlanSetup& s, PlanResults& r,
                     std::ostream& listing, std::ostream* results, std::ostream* csv) {
  const RunState& st = *s.st;
  const PlanRun about{&st, cmd.deck, st.deck.radline};
  const auto map = [&](const MapCommand&) {
    const PsiMap m = finish_map(r.map);
    map_listing(listing, about, s.map, m);
    if (results != nullptr) map_results(*results, about, s.map, m);
  };
  const auto windows = [&](const WindowsCommand&) {
    windows_listing(listing, about, s.windows, s.choice, r.windows);
    if (results != nullptr) windows_results(*results, about, s.windows, s.choice, r.windows);
    if (csv != nullptr) windows_csv(*csv, r.windows);
  };
  std::visit(ForMode{map, windows}, cmd.request);
}

}  // namespace korva::plan
