// korva_phases: the bench decks run in-process through the phases of the
// driver, timed phase by phase, with the work of each phase and its rate; the
// cost growth when the cell volume or the steps per degree double; the two
// hot loops against the arithmetic limit of this machine and against gemmi's
// direct-summation structure factors. Every mode (1 CPU, 2 CPUs, all CPUs)
// runs in a child process with that affinity mask, which is also the number
// of threads the program uses.
//
//   korva_phases [--decks DIR] [--repeat N] [--modes 1,2,all] [--here] [--keep]
//   korva_phases --sf-kernel [--deck NAME]...   (the structure-factor kernel alone, one core)
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "crystal/structure_factor.hpp"
#include "limit_loops.hpp"
#include "output/diagram.hpp"
#include "output/listing.hpp"
#include "output/notes_listing.hpp"
#include "run/crystal_phase.hpp"
#include "run/deck.hpp"
#include "run/measured_phase.hpp"
#include "run/passes.hpp"
#include "core/record.hpp"
#include "output/run_state.hpp"
#include "output/time_report.hpp"
#include "simulation/event_search.hpp"
#include "model/event_intensity.hpp"
#include "model/primary_intensity.hpp"
#include "simulation/pass_geometry.hpp"
#include "simulation/profile.hpp"
#include "simulation/psi_geometry.hpp"
#include "core/workers.hpp"
#ifdef KORVA_BENCH_GEMMI
#include "gemmi_peer.hpp"
#endif

#ifndef KORVA_BENCH_DECKS
#define KORVA_BENCH_DECKS "bench/decks"
#endif

namespace korva::bench {
namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- decks

struct Options {
  std::string decks = KORVA_BENCH_DECKS;
  int repeat = 3;
  std::vector<std::string> modes = {"1", "2", "all"};
  bool here = false;
  bool keep = false;
  bool quiet = false;  // a later round: report the times only
  // The decks: the standard set, or (--protein) the protein-size decks with
  // their growth variants.
  std::vector<std::string> decks_run = {"small", "medium", "large", "medium-2v", "medium-2steps"};
  bool protein = false;
  // Every point's structure factors computed where it is treated, the route
  // before the run's table (--direct), for the comparison.
  bool direct = false;
  // Each deck also by the direct route, once, and the ratio (--compare).
  bool compare = false;
  bool decks_named = false;  // --deck gave the decks
  // Only the structure-factor kernel against its limit, on each deck
  // (--sf-kernel; default decks large and lysozyme).
  bool sf_kernel = false;
};

// The deck text with its diagram file (line 2) moved into the scratch
// directory, so that the diagram and the profile file land there.
std::string load_deck(const std::string& path, const std::string& scratch) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "korva_phases: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::ostringstream out;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n == 2) {
      std::string name = line.substr(0, line.find_last_not_of(' ') + 1);
      line = scratch + "/" + std::filesystem::path(name).filename().string();
      if (line.size() > 72) {
        std::fprintf(stderr, "korva_phases: scratch path too long for deck line 2\n");
        std::exit(2);
      }
    }
    out << line << '\n';
  }
  return out.str();
}

// ---------------------------------------------------------------- one run

struct Run {
  bool ok = false;
  double setup = 0, passes = 0, listing = 0, output = 0, total = 0;
  double search = 0, profile = 0;  // the passes' own clock of their two parallel phases
  int npass = 0;
  long long visited = 0;  // sum over the passes of (2 hmax + 1)(2 kmax + 1)(2 lmax + 1)
  long long calls = 0;    // structure-factor calls: nev360 of every pass
  int ns = 0, nat = 0;
  long long solutions = 0;  // nevt: event solutions in the profile
  long long grid = 0;       // nstep + 1
  double sf = 0;            // the table's structure factors, within search
  long long orbits = 0;     // representatives computed for the table
};

// The integers after the last ':' of the listing records that start with key.
void parse_listing(const std::string& text, Run& r) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.rfind(':');
    if (colon == std::string::npos) continue;
    std::istringstream v(line.substr(colon + 1));
    if (line.find("Maximum possible h, k, l") != std::string::npos) {
      long long h = 0, k = 0, l = 0;
      v >> h >> k >> l;
      r.visited += (2 * h + 1) * (2 * k + 1) * (2 * l + 1);
      ++r.npass;
    } else if (line.find("Number of events in a 360 degree scan") != std::string::npos) {
      long long n = 0;
      v >> n;
      r.calls += n;  // nev360 = 2 x points with an event = the structure-factor calls
    }
  }
}

