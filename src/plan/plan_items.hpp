// A planning run's items and what they become, shared by korva-plan and the
// library: the table of structure factors when the cell's indices fit it,
// the items' computation (a map's wavelengths, a window search's
// reflections), their results taken in their order, and the listing and
// results document made from them.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "output/run_state.hpp"
#include "plan/command_line.hpp"
#include "plan/item_runner.hpp"
#include "plan/plan_outputs.hpp"
#include "plan/plan_setup.hpp"

namespace korva::plan {

// The run's one table of structure factors: every reflection the
// wavelengths reach, unless its indices are beyond the table's packing (a
// cell of hundreds of micrometres), which computes them per line instead.
bool table_fits(const RunState& st, float lambda_min);

// The items' computation: a map's wavelengths on the run state, a window
// search's reflections each on its thread's own copy of the crystal (own:
// one slot per worker thread).
ItemRun item_run(const PlanCommand& cmd, const PlanSetup& s, const SfTable* table,
                 std::vector<std::unique_ptr<RunState>>& own);

// What the items' results become, as they come in their order: a map
// assembled (and its CSV rows written) wavelength by wavelength, a window
// search's reflections kept.
struct PlanResults {
  MapAssembly map;
  std::ostream* map_csv = nullptr;
  std::vector<ReflectionWindows> windows;
};

// The results of the set-up's run before its first item; a map's CSV
// table (csv, when asked for) gets its head.
void start_results(const PlanCommand& cmd, const PlanSetup& s, PlanResults& r, std::ostream* csv);

// One item's bytes taken into the results.
void take_item(const PlanCommand& cmd, PlanResults& r, const std::string& bytes);

// The listing and, when asked for, the results document and a window
// search's CSV table, from the results of every item.
void write_documents(const PlanCommand& cmd, const PlanSetup& s, PlanResults& r,
                     std::ostream& listing, std::ostream* results, std::ostream* csv);

}  // namespace korva::plan
