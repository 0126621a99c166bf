// The command line of korva-plan (CLI11): the mode, the deck and what the
// mode asks for; ranges are written FROM:TO[:STEPS], a threshold as a
// count rate or a percentage of the primary's intensity ("5%").
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <utility>
#include <string>
#include <variant>
#include <vector>

#include "core/failure.hpp"
#include "plan/planning_run.hpp"
#include "plan/psi_map.hpp"
#include "plan/psi_windows.hpp"

namespace korva::plan {

inline constexpr int kUsageStatus = 2;
inline constexpr int kMinMapSteps = 1;  // a band has two ends
inline constexpr int kMaxMapSteps = 100000;

// A mistake of the command line found only in a file it names or in the
// deck (a reflection list without reflections, a band beyond the event
// search's reach): the Failure with the status kUsageStatus, refused as the
// parser refuses its own mistakes (refuse_command).
inline Failure command_line_failure(std::string why) {
  Failure f(Phase::kDeck, {}, std::move(why));
  f.exit_status = kUsageStatus;
  return f;
}

// What a map asks for: its band and drawing, and the primary in place of
// the deck's.
struct MapCommand {
  MapRequest map;
  std::optional<std::array<int, 3>> hkl;
};

// What a window search asks for: the reflections of a list (hkl_file) or
// every one to the spacing dmin, and the search's threshold and width.
struct WindowsCommand {
  WindowsRequest windows;
  std::string hkl_file;
  float dmin = 0;
};

// The mode of a run with what it asks for; every place that depends on the
// mode visits both alternatives.
using PlanRequest = std::variant<MapCommand, WindowsCommand>;

struct PlanCommand {
  std::string deck;
  std::string radiation;  // a deck line 4 in place of the deck's
  std::string results, csv, report;
  std::string checkpoint;  // the finished items, for a run that is resumed
  PlanRequest request;
};

// The visitor of a PlanRequest from one callable per alternative.
template <class... Case>
struct ForMode : Case... {
  using Case::operator()...;
};
template <class... Case>
ForMode(Case...) -> ForMode<Case...>;

// The reflection list of a window search, "" for a map or --dmin.
inline const std::string& reflection_list(const PlanCommand& cmd) {
  static const std::string none;
  return std::visit(
      ForMode{[](const MapCommand&) -> const std::string& { return none; },
              [](const WindowsCommand& w) -> const std::string& { return w.hkl_file; }},
      cmd.request);
}

// Parses the command line; returns the exit status when the program is done
// (help, version: 0; a wrong command line: 2, said on err with the usage).
std::optional<int> parse_plan_command(int argc, const char* const* argv, PlanCommand& cmd,
                                      std::ostream& out, std::ostream& err);

// Says a mistake of the command line on err as parse_plan_command does
// ("korva-plan: " the reason, then the usage); returns kUsageStatus.
int refuse_command(std::ostream& err, const std::string& reason);

// Everything of the command line that shapes the results, as text (the
// outputs' names and the checkpoint's are not): with the deck and the
// reflection list, the fingerprint of a checkpoint.
std::string results_key(const PlanCommand& cmd);

// The reflections of an hkl file: one "h k l" per line, blank lines and
// lines starting with # ignored. Throws a Failure naming the line at fault,
// command_line_failure for a file without reflections.
std::vector<std::array<int, 3>> read_hkl_file(std::istream& in, const std::string& name);

}  // namespace korva::plan