// The phases of the driver, in its order.
Run run_deck(const std::string& text, bool direct) {
  Run r;
  auto st = std::make_unique<RunState>();
  st->control.direct_structure_factors = direct;
  st->control.timer.clock = system_clock();
  FileNames names;
  std::ostringstream listing, discard;
  std::istringstream deck(text);

  const double t0 = now();
  Workers workers(cpu_count());  // as the program starts them
  chuk1(st->extinction);
  time_report(st->control.timer, listing);
  rec::RecordFile in(deck);
  Notes lattice_notes;
  bool ok = false;
  try {
    write_notes(read_deck(in, *st, names), listing);
    ok = lattice_setup(st->lattice, st->deck.hp, st->deck.kp, st->deck.lp, lattice_notes);
    if (ok) crystal_phase(*st, listing);
    if (ok) measured_phase(*st, names, in, listing);
  } catch (const Failure& f) {
    write_notes(f.records, listing);
    ok = false;
  }
  const double t1 = now();
  ok = ok && wavelength_passes(*st, listing, workers);
  const double t2 = now();
  // The event listing runs inside the passes; it is timed by calling it
  // again for each pass on the last pass's table (into a discarded stream).
  const int npass = pass_count(st->radiation.radtype);
  if (ok) {
    for (int p = 0; p < npass; ++p) event_listing(*st, discard);
  }
  const double t3 = now();
  if (ok) {
    scan_summary(*st, names, listing);
    if (st->simulation.nevt > 0 && st->simulation.icmax > st->simulation.icmin) {
      uplot(*st, listing);
    }
    time_report(st->control.timer, listing);
    st->output.cal.commit();
    st->output.ps.commit();
  }
  const double t4 = now();

  r.ok = ok;
  r.setup = t1 - t0;
  r.passes = t2 - t1;
  r.listing = t3 - t2;
  r.output = t4 - t3;
  r.total = t4 - t0;
  r.search = st->control.phases.search;
  r.profile = st->control.phases.profile;
  r.sf = st->control.phases.structure_factors;
  r.orbits = static_cast<long long>(st->simulation.sf_table.computed);
  parse_listing(listing.str(), r);
  // The calls from the passes themselves: a large cell's count overflows
  // the listing's field.
  r.calls = 0;
  for (const PassRecord& p : st->simulation.passes) r.calls += p.nev360;
  r.ns = st->symmetry.ns;
  r.nat = st->crystal.nat;
  r.solutions = st->simulation.nevt;
  r.grid = st->scans.nstep + 1;
  if (!ok) {
    const std::string l = listing.str();
    std::fprintf(stderr, "korva_phases: the run failed; end of its listing:\n%s\n",
                 l.substr(l.size() > 600 ? l.size() - 600 : 0).c_str());
  }
  return r;
}

// Phase times of a deck: best of `repeat` runs. The search and the profile
// synthesis by the passes' own clock; the event listing, which runs inside
// the passes, by a repeat call, counted in the output.
struct DeckTimes {
  Run on;
  double setup = 1e30, search = 1e30, profile = 1e30, output = 1e30, total = 1e30;
  double sf = 1e30;
};

DeckTimes time_deck(const std::string& text, int repeat, bool direct) {
  DeckTimes d;
  for (int i = 0; i < repeat; ++i) {
    d.on = run_deck(text, direct);
    d.sf = std::min(d.sf, d.on.sf);
    if (!d.on.ok) std::exit(3);
    d.setup = std::min(d.setup, d.on.setup);
    d.search = std::min(d.search, d.on.search);
    d.profile = std::min(d.profile, d.on.profile);
    d.output = std::min(d.output, d.on.output + d.on.listing);
    d.total = std::min(d.total, d.on.total);
  }
  return d;
}

// ---------------------------------------------------------------- printing

std::string si(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3g", v);
  return b;
}

std::string sci(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2e", v);
  return b;
}

void print_deck(const char* name, const DeckTimes& d) {
  const Run& r = d.on;
  const double terms = double(r.calls) * r.ns * r.nat;
  const double points = double(r.solutions) * r.grid;
  std::printf("%-14s set-up        %9.4f s   %d atoms x %d operators%29s\n", name, d.setup, r.nat,
              r.ns, "");
  std::printf("%-14s event search  %9.4f s   %s points visited (%d passes)%*s%s points/s\n", "",
              d.search, sci(double(r.visited)).c_str(), r.npass, 8, "",
              sci(r.visited / d.search).c_str());
  std::printf("%-14s   with SF     %9s     %s SF terms = %s calls x %d x %d%*s%s terms/s\n", "", "",
              sci(terms).c_str(), sci(double(r.calls)).c_str(), r.ns, r.nat,
              std::max(1, 9 - int(std::to_string(r.nat).size())), "",
              sci(terms / d.search).c_str());
  if (r.orbits > 0) {
    std::printf("%-14s   SF table    %9.4f s   %s reflections computed for %s calls (x%.1f fewer), "
                "%s terms/s\n",
                "", d.sf, sci(double(r.orbits)).c_str(), sci(double(r.calls)).c_str(),
                double(r.calls) / double(r.orbits),
                sci(double(r.orbits) * r.ns * r.nat / std::max(d.sf, 1e-9)).c_str());
  }
  std::printf(
      "%-14s profile       %9.4f s   %s = %lld solutions x %lld points%*s%s points/s\n", "",
      d.profile, sci(points).c_str(), r.solutions, r.grid,
      std::max(1, 14 - int(std::to_string(r.solutions).size() + std::to_string(r.grid).size())), "",
      d.profile > 0 ? sci(points / d.profile).c_str() : "-");
  std::printf(
      "%-14s output        %9.4f s   %lld grid points (listing, summary, .cal, diagram)"
      "     %s points/s\n",
      "", d.output, r.grid, sci(r.grid / d.output).c_str());
  std::printf("%-14s whole run     %9.4f s\n", "", d.total);
}

