#include "plan/free_windows.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace korva::plan {

namespace {

constexpr double kTurn = 360.0;

// The positions folded into the turn, sorted, with their sizes.
struct Position {
  double psi;
  float size;
};

std::vector<Position> sorted_positions(const std::vector<Blocking>& events, double start) {
  std::vector<Position> p;
  p.reserve(events.size());
  for (const Blocking& e : events) {
    double x = std::fmod(double{e.psi} - start, kTurn);
    if (x < 0) x += kTurn;
    p.push_back({start + x, e.size()});
  }
  std::sort(p.begin(), p.end(), [](const Position& a, const Position& b) { return a.psi < b.psi; });
  return p;
}

// Where every psi is blocked: the psi whose strongest event within the
// width is the weakest. Every event blocks the same width, so the events
// that block a psi are a run of neighbours in psi order, entering and
// leaving in that order: the strongest of the run is kept by a queue of
// the run's decreasing sizes. The stretches of one strongest size are taken
// in one piece, also across the end of the turn; the middle of the widest
// of the weakest is the answer.
LeastContamination least_contamination(const std::vector<Position>& p, double width,
                                       double start) {
  const std::size_t n = p.size();
  // Three turns of positions: a psi of the turn sees events from the one
  // before and the one after.
  const auto at = [&](std::size_t i) { return p[i % n].psi + (static_cast<double>(i / n) - 1) * kTurn; };
  const auto size_of = [&](std::size_t i) { return p[i % n].size; };
  std::size_t enter = 0, leave = 0;  // the run blocking psi: [leave, enter)
  while (enter < 3 * n && at(enter) - width <= start) ++enter;
  while (leave < enter && at(leave) + width <= start) ++leave;
  std::deque<std::size_t> strongest;  // indices of the run, sizes decreasing
  for (std::size_t i = leave; i < enter; ++i) {
    while (!strongest.empty() && size_of(strongest.back()) <= size_of(i)) strongest.pop_back();
    strongest.push_back(i);
  }
  struct Stretch {
    double from, to;
    float size;
  };
  std::vector<Stretch> stretches;
  double here = start;
  const double end = start + kTurn;
  while (here < end) {
    // The next change: an event entering or leaving.
    const double in = enter < 3 * n ? at(enter) - width : end;
    const double out = leave < enter ? at(leave) + width : end;
    const double next = std::min({in, out, end});
    if (next > here && !strongest.empty()) {
      const float size = size_of(strongest.front());
      if (!stretches.empty() && stretches.back().size == size) {
        stretches.back().to = next;
      } else {
        stretches.push_back({here, next, size});
      }
    }
    here = next;
    while (enter < 3 * n && at(enter) - width <= here) {
      while (!strongest.empty() && size_of(strongest.back()) <= size_of(enter)) strongest.pop_back();
      strongest.push_back(enter++);
    }
    while (leave < enter && at(leave) + width <= here) {
      if (!strongest.empty() && strongest.front() == leave) strongest.pop_front();
      ++leave;
    }
  }
  if (stretches.size() > 1 && stretches.front().size == stretches.back().size) {
    stretches.back().to = stretches.front().to + kTurn;
    stretches.erase(stretches.begin());
  }
  const Stretch* best = &stretches.front();
  for (const Stretch& s : stretches) {
    if (s.size < best->size || (s.size == best->size && s.to - s.from > best->to - best->from)) {
      best = &s;
    }
  }
  double psi = 0.5 * (best->from + best->to);
  if (psi >= end) psi -= kTurn;
  return {psi, best->size};
}

}  // namespace

FreeWindows free_windows(const std::vector<Blocking>& events, double width, double start) {
  FreeWindows r;
  if (events.empty()) {
    r.windows.push_back({start, start + kTurn});
  } else if (width >= 0.5 * kTurn) {
    // Every event blocks the whole turn: the strongest is everywhere.
    float strongest = 0;
    for (const Blocking& e : events) strongest = std::max(strongest, e.size());
    r.least = LeastContamination{start, strongest};
    return r;
  } else {
    // With one width for all, the windows are the gaps between neighbouring
    // positions wider than twice the width, the last one across the end of
    // the turn.
    const std::vector<Position> p = sorted_positions(events, start);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const double from = p[i].psi + width;
      const double to = (i + 1 < p.size() ? p[i + 1].psi : p[0].psi + kTurn) - width;
      if (to > from) r.windows.push_back({from, to});
    }
    // Where the turn starts: a window past its end begins at its start.
    for (PsiWindow& w : r.windows) {
      if (w.from >= start + kTurn) {
        w.from -= kTurn;
        w.to -= kTurn;
      }
    }
    std::sort(r.windows.begin(), r.windows.end(),
              [](const PsiWindow& a, const PsiWindow& b) { return a.from < b.from; });
    if (r.windows.empty()) {
      r.least = least_contamination(p, width, start);
      return r;
    }
  }
  for (const PsiWindow& w : r.windows) {
    r.free += w.width();
    if (!r.widest || w.width() > r.widest->width()) r.widest = w;
  }
  return r;
}

}  // namespace korva::plan
