// The psi settings of a full turn at which a reflection is free of
// multiple diffraction: every event at or above the threshold blocks the
// psi within the width W on either side of its position; the free windows
// are what the blocked intervals leave of the turn. Where nothing is free,
// the setting of least contamination is the psi whose strongest event
// within W is the weakest (the middle of the widest such stretch).
#pragma once

#include <cmath>
#include <optional>
#include <vector>

namespace korva::plan {

// An event position and its peak estimate E (cps, signed); |E| is its size.
struct Blocking {
  float psi = 0;
  float estimate = 0;
  float size() const { return std::fabs(estimate); }
};

// A stretch of psi from `from` to `to` (degrees, from < to); on the turn
// starting at `start` a window that runs over its end has to > start + 360.
struct PsiWindow {
  double from = 0, to = 0;
  double width() const { return to - from; }
  double centre() const { return 0.5 * (from + to); }
};

struct LeastContamination {
  double psi = 0;  // in the turn
  float size = 0;  // the strongest |E| within W of psi
};

struct FreeWindows {
  std::vector<PsiWindow> windows;  // in psi order from the start of the turn
  double free = 0;                 // their total width (degrees)
  std::optional<PsiWindow> widest;  // the first of the widest
  std::optional<LeastContamination> least;  // only when no window is free
};

// The free windows of the turn [start, start + 360) for the events (all of
// them block; the caller leaves out those below the threshold), each
// blocking |psi - position| < width (0 <= width; 180 and more block the
// whole turn).
FreeWindows free_windows(const std::vector<Blocking>& events, double width, double start);

}  // namespace korva::plan