void print_growth(const char* what, const DeckTimes& base, const DeckTimes& big) {
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  const double tb = double(base.on.calls) * base.on.ns * base.on.nat;
  const double tg = double(big.on.calls) * big.on.ns * big.on.nat;
  std::printf(
      "  %-26s search x%-6s profile x%-6s output x%-6s whole run x%-6s |"
      " points x%s, SF terms x%s, solutions x grid x%s\n",
      what, si(ratio(big.search, base.search)).c_str(),
      si(ratio(big.profile, base.profile)).c_str(), si(ratio(big.output, base.output)).c_str(),
      si(ratio(big.total, base.total)).c_str(),
      si(ratio(double(big.on.visited), double(base.on.visited))).c_str(), si(ratio(tg, tb)).c_str(),
      si(ratio(double(big.on.solutions) * big.on.grid, double(base.on.solutions) * base.on.grid))
          .c_str());
}

// ---------------------------------------------------------------- hot loops

struct Reflection {
  int h, k, l;
  float stl;
};

struct Event {
  EventIntensity ev;
  Secondary s;
  float psi1, psi2;
};

// The state of a deck up to the crystal report, and the reflections and
// events of its first pass, found as the event search finds them (without
// with_events only the reflections, no structure factors computed).
struct Pass {
  std::unique_ptr<RunState> st;
  PassGeometry g;
  PassPrimary prim;
  std::vector<Reflection> refl;  // secondary and coupling reflection of every event
  std::vector<Event> events;
};

Pass first_pass(const std::string& text, bool with_events = true) {
  Pass p;
  p.st = std::make_unique<RunState>();
  RunState& st = *p.st;
  std::ostringstream listing;
  std::istringstream deck(text);
  chuk1(st.extinction);
  rec::RecordFile in(deck);
  FileNames names;
  write_notes(read_deck(in, st, names), listing);
  Notes lattice_notes;
  if (!(lattice_setup(st.lattice, st.deck.hp, st.deck.kp, st.deck.lp, lattice_notes))) {
    std::fprintf(stderr, "korva_phases: the deck of the hot loops failed\n");
    std::exit(3);
  }
  crystal_phase(st, listing);
  const Lattice& lat = st.lattice;
  const int hp = st.deck.hp, kp = st.deck.kp, lp = st.deck.lp;
  p.g = pass_geometry(st.radiation.lambda, st.radiation.dlam, st.radiation.w1, lat);
  p.prim = primary_intensity(p.g, st.deck, st.radiation, st.primary, st.extinction);
  const auto u = reference_direction(lat, hp, kp, lp);
  const SearchFrame frame = search_frame(lat, p.g, u, hp, kp, lp);
  const int hmax = static_cast<int>(2.0f * p.g.k * lat.a);
  const int kmax = static_cast<int>(2.0f * p.g.k * lat.b);
  const int lmax = static_cast<int>(2.0f * p.g.k * lat.c);
  SfWork work;
  sf_prepare(work, st.symmetry, st.crystal);
  Notes messages;  // of a structure factor that fails (none of the benchmark's decks)
  EventGeometry e;
  for (int hs = -hmax; hs <= hmax; ++hs) {
    for (int ks = -kmax; ks <= kmax; ++ks) {
      for (int ls = -lmax; ls <= lmax; ++ls) {
        if ((hs == 0 && ks == 0 && ls == 0) || !event_geometry(frame, lat, hs, ks, ls, e)) continue;
        const int hc = hp - hs, kc = kp - ks, lc = lp - ls;
        const PointGeometry pg =
            point_geometry(e, lat, p.g, 0.0f, st.radiation.radtype, st.deck.psia, hc, kc, lc);
        if (!with_events) {
          p.refl.push_back({hs, ks, ls, pg.stls});
          p.refl.push_back({hc, kc, lc, pg.stlc});
          continue;
        }
        Event ev;
        ev.psi1 = pg.psi1;
        ev.psi2 = pg.psi2;
        ev.s = pg.sec;
        Secondary& s = ev.s;
        const float stls = pg.stls, stlc = pg.stlc;
        const StructureFactor fs =
            fcalc1(hs, ks, ls, stls, st.symmetry, st.crystal, work, messages).value_or(StructureFactor{});
        const StructureFactor fc =
            fcalc1(hc, kc, lc, stlc, st.symmetry, st.crystal, work, messages).value_or(StructureFactor{});
        messages.clear();
        s.fs = fs.f;
        s.phis = fs.phase;
        s.fc = fc.f;
        s.phic = fc.phase;
        ev.ev = event_intensity(s, p.g, p.prim, st.deck, st.radiation, st.primary);
        p.refl.push_back({hs, ks, ls, stls});
        p.refl.push_back({hc, kc, lc, stlc});
        p.events.push_back(ev);
      }
    }
  }
  return p;
}

// Every n-th event's pair of reflections (secondary, coupling), at most
// `most` reflections.
std::vector<Reflection> every_nth(const std::vector<Reflection>& all, size_t most) {
  std::vector<Reflection> out;
  const size_t pairs = all.size() / 2;
  const size_t step = std::max<size_t>(1, pairs / std::max<size_t>(1, most / 2));
  for (size_t i = 0; i < pairs && out.size() + 2 <= most; i += step) {
    out.push_back(all[2 * i]);
    out.push_back(all[2 * i + 1]);
  }
  return out;
}

