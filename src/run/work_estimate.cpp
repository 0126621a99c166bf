#include "run/work_estimate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "crystal/sf_table.hpp"
#include "measured/psi_fit.hpp"
#include "output/run_state.hpp"
#include "simulation/event_search.hpp"

namespace korva {

namespace {

// What one item costs, in nanoseconds of one CPU of this machine, from the
// phases of the bench decks (bench/estimate_report.cpp).
constexpr double kPerPoint = 2.0;        // a point of the box tested against the sphere
constexpr double kPerLine = 200.0;       // a line of the box treated by the search
constexpr double kPerImage = 0.7;        // an image of a reflection compared in its fold
constexpr double kPerProbe = 25.0;       // a look-up in the table, its phase factor
constexpr double kPerProbeMiss = 120.0;  // more for a look-up in a table beyond the cache
constexpr double kCacheBytes = 32e6;     // the last-level cache the table may stand in
constexpr double kBytesPerReflection = 48.0;  // its slot of 16 bytes, the table at most half full
constexpr double kPerKeys = 200.0;       // a point's two orbits collected, sorted, merged (once)
constexpr double kPerEvent = 450.0;      // a point's event geometry, intensity and profile line
constexpr double kPerTerm = 0.8;         // one structure-factor term
constexpr double kPerInsert = 60.0;      // a representative put into the table (one thread)
constexpr double kPerLinePoint = 0.5;    // a profile line evaluated at one grid point
constexpr double kPerProfileLine = 300.0;     // a profile line's share of the grid's pieces
constexpr double kPerGridPointSerial = 12.0;  // the pass's serial work per grid point
constexpr double kPerFitPoint = 0.5;     // a grid point of one shift of the psi-offset fit
constexpr double kPerRecord = 200.0;     // one record of the profile file and of the diagram
constexpr double kPerCurve = 2.5e5;      // an event's psi-lambda curve in the diagram

// The reflections whose orbits reach the torus, in units of the torus's
// own points: between 1 (a group that maps the primary axis onto itself)
// and the limiting sphere's share, as the images of the axis spread (bench
// decks: 1.2 for 0 5 0 of P 1 21/c 1, 1.4 for 1 2 3 of P 43 21 2, 1.56 for
// 2 3 4 of P 21 21 21, 1.6 for 2 2 2 of silicon).
constexpr double kOrbitsReach = 1.4;

}  // namespace

WorkCounts count_work(const RunState& st) {
  WorkCounts c;
  const Lattice& lat = st.lattice;
  const Deck& deck = st.deck;
  const double lambda = st.radiation.lambda1;
  const double k = 1.0 / lambda;
  c.passes = pass_count(st.radiation.radtype);
  const float kf = 1.0f / st.radiation.lambda1;
  const int hmax = index_limit(kf, lat.a), kmax = index_limit(kf, lat.b),
            lmax = index_limit(kf, lat.c);
  c.lines = (2.0 * hmax + 1.0) * (2.0 * kmax + 1.0);
  c.visited = c.lines * (2.0 * lmax + 1.0);
  const double sin_theta = std::min(1.0, lambda * static_cast<double>(lat.stlp));
  const double cos_theta = std::sqrt(1.0 - sin_theta * sin_theta);
  constexpr double kPi2 = std::numbers::pi * std::numbers::pi;
  c.meeting = 2.0 * kPi2 * cos_theta * k * k * k * lat.v;
  // The table packs indices in 21 bits: a box beyond them keeps the direct
  // route (as the event search decides).
  c.table = !st.control.direct_structure_factors &&
            std::max({hmax, kmax, lmax, std::abs(deck.hp) + hmax, std::abs(deck.kp) + kmax,
                      std::abs(deck.lp) + lmax}) < kTableIndexLimit;
  c.terms = static_cast<double>(st.crystal.nat) * st.symmetry.ns;
  const bool neutrons = is_neutron(st.radiation.radtype);
  if (c.table) {
    // The fold compares every operator's image, and its opposite where
    // Friedel's law holds; one reflection of each orbit is computed.
    const double order = st.symmetry.ns * (st.symmetry.centrosymmetric ? 2.0 : 1.0);
    c.images = order * (friedel_law(st.crystal, neutrons) ? 2.0 : 1.0);
    // The orbits of the torus's points reach beyond it, into the limiting
    // sphere's other points (the cones about the primary axis).
    const double sphere = 32.0 / 3.0 * std::numbers::pi * k * k * k * lat.v;
    c.reflections = std::min(sphere, kOrbitsReach * c.meeting) /
                    orbit_size(st.symmetry, st.crystal, neutrons);
  }
  c.grid = static_cast<double>(st.scans.nstep) + 1.0;
  // The profile takes the events above a hundredth of the listing threshold,
  // which the deck sets so that at most kMaxEvents are listed: the lines lie
  // between that bound and the points, taken at their geometric mean until
  // the search counts them.
  c.profile_lines = std::min(c.meeting, std::sqrt(c.meeting * kMaxEvents));
  if (deck.lmeas == 1) c.fit_points = (2.0 * fit_half_width(deck.zsw) + 1.0) * c.grid;
  c.curves = std::min(c.meeting, static_cast<double>(kMaxEvents));
  return c;
}

WorkCounts counted_work(const RunState& st) {
  WorkCounts c;
  const Simulation& sim = st.simulation;
  c.passes = std::max<int>(1, static_cast<int>(sim.passes.size()));
  for (const PassRecord& p : sim.passes) {
    const double lines = (2.0 * p.hmax + 1.0) * (2.0 * p.kmax + 1.0);
    c.lines += lines / c.passes;
    c.visited += lines * (2.0 * p.lmax + 1.0) / c.passes;
    c.meeting += p.nev360 / 2.0 / c.passes;
  }
  c.table = sim.sf_table.ready;
  if (c.table) {
    c.images = static_cast<double>(sim.sf_table.group.size()) * (sim.sf_table.friedel ? 2.0 : 1.0);
    c.reflections = static_cast<double>(sim.sf_table.computed);
  }
  c.terms = static_cast<double>(st.crystal.nat) * st.symmetry.ns;
  c.profile_lines = sim.nevt / 2.0 / c.passes;
  c.grid = static_cast<double>(st.scans.nstep) + 1.0;
  if (st.deck.lmeas == 1 && sim.icmax > 0.0f) {
    c.fit_points = (2.0 * fit_half_width(st.deck.zsw) + 1.0) * c.grid;
  }
  c.curves = sim.nevt > 0 && sim.icmax > sim.icmin ? sim.nlist1 : 0;
  return c;
}

RunWork work_of(const WorkCounts& c, int cpus) {
  RunWork w;
  w.passes = c.passes;
  const double n = std::max(cpus, 1);
  w.per_point = kPerPoint / n;
  w.per_line = kPerLine / n;
  if (c.table) {
    // Each walk folds and looks up a point's two reflections; the first
    // pass's new orbits are spread over the passes' walks.
    const double bytes = c.reflections * kBytesPerReflection;
    const double beyond_cache = bytes > kCacheBytes ? 1.0 - kCacheBytes / bytes : 0.0;
    const double lookup = c.images * kPerImage + kPerProbe + beyond_cache * kPerProbeMiss;
    w.per_orbit_point = (2.0 * lookup + kPerKeys / c.passes) / n;
    w.per_event = (kPerEvent + 2.0 * lookup) / n;
    w.per_reflection = c.terms * kPerTerm / n + kPerInsert;
    w.orbits = c.visited * w.per_point + c.meeting * w.per_orbit_point;
    w.structure_factors = c.reflections * w.per_reflection;
  } else {
    w.per_event = (kPerEvent + 2.0 * c.terms * kPerTerm) / n;
  }
  w.search = c.visited * w.per_point + c.lines * w.per_line + c.meeting * w.per_event;
  w.per_profile_line = c.grid * kPerLinePoint / n + kPerProfileLine;
  w.profile_lines = c.profile_lines;
  w.profile = c.profile_lines * w.per_profile_line + c.grid * kPerGridPointSerial;
  w.fit = c.fit_points * kPerFitPoint;
  w.files = 2.0 * c.grid * kPerRecord + c.curves * kPerCurve;
  return w;
}

RunWork estimate_work(const RunState& st, int cpus) { return work_of(count_work(st), cpus); }

}  // namespace korva
