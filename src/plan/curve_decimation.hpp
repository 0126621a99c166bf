// An event curve of a map, psi(grid step) with its peak estimate at each
// step, reduced point by point to the points its drawing needs: a point is
// dropped where the straight line between the points kept on either side of
// it passes within a tolerance of it, in psi (degrees) and in the level
// log10 |E| that sets its colour. The test is that of the sleeve (cone
// intersection) method of line simplification, Zhao, Z. & Saalfeld, A.
// (1997), Linear-time sleeve-fitting polyline simplification algorithms,
// Proc. AutoCarto 13, 214-223: for each kept anchor the slopes that pass
// within the tolerance of every point since are an interval, narrowed by
// each new point; a point whose slope from the anchor falls outside it ends
// the line at the point before. One pass, constant work and memory per
// point, so that a curve is reduced while the map is still being computed.
//
// The curve is broken where the grid has a gap (the curve left the psi shown
// or the threshold) or psi wraps round the turn (a jump of more than 180
// degrees); no line spans a break, and both ends of every piece are kept. A
// change of the estimate's sign (an event that adds becoming one that
// takes) is kept on both sides.
#pragma once

#include <cstddef>
#include <vector>

namespace korva::plan {

struct CurveTolerance {
  float psi = 0.005f;   // degrees
  float level = 0.02f;  // decades of |E|
};

struct DecimatedCurve {
  // The points kept: grid step, psi, estimate.
  std::vector<int> index;
  std::vector<float> psi, estimate;
  std::vector<int> starts;  // positions in the points kept where a piece begins (0 first)
  std::size_t full = 0;     // the points of the whole curve
  float peak = 0;           // the largest |E| of the whole curve

  // The line in progress: its anchor (the last point kept) and the last
  // point seen, kept or not, with the slopes that reach it.
  struct Point {
    int index = 0;
    float psi = 0, estimate = 0, level = 0;
  };
  Point anchor, last;
  bool pending = false;  // the last point seen is not kept
  float psi_lo = 0, psi_hi = 0, level_lo = 0, level_hi = 0;
};

// The next point of the curve, at a grid step after the last one.
void add_point(DecimatedCurve& c, int index, float psi, float estimate, const CurveTolerance& tol);

// The curve's last point kept: after its last add_point.
void close_curve(DecimatedCurve& c);

}  // namespace korva::plan