// Best time of a sweep over the reflections, eight at a time with
// fcalc1_batch as the event search computes the reflections of a line's
// events (fcalc1 for any it leaves, as the search does).
double time_fcalc1(RunState& st, const std::vector<Reflection>& refl, int rounds,
                   std::vector<float>* amplitude) {
  SfWork work;
  sf_prepare(work, st.symmetry, st.crystal);
  Notes messages;  // of the reflections the kernel leaves (none of the benchmark's)
  double best = 1e30;
  if (amplitude) amplitude->assign(refl.size(), 0.0f);
  for (int r = 0; r < rounds; ++r) {
    float sink = 0;
    const double t0 = now();
    for (size_t i0 = 0; i0 < refl.size(); i0 += kSfLanes) {
      SfBatch b;
      b.n = static_cast<int>(std::min<size_t>(kSfLanes, refl.size() - i0));
      for (int i = 0; i < b.n; ++i) {
        const Reflection& x = refl[i0 + i];
        b.hkl[i][0] = x.h, b.hkl[i][1] = x.k, b.hkl[i][2] = x.l;
        b.stl[i] = x.stl;
      }
      fcalc1_batch(b, st.symmetry, st.crystal, work);
      for (int i = 0; i < b.n; ++i) {
        float f = b.f[i];
        if (((b.done >> i) & 1u) == 0) {
          const Reflection& x = refl[i0 + i];
          f = fcalc1(x.h, x.k, x.l, x.stl, st.symmetry, st.crystal, work, messages)
                  .value_or(StructureFactor{f, 0, 0})
                  .f;
        }
        sink += f;
        if (amplitude) (*amplitude)[i0 + i] = f;
      }
    }
    best = std::min(best, now() - t0);
    volatile float keep = sink;
    (void)keep;
  }
  return best;
}

// Points of the profile grid a solution is evaluated at: its far half over
// the whole far side, its near half within |psi_i - psi| <= BETA.
long long evaluated_points(const Event& e, const Deck& d, int nstep) {
  long long n = 0;
  for (int sol = 0; sol < 2; ++sol) {
    const float psi = sol == 0 ? e.psi1 : e.psi2;
    float j = std::round((psi - d.psia) * d.zsw);
    const int j0 = !(j >= -1.0f) ? -1 : j >= nstep ? nstep : static_cast<int>(j);
    const int lo_side_hi = std::min(j0, nstep), hi_side_lo = std::max(j0 + 1, 0);
    int nlo, nhi, flo, fhi;
    if (sol == 0) {
      nlo = 0, nhi = lo_side_hi, flo = hi_side_lo, fhi = nstep;
    } else {
      nlo = hi_side_lo, nhi = nstep, flo = 0, fhi = lo_side_hi;
    }
    n += std::max(0, fhi - flo + 1);
    const double a = std::ceil((psi - e.s.beta_deg - d.psia) * double{d.zsw});
    const double b = std::floor((psi + e.s.beta_deg - d.psia) * double{d.zsw});
    const double lo = std::max<double>(a, nlo), hi = std::min<double>(b, nhi);
    if (hi >= lo) n += static_cast<long long>(hi - lo + 1);
  }
  return n;
}

struct ProfileRate {
  double seconds = 0;
  long long solutions = 0, nominal = 0, evaluated = 0;
};

ProfileRate time_profile(const Pass& p, int nnn, int rounds) {
  Deck deck = p.st->deck;
  deck.nnn = nnn;
  IntensityData scans;
  scans.nstep = p.st->scans.nstep;
  scans.icalc.assign(scans.nstep + 1, 0.0f);
  ProfileRate out;
  out.seconds = 1e30;
  for (int r = 0; r < rounds; ++r) {
    int nevt = 0;
    const double t0 = now();
    for (const Event& e : p.events) {
      add_event_profile(e.ev, e.s, e.psi1, e.psi2, p.prim.y, p.g, deck, p.st->radiation.radtype,
                        scans, nevt);
    }
    out.seconds = std::min(out.seconds, now() - t0);
    out.solutions = nevt;
  }
  // The events that entered, found again by counting calls one at a time.
  for (const Event& e : p.events) {
    int nevt = 0;
    IntensityData one;
    one.nstep = -1;  // nothing is added, only counted
    add_event_profile(e.ev, e.s, e.psi1, e.psi2, p.prim.y, p.g, deck, p.st->radiation.radtype, one,
                      nevt);
    if (nevt > 0) out.evaluated += evaluated_points(e, deck, scans.nstep);
  }
  out.nominal = out.solutions * (scans.nstep + 1);
  volatile float keep = scans.icalc[scans.nstep / 2];
  (void)keep;
  return out;
}

#ifdef KORVA_BENCH_GEMMI
std::string element_of(const std::string& symbol) {
  std::string e;
  for (char c : symbol) {
    if (std::isalpha(static_cast<unsigned char>(c)) && e.size() < 2) {
      e += e.empty() ? static_cast<char>(std::toupper(c)) : static_cast<char>(std::tolower(c));
    } else if (!e.empty()) {
      break;
    }
  }
  return e;
}

