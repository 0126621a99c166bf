#include "plan/curve_decimation.hpp"

#include <cmath>
#include <limits>

namespace korva::plan {

namespace {

constexpr float kWrap = 180.0f;  // a larger step of psi wraps round the turn

float level_of(float estimate) { return std::log10(std::fabs(estimate)); }

void keep(DecimatedCurve& c, const DecimatedCurve::Point& p) {
  c.index.push_back(p.index);
  c.psi.push_back(p.psi);
  c.estimate.push_back(p.estimate);
}

// p kept as the anchor of a new line, every slope open.
void anchor_at(DecimatedCurve& c, const DecimatedCurve::Point& p) {
  keep(c, p);
  c.anchor = c.last = p;
  c.pending = false;
  constexpr float kOpen = std::numeric_limits<float>::infinity();
  c.psi_lo = c.level_lo = -kOpen;
  c.psi_hi = c.level_hi = kOpen;
}

// Whether the line from the anchor to p passes within the tolerance of
// every point since the anchor; if so, the slopes narrowed by p.
bool extends(DecimatedCurve& c, const DecimatedCurve::Point& p, const CurveTolerance& tol) {
  const DecimatedCurve::Point& a = c.anchor;
  if (std::signbit(p.estimate) != std::signbit(a.estimate)) return false;
  const float dx = static_cast<float>(p.index - a.index);
  const float s = (p.psi - a.psi) / dx, l = (p.level - a.level) / dx;
  if (!(c.psi_lo <= s && s <= c.psi_hi && c.level_lo <= l && l <= c.level_hi)) return false;
  c.psi_lo = std::fmax(c.psi_lo, (p.psi - tol.psi - a.psi) / dx);
  c.psi_hi = std::fmin(c.psi_hi, (p.psi + tol.psi - a.psi) / dx);
  c.level_lo = std::fmax(c.level_lo, (p.level - tol.level - a.level) / dx);
  c.level_hi = std::fmin(c.level_hi, (p.level + tol.level - a.level) / dx);
  c.last = p;
  c.pending = true;
  return true;
}

}  // namespace

void add_point(DecimatedCurve& c, int index, float psi, float estimate, const CurveTolerance& tol) {
  const DecimatedCurve::Point p{index, psi, estimate, level_of(estimate)};
  ++c.full;
  c.peak = std::fmax(c.peak, std::fabs(estimate));
  if (c.full == 1 || index != c.last.index + 1 || std::fabs(psi - c.last.psi) > kWrap) {
    // A new piece.
    close_curve(c);
    c.starts.push_back(static_cast<int>(c.index.size()));
    anchor_at(c, p);
    return;
  }
  if (extends(c, p, tol)) return;
  if (c.pending) {
    // The line ends at the point before; from there, p is the next step.
    anchor_at(c, c.last);
    if (extends(c, p, tol)) return;
  }
  anchor_at(c, p);
}

void close_curve(DecimatedCurve& c) {
  if (c.pending) keep(c, c.last);
  c.pending = false;
}

}  // namespace korva::plan
