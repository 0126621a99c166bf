// Multiple-diffraction-free psi windows for a list of reflections: each
// reflection taken as the primary of the deck's own run (its passes, beam
// and crystal), every event of the whole turn whose peak estimate reaches the
// threshold blocks the psi within the width on either side, and the free
// windows are what is left (plan/free_windows.hpp).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/sf_table.hpp"
#include "output/run_state.hpp"
#include "core/workers.hpp"
#include "plan/free_windows.hpp"

namespace korva::plan {

struct WindowsRequest {
  std::vector<std::array<int, 3>> reflections;
  float threshold = 0;  // |E| in cps, or percent of the primary's intensity
  bool percent = false;
  double width = 0.5;  // degrees on either side of an event
};

struct ReflectionWindows {
  std::array<int, 3> hkl{};
  // "" when searched, else why not: "not a reflection" (0 0 0), "absent by
  // the lattice centring" (no event, nothing to measure), "cannot reflect"
  // (beyond the wavelengths' reach), or why it cannot be the primary.
  std::string status;
  float d = 0, f = 0;   // spacing (angstrom), |F|
  float primary = 0;    // integrated intensity of the primary, all passes (cps)
  float threshold = 0;  // the threshold in cps
  int events = 0;       // event positions at or above it over the turn, every pass
  // The blocking events (signed E) in the order of the passes' search; of
  // more than kKeptBlocking, the strongest (all_kept false).
  std::vector<Blocking> blocking;
  bool all_kept = true;
  FreeWindows free;
  int unusable = 0;
};

// The most blocking events kept per reflection for the outputs (a weak
// primary at a percentage threshold may have millions).
inline constexpr std::size_t kKeptBlocking = 5000;

// One reflection on the thread's own run state `own` (a copy of st's
// crystal, reused from one reflection to the next).
ReflectionWindows reflection_windows(const RunState& st, RunState& own, const SfTable* table,
                                     const WindowsRequest& req, const std::array<int, 3>& hkl,
                                     Workers* inner);

// Every reflection to the spacing dmin that the run's longest wavelength
// reaches (d >= lambda / 2), one of each set the Laue group makes equivalent
// (its greatest h, k, l), by increasing sin(theta)/lambda, then decreasing
// h, k, l. Reflections absent by the lattice centring are left out: no pair
// of secondary and coupling reflection can excite them either (one of the
// two is absent too). `beyond` counts those to dmin that no wavelength of the run
// reaches.
std::vector<std::array<int, 3>> reflections_to(const RunState& st, float dmin, int& beyond);

}  // namespace korva::plan
