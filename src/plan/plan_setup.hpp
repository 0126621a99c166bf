// What a planning run computes from its command line before its items: the
// deck read and taken through korva's phases, the map's primary and band or
// the window search's reflections, and the checks that keep the items'
// searches within what the event search can count.
#pragma once

#include <memory>
#include <string>

#include "core/state.hpp"
#include "plan/command_line.hpp"
#include "plan/plan_outputs.hpp"
#include "plan/psi_map.hpp"
#include "plan/psi_windows.hpp"

namespace korva::plan {

struct PlanSetup {
  std::string deck_text;
  FileNames names;
  std::unique_ptr<RunState> st;
  MapRequest map;  // the command line's, in the deck's energy unit and psi convention
  WindowsRequest windows;
  WindowsChoice choice;
  int items = 0;
  float lambda_min = 0;  // the shortest wavelength of the items
};

// Reads the deck (and the reflection list) the command line names and
// prepares the run's items. Throws PlanError when the deck cannot be used or
// the primary cannot reflect the band, CommandLineError when the band or
// --dmin reaches beyond the event search's index box (kMaxIndexLimit points
// along an axis) or the list has no reflections.
PlanSetup set_up(const PlanCommand& cmd);

// The same for a deck given as text (cmd.deck only names it) and, when
// `reflections` is given, the window search's reflections in place of
// cmd.hkl_file's (the library's planning).
PlanSetup set_up(const PlanCommand& cmd, const std::string& deck_text,
                 const std::vector<Hkl>* reflections = nullptr);

}  // namespace korva::plan
