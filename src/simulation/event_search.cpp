#include "simulation/event_search.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "core/constants.hpp"
#include "core/record.hpp"
#include "crystal/lattice.hpp"
#include "crystal/sf_table.hpp"
#include "crystal/structure_factor.hpp"
#include "model/event_intensity.hpp"
#include "simulation/azimuth_bound.hpp"
#include "simulation/pass_geometry.hpp"
#include "simulation/profile.hpp"
#include "simulation/psi_geometry.hpp"

namespace korva {

namespace {

// What a thread needs to treat the points of the enumeration: the run state
// is only read; the structure factors go to the thread's own work arrays,
// imaginary part and listing text.
struct SearchContext {
  const RunState& st;
  const SearchFrame& frame;
  bool first_pass;
  const SfTable* table;  // the run's structure factors (none: computed per line)
};

// The accepted points of one line of the enumeration (hs, ks fixed, all ls),
// in enumeration order. Points that only count (no listing text, no stored
// record, no profile line) leave no trace but the counts.
struct PointNote {
  int records = 0;           // event records this point stores (0..2)
  std::size_t text_end = 0;  // end of the point's listing text in text
  bool profile = false;      // the point adds a line to the profile
};

struct LineResult {
  int accepted = 0;    // points that give events (nev360 / 2)
  int near = 0;        // solutions near the scan (nnear)
  bool error = false;  // the last note's structure factor failed (its message is in text)
  int failed_atom = -1;  // the atom of its temperature factor (SfWork::failed_atom)
  std::vector<PointNote> notes;
  std::vector<EventRecord> records;
  std::vector<ProfileLine> lines;
  std::string text;
};

// Every point of the line hs, ks: event geometry, structure factors,
// intensities, the records the storage rule would keep and the profile line.
// Stops after a point whose structure factor fails. points is the
// thread's scratch list.
// The solutions of one point of the line hs, ks: each near the scan is
// counted, and one whose peak estimate reaches drumin is stored as an event
// record (the diagram's curve with it in the first pass).
void point_records(const SearchContext& c, int hs, int ks, const LinePoint& pt,
                   const EventIntensity& ev, PointNote& note, LineResult& out) {
  const Deck& deck = c.st.deck;
  const PassGeometry& g = c.st.simulation.geom;
  const Secondary& sec = pt.pg.sec;
  const EventGeometry& pe = pt.e;
  const int ls = pt.ls;
  const int hc = deck.hp - hs, kc = deck.kp - ks, lc = deck.lp - ls;
  const int fcode = sec.fs < 0.001f ? 2 : sec.fc < 0.001f ? 3 : 0;
  const float psis[2] = {pt.pg.psi1, pt.pg.psi2};
  for (int sol = 0; sol < 2; ++sol) {
    const float psi = psis[sol];
    if (!(deck.psia < psi + kNearScan && psi - kNearScan < deck.psie)) continue;
    ++out.near;
    if (!(deck.drumin > 0.0f && std::fabs(ev.e) >= deck.drumin)) continue;
    ++note.records;
    EventRecord& r = out.records.emplace_back();
    r.hs = {hs, ks, ls};
    r.fs = sec.fs;
    r.thetas = sec.thetas;
    r.hc = {hc, kc, lc};
    r.fc = sec.fc;
    r.thetac = sec.thetac;
    r.ikorva = ev.ikorva;
    r.iaufhe = ev.iaufhe;
    r.p12 = ev.p12;
    r.abs = ev.abs;
    r.isol = sol + 1;
    r.fwhm = ev.fwhm;
    r.beta_deg = sec.beta_deg;
    r.psi = psi;
    r.phis = sec.phis;
    r.phic = sec.phic;
    r.azim = pe.beta;
    if (c.first_pass) r.curve = {pe.beta, pe.qs2, g.q * g.q, pe.p * g.q, pe.rho2, fcode};
  }
}

void search_line(const SearchContext& c, int hs, int ks, SfWork& work, std::ostringstream& text,
                 std::vector<LinePoint>& points, LineResult& out) {
  const RunState& st = c.st;
  const Simulation& sim = st.simulation;
  const Deck& deck = st.deck;
  const Radiation& rad = st.radiation;
  const PassGeometry& g = sim.geom;
  text.str(std::string());

  line_points(st, c.frame, g, sim.psid, sim.lmax, hs, ks, c.table, work, points);

  // The points in order.
  for (LinePoint& pt : points) {
    Secondary& sec = pt.pg.sec;
    ++out.accepted;
    const bool computed =
        pt.computed ||
        single_structure_factors(st, work, hs, ks, pt.ls, sec, text);
    PointNote note;
    note.text_end = static_cast<std::size_t>(text.tellp());
    if (!computed) {
      out.error = true;
      out.failed_atom = work.failed_atom;
      out.notes.push_back(note);
      break;
    }
    const EventIntensity ev = event_intensity(sec, g, sim.prim, deck, rad, st.primary);
    point_records(c, hs, ks, pt, ev, note, out);
    ProfileLine line;
    if (profile_line(ev, sec, pt.pg.psi1, pt.pg.psi2, sim.prim.y, g, deck, rad.radtype, st.scans,
                     line)) {
      note.profile = true;
      out.lines.push_back(line);
    }
    const std::size_t text_begin = out.notes.empty() ? 0 : out.notes.back().text_end;
    if (note.records > 0 || note.profile || note.text_end > text_begin) out.notes.push_back(note);
  }
  if (text.tellp() > 0) out.text = text.str();
}

// The points of the pass, line by line (hs, ks) on all threads, each line
// taken by the next free thread. A line after one that stopped on a failed
// structure factor is not needed and is skipped.
std::vector<LineResult> search_lines(const RunState& st, const SearchFrame& frame, bool first_pass,
                                     Workers& workers) {
  const Simulation& sim = st.simulation;
  const int nk = 2 * sim.kmax + 1;
  const int nlines = (2 * sim.hmax + 1) * nk;
  std::vector<LineResult> results(static_cast<std::size_t>(nlines));
  std::atomic<int> next{0};
  std::atomic<int> stop{INT_MAX};  // first line that ended on a failed structure factor
  const SfTable* table = st.simulation.sf_table.ready ? &st.simulation.sf_table : nullptr;
  const SearchContext c{st, frame, first_pass, table};
  // Each line advances the progress by the work of its own points; the
  // estimate's share of the search is replaced by their sum.
  Progress* progress = st.control.progress;
  const RunWork& est = st.control.work;
  const double per_line = est.per_line + (2.0 * sim.lmax + 1.0) * est.per_point;
  std::atomic<long long> events{0};
  workers.run(std::min(workers.size(), nlines), [&](int) {
    SfWork work = st.sfwork;
    std::ostringstream text;
    std::vector<LinePoint> points;
    long long line_events = 0;
    for (int i = next.fetch_add(1); i < nlines; i = next.fetch_add(1)) {
      if (i > stop.load() || cancelled(st.control.cancel)) continue;
      LineResult& r = results[static_cast<std::size_t>(i)];
      search_line(c, i / nk - sim.hmax, i % nk - sim.kmax, work, text, points, r);
      line_events += static_cast<long long>(points.size());
      advance(progress, per_line + static_cast<double>(points.size()) * est.per_event);
      if (r.error) {
        int s = stop.load();
        while (i < s && !stop.compare_exchange_weak(s, i)) {
        }
      }
    }
    events.fetch_add(line_events);
  });
  if (progress != nullptr) {
    progress->revise(est.search, nlines * per_line + static_cast<double>(events) * est.per_event);
  }
  return results;
}

// The profile lines of the pass, split over the grid points: every point
// sums the lines in enumeration order, as one call over the whole grid.
void add_pass_profile(const std::vector<ProfileLine>& lines, const Deck& deck, IntensityData& scans,
                      Workers& workers, Progress* progress, double work) {
  const int npoints = std::min(scans.nstep, static_cast<int>(scans.icalc.size()) - 1) + 1;
  if (lines.empty() || npoints <= 0) {
    advance(progress, work);
    return;
  }
  constexpr int kMinChunk = 256;
  // A grid of millions of points (up to the step cap) is not held a second
  // time as psi values: it goes in pieces that compute their own.
  constexpr int kCachedGrid = 1 << 20;
  constexpr int kMaxPiece = 1 << 16;
  int nchunks = std::max(1, std::min(2 * workers.size(), npoints / kMinChunk));
  if (npoints > kCachedGrid) {
    nchunks = std::max(nchunks, (npoints + kMaxPiece - 1) / kMaxPiece);
  } else {
    prepare_profile_grid(deck, scans);
  }
  const int size = (npoints + nchunks - 1) / nchunks;
  std::atomic<int> next{0};
  workers.run(std::min(workers.size(), nchunks), [&](int) {
    for (int i = next.fetch_add(1); i < nchunks; i = next.fetch_add(1)) {
      add_profile_lines(lines.data(), lines.size(), deck, scans, i * size, i * size + size - 1);
      advance(progress, work / nchunks);
    }
  });
}

// The packed orbits not yet in the run's table of the secondary and coupling
// reflections of every point that meets the sphere on the lines first ..
// last - 1 of the pass, on the workers. Each line walked advances the
// progress by the work of its points; the estimate's share of the lines,
// `estimated`, is replaced by their sum.
std::vector<std::uint64_t> new_orbits(const RunState& st, const SearchFrame& frame, int first,
                                      int last, Workers& workers, double estimated) {
  const Simulation& sim = st.simulation;
  const Deck& deck = st.deck;
  const int nk = 2 * sim.kmax + 1;
  const int nthreads = std::min(workers.size(), last - first);
  // Each thread's orbits, sorted and unique, merged into the pass's list.
  std::vector<std::uint64_t> all;
  std::mutex merging;
  std::atomic<int> next{first};
  const auto unique_sorted = [](std::vector<std::uint64_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  Progress* progress = st.control.progress;
  const RunWork& est = st.control.work;
  const double per_line = (2.0 * sim.lmax + 1.0) * est.per_point;
  std::atomic<long long> meeting{0};
  workers.run(nthreads, [&](int) {
    std::vector<std::uint64_t> keys;
    std::size_t unique_at = 1u << 16;  // the list is made unique when it grows beyond this
    long long met = 0;  // points of the thread's lines that meet the sphere
    EventGeometry e;
    const auto add = [&](int h, int k, int l) {
      const std::uint64_t key = orbit_key(sim.sf_table, h, k, l);
      if (!sf_table_has(sim.sf_table, key)) keys.push_back(key);
    };
    for (int i = next.fetch_add(1); i < last; i = next.fetch_add(1)) {
      const int hs = i / nk - sim.hmax, ks = i % nk - sim.kmax;
      long long line_met = 0;
      for (int ls = -sim.lmax; ls <= sim.lmax; ++ls) {
        if (hs == 0 && ks == 0 && ls == 0) continue;
        if (!meets_sphere(frame, st.lattice, hs, ks, ls, e)) continue;
        ++line_met;
        add(hs, ks, ls);
        add(deck.hp - hs, deck.kp - ks, deck.lp - ls);
      }
      met += line_met;
      advance(progress, per_line + static_cast<double>(line_met) * est.per_orbit_point);
      if (keys.size() > unique_at) {  // a thread's list no longer than twice its orbits
        unique_sorted(keys);
        unique_at = std::max(unique_at, 2 * keys.size());
      }
    }
    unique_sorted(keys);
    meeting.fetch_add(met);
    const std::lock_guard<std::mutex> lock(merging);
    std::vector<std::uint64_t> merged;
    merged.reserve(all.size() + keys.size());
    std::set_union(all.begin(), all.end(), keys.begin(), keys.end(), std::back_inserter(merged));
    all.swap(merged);
  });
  if (progress != nullptr) {
    progress->revise(estimated, (last - first) * per_line +
                                    static_cast<double>(meeting) * est.per_orbit_point);
  }
  return all;
}

// The structure factors of the points' secondary and coupling reflections
// from the run's table.
void table_structure_factors(const RunState& st, const SfTable& table, int hs, int ks,
                             std::vector<LinePoint>& points) {
  const int hp = st.deck.hp, kp = st.deck.kp, lp = st.deck.lp;
  for (LinePoint& pt : points) {
    const std::optional<StructureFactor> s = sf_table_find(table, hs, ks, pt.ls);
    const std::optional<StructureFactor> c = sf_table_find(table, hp - hs, kp - ks, lp - pt.ls);
    pt.computed = s && c;
    if (!pt.computed) continue;
    pt.pg.sec.fs = s->f;
    pt.pg.sec.phis = s->phase;
    pt.pg.sec.fc = c->f;
    pt.pg.sec.phic = c->phase;
  }
}

// The structure factors of the points' secondary and coupling reflections,
// eight at a time (see line_points).
void batch_structure_factors(const RunState& st, SfWork& work, int hs, int ks,
                             std::vector<LinePoint>& points) {
  const int hp = st.deck.hp, kp = st.deck.kp, lp = st.deck.lp;
  constexpr int kPoints = kSfLanes / 2;
  for (std::size_t i0 = 0; i0 < points.size(); i0 += kPoints) {
    const int np = static_cast<int>(std::min<std::size_t>(kPoints, points.size() - i0));
    SfBatch b;
    b.n = 2 * np;
    for (int i = 0; i < np; ++i) {
      const LinePoint& pt = points[i0 + i];
      const int s = 2 * i, c = 2 * i + 1;
      b.hkl[s][0] = hs, b.hkl[s][1] = ks, b.hkl[s][2] = pt.ls;
      b.hkl[c][0] = hp - hs, b.hkl[c][1] = kp - ks, b.hkl[c][2] = lp - pt.ls;
      b.stl[s] = reflection_stl(st.lattice, hs, ks, pt.ls);
      b.stl[c] = reflection_stl(st.lattice, hp - hs, kp - ks, lp - pt.ls);
    }
    if (is_neutron(st.radiation.radtype)) {
      fcalc1_n_batch(b, st.symmetry, st.crystal, work);
    } else {
      fcalc1_batch(b, st.symmetry, st.crystal, work);
    }
    for (int i = 0; i < np; ++i) {
      LinePoint& pt = points[i0 + i];
      const int s = 2 * i, c = 2 * i + 1;
      pt.computed = ((b.done >> s) & 1u) != 0 && ((b.done >> c) & 1u) != 0;
      if (!pt.computed) continue;
      pt.pg.sec.fs = b.f[s];
      pt.pg.sec.phis = b.phase[s];
      pt.pg.sec.fc = b.f[c];
      pt.pg.sec.phic = b.phase[c];
    }
  }
}

}  // namespace

bool single_structure_factors(const RunState& st, SfWork& work, int hs, int ks, int ls,
                              Secondary& sec, std::ostream& text) {
  const bool neutrons = is_neutron(st.radiation.radtype);
  auto one = [&](int h, int k, int l) {
    return neutrons ? fcalc1_n(h, k, l, st.symmetry, st.crystal, work, text)
                    : fcalc1(h, k, l, reflection_stl(st.lattice, h, k, l), st.symmetry,
                             st.crystal, work, text);
  };
  const std::optional<StructureFactor> s = one(hs, ks, ls);
  if (!s) return false;
  sec.fs = s->f;
  sec.phis = s->phase;
  const std::optional<StructureFactor> c = one(st.deck.hp - hs, st.deck.kp - ks, st.deck.lp - ls);
  if (!c) return false;
  sec.fc = c->f;
  sec.phic = c->phase;
  return true;
}

void line_points(const RunState& st, const SearchFrame& frame, const PassGeometry& g, float psid,
                 int lmax, int hs, int ks, const SfTable* table, SfWork& work,
                 std::vector<LinePoint>& points) {
  const Lattice& lat = st.lattice;
  const Deck& deck = st.deck;
  const int hp = deck.hp, kp = deck.kp, lp = deck.lp;
  points.clear();
  EventGeometry e;
  for (int ls = -lmax; ls <= lmax; ++ls) {
    if (hs == 0 && ks == 0 && ls == 0) continue;
    if (!event_geometry(frame, lat, hs, ks, ls, e)) continue;
    LinePoint& pt = points.emplace_back();
    pt.ls = ls;
    pt.e = e;
    pt.pg =
        point_geometry(e, lat, g, psid, st.radiation.radtype, deck.psia, hp - hs, kp - ks, lp - ls);
  }
  if (table != nullptr) {
    table_structure_factors(st, *table, hs, ks, points);
  } else {
    batch_structure_factors(st, work, hs, ks, points);
  }
}

SearchFrame search_frame(const Lattice& lat, const PassGeometry& g, const std::array<float, 3>& u,
                         int hp, int kp, int lp) {
  SearchFrame f;
  f.halfq = g.q / 2.0f;
  f.k = g.k;
  f.kcos = g.kcos;
  f.d = lat.dp;
  f.g1 = double{lat.g11} * hp + double{lat.g12} * kp + double{lat.g13} * lp;
  f.g2 = double{lat.g12} * hp + double{lat.g22} * kp + double{lat.g23} * lp;
  f.g3 = double{lat.g13} * hp + double{lat.g23} * kp + double{lat.g33} * lp;
  f.u = u;
  f.ulen_d = std::sqrt(metric(lat, u[0], u[1], u[2], u[0], u[1], u[2]));
  f.ulen = static_cast<float>(f.ulen_d);
  f.ux = double{u[1]} * lp - double{u[2]} * kp;
  f.uy = double{u[2]} * hp - double{u[0]} * lp;
  f.uz = double{u[0]} * kp - double{u[1]} * hp;
  f.across = double{lat.vrec} / (f.ulen_d * double{g.q});
  return f;
}

bool meets_sphere(const SearchFrame& f, const Lattice& lat, int hs, int ks, int ls,
                  EventGeometry& e) {
  const float k = f.k;
  // Component of Qs along the primary scattering vector.
  e.p = static_cast<float>(f.g1 * hs + f.g2 * ks + f.g3 * ls) * f.d;
  if (!(f.halfq - k <= e.p && e.p <= f.halfq + k)) return false;
  e.qs2 = static_cast<float>(metric(lat, hs, ks, ls, hs, ks, ls));
  if (e.qs2 > 4.0f * k * k) return false;  // outside the limiting sphere
  e.rho2 = e.qs2 - e.p * e.p;
  if (e.rho2 < 1e-6f) return false;  // on the primary axis
  e.rho = std::sqrt(e.rho2);
  e.z2 = (f.halfq - e.p) * (f.halfq - e.p);
  const float s2 = k * k - e.z2;
  e.cosphi = (e.rho2 + f.kcos * f.kcos - s2) / (2.0f * e.rho * f.kcos);
  // |cosPhi| > 1: the point never touches the sphere (a vanishing kcos,
  // 2 theta = 180, gives no finite cosine and no event).
  return std::fabs(e.cosphi) <= 1.0f;
}

bool event_geometry(const SearchFrame& f, const Lattice& lat, int hs, int ks, int ls,
                    EventGeometry& e) {
  if (!meets_sphere(f, lat, hs, ks, ls, e)) return false;
  const float k = f.k;
  e.phi = std::acos(e.cosphi);
  if (std::fabs(e.cosphi) > kNearOne) {
    // A point that grazes the sphere: its two solutions close together,
    // where the single-precision cosine loses the angle. The cosine again
    // in double precision from the point's indices.
    const double p = (f.g1 * hs + f.g2 * ks + f.g3 * ls) * double{f.d};
    const double rho2 = metric(lat, hs, ks, ls, hs, ks, ls) - p * p;
    const double z = double{f.halfq} - p;
    const double kc = f.kcos;
    const double c = (rho2 + kc * kc - (double{k} * k - z * z)) / (2.0 * std::sqrt(rho2) * kc);
    e.phi = static_cast<float>(std::acos(std::fmax(-1.0, std::fmin(1.0, c))));
  }

  // Azimuth of the point about the primary axis, counted from U; its sign is
  // that of Qs.(U x Qp).
  e.qs = std::sqrt(e.qs2);
  const float cos_alpha = e.p / e.qs;  // of the angle between Qs and Qp
  const float alpha = std::acos(cos_alpha);
  const double along = metric(lat, hs, ks, ls, f.u[0], f.u[1], f.u[2]);
  const double triple = hs * f.ux + ks * f.uy + ls * f.uz;  // Hs.(U x Hp)
  float cb = static_cast<float>(along) / (f.ulen * e.qs * std::sin(alpha));
  cb = std::fmax(-1.0f, std::fmin(1.0f, cb));
  if (std::fabs(cb) > kNearOne || std::fabs(cos_alpha) > kNearOne ||
      azimuth_needs_double(cos_alpha, cb)) {
    // Near the plane of U and Qp, or near the primary axis (where the sine
    // of alpha is lost), or where both together make the single-precision
    // arc cosine lose more than the listing's step of psi
    // (simulation/azimuth_bound.hpp): the angle of the point's components
    // along U and along Qp x U, in double precision. A point in that plane
    // has no second component at all (the triple product of its whole
    // indices with U and Hp is exactly 0) and gets exactly 0 or 180 degrees.
    e.beta = static_cast<float>(std::atan2(triple * f.across + 0.0, along / f.ulen_d));
  } else {
    e.beta = std::acos(cb);
    if (triple < 0.0) e.beta = -e.beta;
  }
  return true;
}

PointGeometry point_geometry(const EventGeometry& e, const Lattice& lat, const PassGeometry& g,
                             float psid, RadiationKind radtype, float psia, int hc, int kc,
                             int lc) {
  PointGeometry p;
  p.psi1 = fold_psi((e.beta + e.phi) * kDegPerRad + psid, radtype, psia);
  p.psi2 = fold_psi((e.beta - e.phi) * kDegPerRad + psid, radtype, psia);
  Secondary& sec = p.sec;
  sec.beta_deg = e.phi * kDegPerRad;
  sec.rho = e.rho;
  sec.z2 = e.z2;
  sec.cosphi = e.cosphi;
  p.stls = e.qs / 2.0f;
  p.stlc = static_cast<float>(std::sqrt(metric(lat, hc, kc, lc, hc, kc, lc))) / 2.0f;
  sec.thetas = std::asin(std::fmin(g.lambda * p.stls, 1.0f));
  sec.thetac = std::asin(std::fmin(g.lambda * p.stlc, 1.0f));
  return p;
}

bool event_search(RunState& st, std::ostream& listing, Workers& workers) {
  Simulation& sim = st.simulation;
  const Lattice& lat = st.lattice;
  const Deck& deck = st.deck;
  const Radiation& rad = st.radiation;
  const PassGeometry& g = sim.geom;
  const int hp = deck.hp, kp = deck.kp, lp = deck.lp;
  const SearchFrame frame = search_frame(lat, g, sim.refdir, hp, kp, lp);
  const bool first_pass = sim.pass == 0;

  sim.hmax = index_limit(g.k, lat.a);
  sim.kmax = index_limit(g.k, lat.b);
  sim.lmax = index_limit(g.k, lat.c);
  sim.nev360 = sim.nlist = sim.nnear = 0;
  static const rec::Layout kEmpty("( /, / )");
  listing << kEmpty();

  // The lines in enumeration order: their listing text, the counts, the
  // storage rule (which ends the run at the 601st stored event) and the
  // profile lines, as the points would have been treated one by one.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  const bool doublet = has_doublet(rad.radtype);
  const char* const searching =
      doublet ? (first_pass ? "pass 1 of 2, event search" : "pass 2 of 2, event search")
              : "event search";
  stage(st.control.progress, searching);
  // The table packs indices in 21 bits: an index box beyond them (a cell
  // of hundreds of micrometres) keeps the direct route.
  const bool in_table = std::max({sim.hmax, sim.kmax, sim.lmax, std::abs(hp) + sim.hmax,
                                  std::abs(kp) + sim.kmax, std::abs(lp) + sim.lmax}) < kTableIndexLimit;
  if (!st.control.direct_structure_factors && in_table) {
    // Each distinct reflection of the pass computed once for the run (the
    // second pass adds only what the first did not meet).
    const bool neutrons = is_neutron(rad.radtype);
    stage(st.control.progress,
          doublet ? (first_pass ? "pass 1 of 2, structure factors" : "pass 2 of 2, structure factors")
                  : "structure factors");
    if (!sim.sf_table.ready) {
      sf_table_prepare(sim.sf_table, lat, st.symmetry, st.crystal, st.sfwork, neutrons, true);
    }
    // The lines in pieces, so that the lists of new orbits stay short next
    // to the table. The first pass meets nearly all of the run's reflections.
    // The estimate's work of the table falls to the first pass; each piece
    // replaces its share with the work of the representatives it found new.
    constexpr int kPieces = 16;
    const int nlines = (2 * sim.hmax + 1) * (2 * sim.kmax + 1);
    const int piece = std::max(1, (nlines + kPieces - 1) / kPieces);
    const RunWork& work = st.control.work;
    const double fill = first_pass ? work.structure_factors : 0.0;
    for (int first = 0; first < nlines; first += piece) {
      check_cancel(st.control.cancel);
      const int last = std::min(nlines, first + piece);
      const Clock::time_point w0 = Clock::now();
      std::vector<std::uint64_t> keys =
          new_orbits(st, frame, first, last, workers, work.orbits * (last - first) / nlines);
      st.control.phases.orbits += std::chrono::duration<double>(Clock::now() - w0).count();
      const SfProgress shown{st.control.progress, fill * (last - first) / nlines,
                             work.per_reflection};
      sf_table_add(sim.sf_table, std::move(keys), lat, st.symmetry, st.crystal, st.sfwork,
                   neutrons, workers, shown);
    }
  } else if (st.control.progress != nullptr) {
    // No table: its walk and its reflections are not the run's work.
    const RunWork& work = st.control.work;
    st.control.progress->revise(work.orbits + (first_pass ? work.structure_factors : 0.0), 0.0);
  }
  const Clock::time_point t_table = Clock::now();
  stage(st.control.progress, searching);
  std::vector<LineResult> results = search_lines(st, frame, first_pass, workers);
  std::vector<ProfileLine> lines;
  for (LineResult& r : results) {
    check_cancel(st.control.cancel);
    sim.nev360 += r.accepted;
    sim.nnear += r.near;
    std::size_t text_at = 0, record = 0, line = 0;
    for (std::size_t n = 0; n < r.notes.size(); ++n) {
      const PointNote& note = r.notes[n];
      listing << std::string_view(r.text).substr(text_at, note.text_end - text_at);
      text_at = note.text_end;
      if (r.error && n + 1 == r.notes.size()) {
        st.control.fault = temperature_fault(r.failed_atom, deck.nat);
        return false;
      }
      for (int j = 0; j < note.records; ++j) {
        if (++sim.nlist > kMaxEvents) {
          static const rec::Layout k1(R"(( " the number of output lines is to large" ))");
          static const rec::Layout k2(R"(( " please increase drumin on the seventh input line" ))");
          listing << k1() << k2();
          st.control.fault = {.line = "6",
                              .value = 4,
                              .why = "is reached by more than " + std::to_string(kMaxEvents) +
                                     " events of one pass; increase it"};
          return false;
        }
        // After the first pass the diagram's curve keeps what the slot held.
        const EventRecord& from = r.records[record++];
        EventRecord& to = sim.evtab[sim.nlist - 1];
        const EventCurve kept = to.curve;
        to = from;
        if (!first_pass) to.curve = kept;
      }
      if (note.profile) {
        sim.nevt += 2;
        lines.push_back(r.lines[line++]);
      }
    }
    r = LineResult{};  // release the line's storage
  }
  std::vector<LineResult>().swap(results);
  const Clock::time_point t1 = Clock::now();
  stage(st.control.progress,
        doublet ? (first_pass ? "pass 1 of 2, profile synthesis" : "pass 2 of 2, profile synthesis")
                : "profile synthesis");
  // The profile's estimate replaced by the work of the lines the search
  // found; those of the first pass stand for the second pass's too.
  RunWork& work = st.control.work;
  const double nlines = static_cast<double>(lines.size());
  const double profile_work = work.profile + (nlines - work.profile_lines) * work.per_profile_line;
  const int ahead = first_pass ? work.passes : 1;
  if (st.control.progress != nullptr) {
    st.control.progress->revise(ahead * work.profile, ahead * profile_work);
  }
  work.profile = profile_work;
  work.profile_lines = nlines;
  add_pass_profile(lines, deck, st.scans, workers, st.control.progress, profile_work);
  const Clock::time_point t2 = Clock::now();
  st.control.phases.search += std::chrono::duration<double>(t1 - t0).count();
  st.control.phases.structure_factors += std::chrono::duration<double>(t_table - t0).count();
  st.control.phases.profile += std::chrono::duration<double>(t2 - t1).count();

  sim.nev360 = 2 * sim.nev360;
  return true;
}

}  // namespace korva