PeerModel peer_model(const RunState& st) {
  PeerModel m;
  const Lattice& l = st.lattice;
  m.cell = {l.a, l.b, l.c, l.alpha, l.beta, l.gamma};
  m.sgno = st.deck.sgno;
  const double r[3] = {l.as, l.bs, l.cs};
  const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (int j = 0; j < st.crystal.nat; ++j) {
    const Atom& a = st.crystal.atoms[j];
    PeerSite s;
    s.element = element_of(st.crystal.types[static_cast<int>(a.typ) - 1].symbol);
    s.xyz = {a.xyz[0], a.xyz[1], a.xyz[2]};
    s.occ = a.occ;
    for (int c = 0; c < 6; ++c) {
      s.u[c] = a.b[c] / (2.0 * M_PI * M_PI * r[ij[c][0]] * r[ij[c][1]]);
    }
    m.sites.push_back(s);
  }
  for (const AtomType& t : st.crystal.types) m.fprime.push_back({element_of(t.symbol), t.fprime});
  return m;
}
#endif

void hot_loops(const Options& opt, const std::string& scratch, std::map<std::string, double>& out) {
  const std::string text = load_deck(opt.decks + "/large.deck", scratch);
  std::printf("\n== hot loops, one core, the large deck's structure and first pass ==\n");
  const double t0 = now();
  Pass p = first_pass(text);
  RunState& st = *p.st;
  const double nterm = double(st.symmetry.ns) * st.crystal.nat;
  std::printf("first pass: %zu events, %zu reflections (collected in %.2f s)\n", p.events.size(),
              p.refl.size(), now() - t0);

  // The machine may be shared: the loops of the program and the limit loops
  // take turns, five rounds, and the best of each counts.
  const std::vector<Reflection> sf_set = every_nth(p.refl, 60000);
  double tsf = 1e30;
  ProfileRate pr[2];
  LimitRates lim;
  for (int round = 0; round < 5; ++round) {
    tsf = std::min(tsf, time_fcalc1(st, sf_set, 1, nullptr));
    const ProfileRate now_pr[2] = {time_profile(p, st.deck.nnn != 0 ? st.deck.nnn : 1, 1),
                                   time_profile(p, 0, 1)};
    for (int i = 0; i < 2; ++i) {
      if (round == 0 || now_pr[i].seconds < pr[i].seconds) pr[i] = now_pr[i];
    }
    const LimitRates l = measure_limits(0.15);
    if (round == 0) lim = l;
    lim.sf_terms = std::max(lim.sf_terms, l.sf_terms);
    lim.sf_terms_cos = std::max(lim.sf_terms_cos, l.sf_terms_cos);
    lim.profile_points = std::max(lim.profile_points, l.profile_points);
    lim.profile_points_phase = std::max(lim.profile_points_phase, l.profile_points_phase);
  }
  const double sf_rate = sf_set.size() * nterm / tsf;

  std::printf(
      "limit loops: %d float lanes; sums within %.1e (structure factor) and %.1e "
      "(profile) of double libm\n",
      lim.lanes, lim.sf_error, lim.profile_error);
  std::printf("%-40s %12s %12s %8s\n", "", "korva /s", "limit /s", "ratio");
  // A centrosymmetric group sums cosines only: its limit is the cosine loop.
  const bool centric = st.symmetry.centrosymmetric;
  const double sf_limit = centric ? lim.sf_terms_cos : lim.sf_terms;
  const double r_sf = sf_rate / sf_limit;
  std::printf("%-40s %12s %12s %8.3f   (target >= 0.5; limit %s)\n", "structure factors, terms",
              sci(sf_rate).c_str(), sci(sf_limit).c_str(), r_sf,
              centric ? "exp + cos, the group is centrosymmetric" : "exp + sin + cos");
  const char* names[2] = {"profile with interference (nnn = 1)", "profile nnn = 0"};
  const double limits[2] = {lim.profile_points_phase, lim.profile_points};
  for (int i = 0; i < 2; ++i) {
    const double ev_rate = pr[i].evaluated / pr[i].seconds;
    const double nom_rate = pr[i].nominal / pr[i].seconds;
    std::printf("%-40s %12s %12s %8.3f   (target >= 0.5)\n",
                (std::string(names[i]) + ", points evaluated").c_str(), sci(ev_rate).c_str(),
                sci(limits[i]).c_str(), ev_rate / limits[i]);
    std::printf("%-40s %12s %12s %8.3f\n", (std::string(names[i]) + ", solutions x grid").c_str(),
                sci(nom_rate).c_str(), sci(limits[i]).c_str(), nom_rate / limits[i]);
    out[std::string("ratio.profile") + (i == 0 ? ".phase" : ".plain")] = ev_rate / limits[i];
  }
  std::printf(
      "(profile: add_event_profile on the pass's %lld solutions, %lld grid points each;"
      " %.0f %% of them are evaluated, the rest lie beyond BETA on the near side)\n",
      pr[0].solutions, p.st->scans.nstep + 1LL,
      100.0 * pr[0].evaluated / std::max<long long>(1, pr[0].nominal));
  out["ratio.sf"] = r_sf;
  out["rate.sf"] = sf_rate;
  out["limit.sf"] = sf_limit;

#ifdef KORVA_BENCH_GEMMI
  const std::vector<Reflection> peer_set = every_nth(p.refl, 3000);
  std::vector<std::array<int, 3>> hkl;
  for (const Reflection& r : peer_set) hkl.push_back({r.h, r.k, r.l});
  const PeerResult peer = peer_structure_factors(peer_model(st), hkl, 2);
  std::vector<float> fk;
  const double tk = time_fcalc1(st, peer_set, 3, &fk);
  const double peer_rate = peer_set.size() * nterm / peer.seconds;
  const double korva_rate = peer_set.size() * nterm / tk;
  // Same structure? |F| of the two for the reflections above a tenth of the
  // strongest (gemmi without f'').
  double fmax = 0;
  for (float f : fk) fmax = std::max(fmax, double{f});
  std::vector<double> rel;
  for (size_t i = 0; i < fk.size(); ++i) {
    if (fk[i] > 0.1 * fmax) rel.push_back(std::fabs(fk[i] - peer.amplitude[i]) / fk[i]);
  }
  std::sort(rel.begin(), rel.end());
  std::printf("%-40s %12s %12s %8.1f   korva / gemmi (target >= 10)\n",
              "gemmi StructureFactorCalculator, terms", sci(peer_rate).c_str(), "",
              korva_rate / peer_rate);
  std::printf(
      "(gemmi %s: %zu reflections of the pass, IT92 tables, f' set, no f''; korva "
      "%s terms/s on the same reflections; median |F| difference %.2g %% over %zu "
      "reflections above a tenth of the strongest)\n",
      "0.5.7 header-only, double", peer_set.size(), sci(korva_rate).c_str(),
      rel.empty() ? 0.0 : 100.0 * rel[rel.size() / 2], rel.size());
  out["ratio.gemmi"] = korva_rate / peer_rate;
#else
  std::printf("gemmi: not installed at configure time (gemmi/sfcalc.hpp), line skipped\n");
#endif
}

