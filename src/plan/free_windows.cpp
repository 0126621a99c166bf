#include "plan/free_windows.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace korva::plan {

namespace {

constexpr double kTurn = 360.0;

struct Piece {
  double from, to;
  float size;
};

// The blocked intervals cut at the ends of the turn: one or two pieces per
// event, inside [start, start + 360].
std::vector<Piece> pieces(const std::vector<Blocking>& events, double width, double start) {
  std::vector<Piece> out;
  out.reserve(2 * events.size());
  const double end = start + kTurn;
  for (const Blocking& e : events) {
    double p = std::fmod(double{e.psi} - start, kTurn);
    if (p < 0) p += kTurn;
    p += start;
    const double from = p - width, to = p + width;
    if (from < start) {
      out.push_back({start, to, e.size()});
      out.push_back({from + kTurn, end, e.size()});
    } else if (to > end) {
      out.push_back({from, end, e.size()});
      out.push_back({start, to - kTurn, e.size()});
    } else {
      out.push_back({from, to, e.size()});
    }
  }
  std::sort(out.begin(), out.end(), [](const Piece& a, const Piece& b) { return a.from < b.from; });
  return out;
}

// A window that reaches the end of the turn and one that leaves its start
// are one window across it.
template <class Stretch, class Same>
void join_across(std::vector<Stretch>& v, double start, const Same& same) {
  if (v.size() < 2 || v.front().from != start || v.back().to != start + kTurn ||
      !same(v.front(), v.back())) {
    return;
  }
  v.back().to = v.front().to + kTurn;
  v.erase(v.begin());
}

// Where every psi is blocked: the stretches of equal strongest |E| within
// the width, and the widest of the weakest.
LeastContamination least_contamination(const std::vector<Piece>& p, double start) {
  struct Change {
    double at;
    bool opens;
    float size;
  };
  std::vector<Change> changes;
  for (const Piece& x : p) {
    changes.push_back({x.from, true, x.size});
    changes.push_back({x.to, false, x.size});
  }
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return a.at < b.at; });
  struct Stretch {
    double from, to;
    float size;
  };
  std::vector<Stretch> stretches;
  std::multiset<float> open;
  double at = start;
  for (std::size_t i = 0; i < changes.size();) {
    const double next = changes[i].at;
    if (next > at && !open.empty()) {
      const float size = *open.rbegin();
      if (!stretches.empty() && stretches.back().size == size && stretches.back().to == at) {
        stretches.back().to = next;
      } else {
        stretches.push_back({at, next, size});
      }
    }
    at = std::max(at, next);
    for (; i < changes.size() && changes[i].at == next; ++i) {
      if (changes[i].opens) {
        open.insert(changes[i].size);
      } else {
        open.erase(open.find(changes[i].size));
      }
    }
  }
  join_across(stretches, start, [](const Stretch& a, const Stretch& b) { return a.size == b.size; });
  const Stretch* best = nullptr;
  for (const Stretch& s : stretches) {
    if (best == nullptr || s.size < best->size ||
        (s.size == best->size && s.to - s.from > best->to - best->from)) {
      best = &s;
    }
  }
  double psi = 0.5 * (best->from + best->to);
  if (psi >= start + kTurn) psi -= kTurn;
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
    const std::vector<Piece> p = pieces(events, width, start);
    double reach = start;
    for (const Piece& x : p) {
      if (x.from > reach) r.windows.push_back({reach, x.from});
      reach = std::max(reach, x.to);
    }
    if (reach < start + kTurn) r.windows.push_back({reach, start + kTurn});
    join_across(r.windows, start, [](const PsiWindow&, const PsiWindow&) { return true; });
    if (r.windows.empty()) {
      r.least = least_contamination(p, start);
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
