// The work of a run, estimated before the passes from the cell, the
// wavelength, the structure and the scan, so that a long run can show its
// progress: the items each phase treats are counted (WorkCounts), then
// weighed by what one item costs (work_of).
//
// The event search walks every line (hs, ks) of the index box |h| <= 2 a /
// lambda (likewise k, l) and every point on it, twice per pass: once to
// collect the orbits the run's table of structure factors lacks, once to
// treat the points. A point that meets the Ewald sphere during the rotation
// is folded to the representative of its orbit and looked up in the table
// twice on each walk (secondary and coupling reflection), and the second walk
// computes its geometry and intensity. Those points fill the torus swept by
// the sphere of radius k = 1 / lambda whose centre turns on a circle of
// radius k cos(theta) about the primary axis: 2 pi^2 k^3 cos(theta) in
// reciprocal volume, so about 2 pi^2 cos(theta) V / lambda^3 points for a
// cell of volume V (Pappus's centroid theorem; 5.4 V per pass for Cu
// K-alpha). The orbits of their reflections reach beyond the torus into the
// limiting sphere |h| <= 2 k; each orbit of the group is computed once for
// the table at one term per atom of the cell and operator, and put into the
// table on one thread. Each line that enters the profile costs about one
// evaluation per grid point (the far half of each solution over its side of
// the grid, the near half within BETA). The psi-offset fit against a
// measured scan sums every grid point for each of its shifts; the profile
// file and the diagram write a record per grid point, the diagram a curve
// per listed event of the first pass.
//
// The phases advance the progress by the work of the items they treat
// (RunWork's work per item) and replace the estimate's counts with their
// own as they learn them: the lines' points as the walks go, the table's
// new representatives piece by piece, the profile's lines after the search.
//
// The costs per item are rough figures of this machine's loops (nanoseconds
// of one CPU); only their ratios matter. bench/estimate_report.cpp prints
// each phase's share of the estimate against its share of the measured time.
#pragma once

#include "core/progress.hpp"
#include "output/run_state.hpp"

namespace korva {

// The items of a run's phases. Those of the passes are per pass.
struct WorkCounts {
  int passes = 1;
  bool table = true;         // structure factors from the run's table (else at every point)
  double lines = 0;          // lines (hs, ks) of the index box
  double visited = 0;        // points of the index box
  double meeting = 0;        // points that meet the sphere (an event each)
  double images = 1;         // images of a reflection compared when it is folded to its orbit
  double reflections = 0;    // representatives computed for the table (the run)
  double terms = 0;          // structure-factor terms of one reflection: atoms x operators
  double profile_lines = 0;  // lines laid onto the profile grid
  double grid = 0;           // points of the profile grid
  double fit_points = 0;     // the psi-offset fit's sums: shifts x grid points (the run)
  double curves = 0;         // the first pass's listed events drawn in the diagram
};

// The items of a run as estimated before the passes, after the lattice
// set-up and the deck (a measured scan, lmeas = 1, is fitted).
WorkCounts count_work(const RunState& st);

// The items a finished run treated: the box and the points of its passes
// (their mean), the reflections its table computed, the lines of its
// profile (nevt counts two solutions a line).
WorkCounts counted_work(const RunState& st);

// The work of the items on `cpus` CPUs.
RunWork work_of(const WorkCounts& c, int cpus);

// The estimate for a run on `cpus` CPUs: work_of(count_work(st), cpus).
RunWork estimate_work(const RunState& st, int cpus);

// Runs whose estimate is above this show their progress from the first
// second on (about five seconds).
inline constexpr double kLongRun = 5e9;

}  // namespace korva