// The structure-factor kernel alone on a named deck (the protein decks are
// acentric): the reflections of its first pass, every n-th of them, timed
// against the same-run limit loop of the group's kind, in turns.
void sf_hot_loop(const Options& opt, const std::string& scratch, const std::string& name,
                 std::map<std::string, double>& out) {
  const std::string text = load_deck(opt.decks + "/" + name + ".deck", scratch);
  std::printf("\n== structure-factor kernel, one core, the %s deck's first pass ==\n",
              name.c_str());
  const double t0 = now();
  Pass p = first_pass(text, false);
  RunState& st = *p.st;
  const double nterm = double(st.symmetry.ns) * st.crystal.nat;
  const std::vector<Reflection> sf_set = every_nth(p.refl, 6000);
  std::printf("first pass: %zu reflections (collected in %.2f s), %zu timed, %d x %d terms each\n",
              p.refl.size(), now() - t0, sf_set.size(), st.symmetry.ns, st.crystal.nat);
  double tsf = 1e30;
  LimitRates lim;
  for (int round = 0; round < 5; ++round) {
    tsf = std::min(tsf, time_fcalc1(st, sf_set, 1, nullptr));
    const LimitRates l = measure_limits(0.15);
    if (round == 0) lim = l;
    lim.sf_terms = std::max(lim.sf_terms, l.sf_terms);
    lim.sf_terms_cos = std::max(lim.sf_terms_cos, l.sf_terms_cos);
  }
  const double sf_rate = sf_set.size() * nterm / tsf;
  const bool centric = st.symmetry.centrosymmetric;
  const double sf_limit = centric ? lim.sf_terms_cos : lim.sf_terms;
  std::printf("%-40s %12s %12s %8s\n", "", "korva /s", "limit /s", "ratio");
  std::printf("%-40s %12s %12s %8.3f   (limit %s)\n", "structure factors, terms",
              sci(sf_rate).c_str(), sci(sf_limit).c_str(), sf_rate / sf_limit,
              centric ? "exp + cos, the group is centrosymmetric" : "exp + sin + cos");
  out["ratio.sf"] = sf_rate / sf_limit;
  out["rate.sf"] = sf_rate;
  out["limit.sf"] = sf_limit;
}

// ---------------------------------------------------------------- modes

int cpus_in_mask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

