// Planning in process: korva-plan's own command line (its checks and
// messages), set-up, table of structure factors, items on this process's
// threads and outputs, with the deck given as text and the results kept in
// memory.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/cancel.hpp"
#include "core/workers.hpp"
#include "crystal/sf_table.hpp"
#include "korva/plan.hpp"
#include "plan/command_line.hpp"
#include "plan/item_codec.hpp"
#include "plan/item_runner.hpp"
#include "plan/plan_outputs.hpp"
#include "plan/plan_setup.hpp"
#include "plan/planning_run.hpp"
#include "simulation/event_search.hpp"

namespace korva::api {

namespace {

using namespace korva::plan;

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string band(const Band& b) {
  return number(b.from) + ":" + number(b.to) + ":" + std::to_string(b.steps);
}

// korva-plan's command line parsed; a mistake throws RunError (status 2).
PlanCommand command(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& s : args) argv.push_back(s.c_str());
  PlanCommand cmd;
  std::ostringstream out, err;
  if (const auto done =
          parse_plan_command(static_cast<int>(argv.size()), argv.data(), cmd, out, err)) {
    std::string why = err.str();
    const std::string program = "korva-plan: ";
    if (why.rfind(program, 0) == 0) why.erase(0, program.size());
    why = why.substr(0, why.find('\n'));
    throw RunError(why, *done);
  }
  return cmd;
}

// The run of korva-plan's items on this process's threads, and its listing
// and results document.
PlanResult run(const PlanCommand& cmd, const std::string& deck_text,
               const std::vector<Hkl>* reflections, int cpus,
               const std::atomic<bool>* cancel) {
  PlanSetup s;
  try {
    s = set_up(cmd, deck_text, reflections);
  } catch (const CommandLineError& e) {
    throw RunError(e.what(), kUsageStatus);
  } catch (const PlanError& e) {
    throw RunError(e.what());
  }
  Workers workers(cpus > 0 ? cpus : cpu_count());
  SfTable table;
  const SfTable* shared = nullptr;
  const RunState& st = *s.st;
  const Lattice& l = st.lattice;
  if (index_limit(1.0f / s.lambda_min, std::max({l.a, l.b, l.c})) < kTableIndexLimit / 2) {
    fill_table(table, st, s.lambda_min, workers);
    shared = &table;
  }
  const bool map = cmd.mode == PlanCommand::Mode::map;
  std::vector<std::unique_ptr<RunState>> own(static_cast<std::size_t>(workers.size()));
  ItemRun job;
  job.count = s.items;
  if (map) {
    job.compute = [&](int i, int, Workers* inner) {
      check_cancel(cancel);
      return encode(map_item(st, shared, s.map, i, inner));
    };
  } else {
    job.compute = [&](int i, int t, Workers* inner) {
      check_cancel(cancel);
      std::unique_ptr<RunState>& mine = own[static_cast<std::size_t>(t)];
      if (!mine) {
        mine = std::make_unique<RunState>();
        copy_crystal(st, *mine);
      }
      return encode(reflection_windows(st, *mine, shared, s.windows,
                                       s.windows.reflections[static_cast<std::size_t>(i)], inner));
    };
  }
  MapAssembly assembly;
  assembly.req = &s.map;
  assembly.primary = {st.deck.hp, st.deck.kp, st.deck.lp};
  std::vector<ReflectionWindows> windows;
  job.take = [&](int, std::string bytes) {
    if (map) {
      MapItem item;
      decode(bytes, item);
      add_item(assembly, std::move(item));
    } else {
      decode(bytes, windows.emplace_back());
    }
  };
  try {
    run_here(job, workers);
  } catch (const RunCancelled&) {
    throw Cancelled();
  } catch (const PlanError& e) {
    throw RunError(e.what());
  }
  own.clear();
  const PlanRun about{&st, cmd.deck, st.deck.radline};
  std::ostringstream listing, results;
  if (map) {
    const PsiMap m = finish_map(assembly);
    map_listing(listing, about, s.map, m);
    map_results(results, about, s.map, m);
  } else {
    windows_listing(listing, about, s.windows, s.choice, windows);
    windows_results(results, about, s.windows, s.choice, windows);
  }
  return {std::move(results).str(), std::move(listing).str()};
}

}  // namespace

PlanResult plan_map(const Deck& deck, const MapOptions& o) {
  std::vector<std::string> args = {"korva-plan", "map", o.deck_name};
  if (o.energy) args.insert(args.end(), {"--energy", band(*o.energy)});
  if (o.wavelength) args.insert(args.end(), {"--wavelength", band(*o.wavelength)});
  if (o.psi) args.insert(args.end(), {"--psi", number((*o.psi)[0]) + ":" + number((*o.psi)[1])});
  for (double v : o.at) args.insert(args.end(), {"--at", number(v)});
  if (!o.threshold.empty()) args.insert(args.end(), {"--threshold", o.threshold});
  if (o.hkl) {
    args.insert(args.end(), {"--hkl", std::to_string((*o.hkl)[0]), std::to_string((*o.hkl)[1]),
                             std::to_string((*o.hkl)[2])});
  }
  if (!o.radiation.empty()) args.insert(args.end(), {"--radiation", o.radiation});
  if (o.max_points >= 0) args.insert(args.end(), {"--max-points", std::to_string(o.max_points)});
  return run(command(args), to_text(deck), nullptr, o.cpus, o.cancel);
}

PlanResult plan_windows(const Deck& deck, const WindowOptions& o) {
  std::vector<std::string> args = {"korva-plan", "windows", o.deck_name};
  const bool listed = !o.hkl.empty();
  if (listed) {
    args.insert(args.end(), {"--hkl-file", o.list_name});
  } else {
    args.insert(args.end(), {"--dmin", number(o.dmin)});
  }
  if (!o.threshold.empty()) args.insert(args.end(), {"--threshold", o.threshold});
  if (o.width >= 0) args.insert(args.end(), {"--width", number(o.width)});
  if (!o.radiation.empty()) args.insert(args.end(), {"--radiation", o.radiation});
  const std::vector<Hkl> reflections(o.hkl.begin(), o.hkl.end());
  return run(command(args), to_text(deck), listed ? &reflections : nullptr, o.cpus, o.cancel);
}

}  // namespace korva::api
