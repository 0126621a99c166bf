// korva-plan's command line: the fuzz input is its words after the program's
// name, each ended by a NUL byte (the last one may lack it). They are parsed
// by parse_plan_command (the modes, the band FROM:TO[:STEPS] of --energy and
// --wavelength, --psi A:B, --at, the threshold as a rate or a percentage,
// --hkl, --dmin, --width); a command line it takes is set up as the run sets
// it up (plan/plan_setup.hpp: the deck read, the map's primary and band
// checked, the window search's reflections), on a small deck and reflection
// list of the private folder, whatever the command line names: "plan.deck"
// (examples/si222-cu.deck) and "list.hkl". Of a map, the pass at its
// shortest wavelength is made and its event search's index box counted, as
// the search counts it, without the search. No output and no checkpoint is
// opened.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.hpp"
#include "plan/command_line.hpp"
#include "plan/plan_setup.hpp"
#include "plan/planning_run.hpp"
#include "simulation/turn_events.hpp"

namespace {

constexpr std::size_t kMostWords = 64;

void set_up_folder() {
  korva_fuzz::enter_work_folder();
  korva_fuzz::put_file("plan.deck", korva_fuzz::slurp(KORVA_FUZZ_DIR "/../examples/si222-cu.deck"));
  korva_fuzz::put_file("list.hkl", "2 2 2\n# the reference\n1 1 1\n2 0 0\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (set_up_folder(), true);
  (void)ready;
  using namespace korva::plan;
  std::vector<std::string> words = {"korva-plan"};
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at < input.size() && words.size() <= kMostWords;) {
    const std::size_t end = std::min(input.find('\0', at), input.size());
    words.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  PlanCommand cmd;
  std::ostringstream out, err;
  if (parse_plan_command(static_cast<int>(words.size()), argv.data(), cmd, out, err)) return 0;
  cmd.deck = "plan.deck";
  if (auto* w = std::get_if<WindowsCommand>(&cmd.request); w != nullptr && !w->hkl_file.empty()) {
    w->hkl_file = "list.hkl";
  }
  (void)results_key(cmd);
  try {
    const PlanSetup s = set_up(cmd);
    if (std::holds_alternative<MapCommand>(cmd.request)) {
      korva::TurnPass pass;
      if (pass_at(*s.st, s.lambda_min, pass)) (void)korva::turn_box(s.st->lattice, pass.g);
    }
  } catch (const korva::Failure&) {
    // refused: the deck with this radiation, the primary or the band
  }
  return 0;
}