void run_mode(const Options& opt, const std::string& label, std::FILE* report) {
  char tmpl[] = "/tmp/korva-bench-XXXXXX";
  const std::string scratch = mkdtemp(tmpl);
  if (opt.quiet) {
    for (const std::string& deck : opt.decks_run) {
      const char* name = deck.c_str();
      const DeckTimes d =
          time_deck(load_deck(opt.decks + "/" + name + ".deck", scratch), opt.repeat, opt.direct);
      std::fprintf(report,
                   "%s setup %g\n%s sf %g\n%s search %g\n%s profile %g\n%s output %g\n%s total %g\n",
                   name, d.setup, name, d.sf, name, d.search, name, d.profile, name, d.output, name,
                   d.total);
    }
    std::filesystem::remove_all(scratch);
    return;
  }
  std::printf("\n==== %s: %d CPU(s) in the affinity mask ====\n", label.c_str(), cpus_in_mask());
  std::printf(
      "event search and profile by the passes' own clock; event listing timed by a repeat "
      "call per pass,\ncounted in output; this block: the first round (best of %d runs)\n\n",
      opt.repeat);
  std::map<std::string, DeckTimes> t;
  for (const std::string& deck : opt.decks_run) {
    const char* name = deck.c_str();
    const std::string text = load_deck(opt.decks + "/" + name + ".deck", scratch);
    t[name] = time_deck(text, opt.repeat, opt.direct);
    print_deck(name, t[name]);
    if (opt.compare) {
      const DeckTimes direct = time_deck(text, 1, true);
      std::printf("%-14s direct route  %9.4f s   (every point's structure factors where it is "
                  "treated): x%.1f the time of the table's run\n",
                  "", direct.total, direct.total / t[name].total);
      if (report) std::fprintf(report, "%s direct %g\n", name, direct.total);
    }
    std::fflush(stdout);
    if (report) {
      const DeckTimes& d = t[name];
      std::fprintf(report,
                   "%s setup %g\n%s sf %g\n%s search %g\n%s profile %g\n%s output %g\n%s total %g\n",
                   name, d.setup, name, d.sf, name, d.search, name, d.profile, name, d.output, name,
                   d.total);
    }
  }
  const auto ran = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (!t.count(n)) return false;
    return true;
  };
  if (ran({"lysozyme", "lysozyme-2a", "lysozyme-2v"})) {
    std::printf("\ncost growth (lysozyme deck as the base):\n");
    print_growth("atoms doubled", t["lysozyme"], t["lysozyme-2a"]);
    print_growth("cell volume doubled", t["lysozyme"], t["lysozyme-2v"]);
  } else if (ran({"medium", "medium-2v", "medium-2steps"})) {
    std::printf("\ncost growth (medium deck as the base):\n");
    print_growth("cell volume doubled", t["medium"], t["medium-2v"]);
    print_growth("steps per degree doubled", t["medium"], t["medium-2steps"]);
  }

  std::map<std::string, double> extra;
  if (!opt.protein && (label.rfind("1 CPU", 0) == 0 || opt.here)) hot_loops(opt, scratch, extra);
  if (opt.protein && (label.rfind("1 CPU", 0) == 0 || opt.here)) {
    sf_hot_loop(opt, scratch, opt.decks_run.front(), extra);
  }
  if (report) {
    for (const auto& [k, v] : extra) std::fprintf(report, "%s %g\n", k.c_str(), v);
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("\npeak resident size of this process (all decks): %.1f MB\n", ru.ru_maxrss / 1024.0);
  if (!opt.keep) {
    std::filesystem::remove_all(scratch);
  } else {
    std::printf("outputs kept in %s\n", scratch.c_str());
  }
  std::fflush(stdout);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--decks" && i + 1 < argc) {
      o.decks = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      o.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--modes" && i + 1 < argc) {
      o.modes.clear();
      std::stringstream s(argv[++i]);
      std::string m;
      while (std::getline(s, m, ',')) o.modes.push_back(m);
    } else if (a == "--here") {
      o.here = true;
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--protein") {
      o.protein = true;
      if (!o.decks_named) o.decks_run = {"lysozyme", "lysozyme-2a", "lysozyme-2v", "cell100"};
    } else if (a == "--direct") {
      o.direct = true;
    } else if (a == "--compare") {
      o.compare = true;
    } else if (a == "--sf-kernel") {
      o.sf_kernel = true;
    } else if (a == "--deck" && i + 1 < argc) {
      if (!o.decks_named) o.decks_run.clear();
      o.decks_named = true;
      o.decks_run.push_back(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: korva_phases [--decks DIR] [--repeat N] [--modes 1,2,all] [--here] "
                   "[--keep] [--protein] [--direct] [--compare] [--sf-kernel] [--deck NAME]...\n");
      std::exit(2);
    }
  }
  return o;
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line, model = "?", flags;
  while (std::getline(in, line)) {
    if (model == "?" && line.rfind("model name", 0) == 0) model = line.substr(line.find(':') + 2);
    if (flags.empty() && line.rfind("flags", 0) == 0) flags = line;
  }
  std::string simd;
  for (const char* f : {"avx2", "fma", "avx512f"}) {
    if (flags.find(std::string(" ") + f) != std::string::npos) simd += std::string(" ") + f;
  }
  return model + "," + simd;
}

}  // namespace

int bench_main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const Options opt = parse(argc, argv);
  const std::time_t tt = std::time(nullptr);
  char when[64];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&tt));
  std::printf("korva bench, %s; %s; %d CPUs in the mask; decks from %s%s\n", when,
              cpu_model().c_str(), cpus_in_mask(), opt.decks.c_str(),
              opt.direct ? "; structure factors by the direct route (every point its own)" : "");
  if (opt.here) {
    run_mode(opt, "this process", nullptr);
    return 0;
  }

  if (opt.sf_kernel) {
    char tmpl[] = "/tmp/korva-bench-XXXXXX";
    const std::string scratch = mkdtemp(tmpl);
    std::vector<std::string> names = opt.decks_named ? opt.decks_run
                                                     : std::vector<std::string>{"large", "lysozyme"};
    std::map<std::string, double> extra;
    for (const std::string& n : names) sf_hot_loop(opt, scratch, n, extra);
    std::filesystem::remove_all(scratch);
    return 0;
  }
  cpu_set_t all;
  CPU_ZERO(&all);
  sched_getaffinity(0, sizeof all, &all);
  // The modes with fewer CPUs take CPUs spread over the mask, from its last:
  // neighbouring virtual CPUs may be two hardware threads of one core of the
  // host, and CPU 0 serves more of the machine's interrupts and timers.
  std::vector<int> mask;
  for (int c = CPU_SETSIZE - 1; c >= 0; --c) {
    if (CPU_ISSET(c, &all)) mask.push_back(c);
  }
  auto spread = [&](int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(mask[i * mask.size() / n]);
    return out;
  };
  // Rounds, the modes taking turns in each (the machine may be shared: a busy
  // spell then touches all modes alike); the first round prints the blocks
  // and runs the hot loops, the summary takes the best time of every round.
  std::map<std::string, std::map<std::string, double>> res;  // mode -> key -> value
  std::vector<std::string> labels;
  const int rounds = std::max(1, opt.repeat);
  for (int round = 0; round < rounds; ++round) {
    Options ropt = opt;
    ropt.repeat = 2;  // the first run of a fresh process warms it
    ropt.quiet = round > 0;
    std::vector<std::string> seen;
    for (const std::string& m : opt.modes) {
      const int n = m == "all" ? static_cast<int>(mask.size())
                               : std::min<int>(std::atoi(m.c_str()), static_cast<int>(mask.size()));
      if (n < 1) continue;
      const std::vector<int> cpus = spread(n);
      std::string cpu_list;
      for (int i = 0; i < n; ++i) {
        if (i) cpu_list += ',';
        cpu_list += std::to_string(cpus[i]);
      }
      const std::string label = std::to_string(n) + (n == 1 ? " CPU" : " CPUs") + " (" +
                                (n == 1 || m != "all" ? "CPU " + cpu_list : "all") + ")";
      if (std::find(seen.begin(), seen.end(), label) != seen.end()) continue;
      seen.push_back(label);
      std::FILE* report = std::tmpfile();
      const pid_t pid = fork();
      if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < n; ++i) CPU_SET(cpus[i], &set);
        sched_setaffinity(0, sizeof set, &set);
        run_mode(ropt, label, report);
        std::fflush(report);
        std::_Exit(0);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "korva_phases: the %s run failed\n", label.c_str());
        return 1;
      }
      std::rewind(report);
      char key1[64], key2[64];
      double v;
      char line[256];
      while (std::fgets(line, sizeof line, report)) {
        if (std::sscanf(line, "%63s %63s %lf", key1, key2, &v) == 3) {
          const std::string k = std::string(key1) + "." + key2;
          auto& slot = res[label];
          slot[k] = slot.count(k) ? std::min(slot[k], v) : v;
        } else if (std::sscanf(line, "%63s %lf", key1, &v) == 2) {
          res[label][key1] = v;
        }
      }
      std::fclose(report);
      if (round == 0) labels.push_back(label);
    }
  }

  // Summary: wall times per mode and the speed-up against 1 CPU.
  std::printf(
      "\n==== summary: wall time in seconds, best of %d rounds (speed-up against %s) ====\n",
      rounds, labels.front().c_str());
  std::printf("%-14s %-13s", "deck", "phase");
  for (const std::string& l : labels) std::printf(" %24s", l.c_str());
  std::printf("\n");
  for (const std::string& deck : opt.decks_run) {
    const char* d = deck.c_str();
    for (const char* ph : {"setup", "sf", "search", "profile", "output", "total", "direct"}) {
      if (std::string(ph) == "direct" && !opt.compare) continue;
      const std::string k = std::string(d) + "." + ph;
      std::printf("%-14s %-13s", d, ph);
      const double base = res[labels.front()][k];
      for (const std::string& l : labels) {
        const double v = res[l][k];
        char cell[64];
        if (l == labels.front() || v <= 0) {
          std::snprintf(cell, sizeof cell, "%.4f", v);
        } else {
          std::snprintf(cell, sizeof cell, "%.4f (x%.2f)", v, base / v);
        }
        std::printf(" %24s", cell);
      }
      std::printf("\n");
    }
  }
  const auto& one = res[labels.front()];
  auto get = [&](const char* k) { return one.count(k) ? one.at(k) : 0.0; };
  if (opt.protein) return 0;
  std::printf(
      "\nratios on one core: structure factors / limit %.3f, profile (nnn = 1) / limit "
      "%.3f, profile (nnn = 0) / limit %.3f (targets >= 0.5)",
      get("ratio.sf"), get("ratio.profile.phase"), get("ratio.profile.plain"));
  if (one.count("ratio.gemmi")) {
    std::printf("; korva / gemmi %.1f (target >= 10)", get("ratio.gemmi"));
  }
  std::printf("\n");
  return 0;
}

}  // namespace korva::bench

int main(int argc, char** argv) { return korva::bench::bench_main(argc, argv); }
