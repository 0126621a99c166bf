// korva_estimate: the work estimate of the progress against the run. Decks
// of different shapes (a tiny wavelength, a large cell, a protein-size cell,
// fine steps, a measured scan at fine steps) run in-process through the
// phases of the driver on the CPUs of the affinity mask; for each phase the
// items the estimate counts before the passes against the items the run
// treated, the phase's share of the estimate (from the counted items and
// from the run's items) against its share of the measured time, and the
// estimate's units per nanosecond of the whole run's wall time (the
// estimate divides the parallel phases' work by the CPUs: 1 when the costs
// per item fit this machine).
//
//   korva_estimate [--decks DIR] [--examples DIR] [--deck NAME]... [--repeat N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "output/run_state.hpp"
#include "core/workers.hpp"
#include "output/time_report.hpp"
#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "measured/psi_fit.hpp"
#include "output/diagram.hpp"
#include "output/listing.hpp"
#include "output/notes_listing.hpp"
#include "run/crystal_phase.hpp"
#include "run/deck.hpp"
#include "run/measured_phase.hpp"
#include "run/passes.hpp"
#include "run/work_estimate.hpp"

#ifndef KORVA_BENCH_DECKS
#define KORVA_BENCH_DECKS "bench/decks"
#endif
#ifndef KORVA_BENCH_EXAMPLES
#define KORVA_BENCH_EXAMPLES "examples"
#endif

namespace korva::bench {
namespace {

namespace fs = std::filesystem;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The deck shapes: each deck with what it stands for.
struct Shape {
  const char* deck;
  const char* what;
};
constexpr Shape kShapes[] = {
    {"small", "Si 222, Cu K-alpha: a typical small run"},
    {"tiny-lambda", "Si 222 at 0.0218 A: an index box of 997^3 points"},
    {"large", "30 A cell, 121 atoms, P 1 21/c 1"},
    {"lysozyme", "79 x 79 x 38 A, 1000 atoms, P 43 21 2"},
    {"cell100", "96 x 100 x 104 A, 5000 atoms, P 21 21 21"},
    {"fine-steps", "medium crystal, 2000 steps per degree"},
    {"fit-steps", "Si 200 with its measured scan, 10000 steps per degree"},
};

struct Options {
  std::string decks = KORVA_BENCH_DECKS;
  std::string examples = KORVA_BENCH_EXAMPLES;
  std::vector<std::string> names;
  int repeat = 1;
};

// The deck text with its diagram (line 2) in the scratch directory, where
// the run also finds the measured-data file.
std::string load_deck(const fs::path& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "korva_estimate: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::ostringstream out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == 2) line = fs::path(line.substr(0, line.find_last_not_of(' ') + 1)).filename().string();
    out << line << '\n';
  }
  return out.str();
}

// The phases of a run, measured (wall seconds).
struct Times {
  double orbits = 0, fill = 0, search = 0, profile = 0, fit = 0, files = 0, other = 0, whole = 0;
};

struct Measured {
  WorkCounts before, run;  // the estimate's items, the run's items
  Times t;
};

// One run through the driver's phases, on the CPUs of the affinity mask.
Measured run_deck(const std::string& text, int cpus) {
  Measured m;
  auto st = std::make_unique<RunState>();
  st->control.timer.clock = system_clock();
  FileNames names;
  std::ostringstream listing;
  std::istringstream deck(text);
  Workers workers(cpus);
  const double t0 = now();
  chuk1(st->extinction);
  time_report(st->control.timer, listing);
  rec::RecordFile in(deck);
  write_notes(read_deck(in, *st, names), listing);
  Notes lattice_notes;
  bool ok = lattice_setup(st->lattice, st->deck.hp, st->deck.kp, st->deck.lp, lattice_notes);
  if (ok) {
    m.before = count_work(*st);
    st->control.work = work_of(m.before, cpus);
  }
  try {
    if (ok) crystal_phase(*st, listing);
    if (ok) measured_phase(*st, names, in, listing);
  } catch (const Failure& f) {
    write_notes(f.records, listing);
    ok = false;
  }
  ok = ok && wavelength_passes(*st, listing, workers);
  const double t1 = now();
  if (ok) {
    scan_summary(*st, names, listing);
    if (st->simulation.nevt > 0 && st->simulation.icmax > st->simulation.icmin) uplot(*st, listing);
    time_report(st->control.timer, listing);
  }
  const double t2 = now();
  // The files' flush and sync to the disk count with the other work.
  ok = ok && st->output.cal.commit() && st->output.ps.commit();
  const double t3 = now();
  if (!ok) {
    const std::string l = listing.str();
    std::fprintf(stderr, "korva_estimate: the run failed; end of its listing:\n%s\n",
                 l.substr(l.size() > 600 ? l.size() - 600 : 0).c_str());
    std::exit(3);
  }
  m.run = counted_work(*st);
  // The psi-offset fit, inside the scan's books, timed by a second call.
  if (m.run.fit_points > 0) {
    const double f0 = now();
    volatile int shift = fit_psi_shift(st->scans, st->measured.immax, st->simulation.icmax,
                                       st->deck.zsw);
    (void)shift;
    m.t.fit = now() - f0;
  }
  const PhaseTimes& p = st->control.phases;
  m.t.orbits = p.orbits;
  m.t.fill = p.structure_factors - p.orbits;
  m.t.search = p.search - p.structure_factors;
  m.t.profile = p.profile;
  m.t.files = t2 - t1;
  m.t.whole = t3 - t0;
  m.t.other = std::max(0.0, m.t.whole - (m.t.orbits + m.t.fill + m.t.search + m.t.profile +
                                         m.t.fit + m.t.files));
  return m;
}

// Per phase: the work of the estimate and of the run's items.
struct PhaseWork {
  double orbits, fill, search, profile, fit, files, total;
};

PhaseWork phases_of(const RunWork& w) {
  return {w.passes * w.orbits, w.structure_factors, w.passes * w.search, w.passes * w.profile,
          w.fit, w.files, w.total()};
}

std::string sci(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2e", v);
  return b;
}

std::string pct(double part, double whole) {
  char b[32];
  std::snprintf(b, sizeof b, "%5.1f %%", whole > 0 ? 100.0 * part / whole : 0.0);
  return b;
}

void print_shape(const Shape& s, const Measured& m, int cpus) {
  const PhaseWork e = phases_of(work_of(m.before, cpus));
  const PhaseWork r = phases_of(work_of(m.run, cpus));
  const Times& t = m.t;
  std::printf("\n%s: %s\n", s.deck, s.what);
  std::printf("  %-18s %-25s %-25s %9s %9s %9s\n", "phase", "items counted before", "items of the run",
              "estimate", "run items", "measured");
  const auto row = [&](const char* phase, const std::string& before, const std::string& run,
                       double ew, double rw, double seconds) {
    std::printf("  %-18s %-25s %-25s %9s %9s %9s\n", phase, before.c_str(), run.c_str(),
                pct(ew, e.total).c_str(), pct(rw, r.total).c_str(),
                pct(seconds, t.whole).c_str());
  };
  const WorkCounts& b = m.before;
  const WorkCounts& u = m.run;
  const auto points = [](const WorkCounts& c) {
    return sci(c.passes * c.visited) + " / " + sci(c.passes * c.meeting);
  };
  row("orbits walk", points(b), points(u), e.orbits, r.orbits, t.orbits);
  row("table fill", sci(b.reflections) + " refl", sci(u.reflections) + " refl", e.fill, r.fill,
      t.fill);
  row("event search", points(b), points(u), e.search, r.search, t.search);
  row("profile", sci(b.passes * b.profile_lines) + " x " + sci(b.grid),
      sci(u.passes * u.profile_lines) + " x " + sci(u.grid), e.profile, r.profile, t.profile);
  row("psi-offset fit", sci(b.fit_points), sci(u.fit_points), e.fit, r.fit, t.fit);
  row("files", sci(b.grid) + " + " + sci(b.curves) + " curves",
      sci(u.grid) + " + " + sci(u.curves) + " curves", e.files, r.files, t.files);
  row("other", "", "", 0, 0, t.other);
  const double wall_ns = t.whole * 1e9;
  std::printf("  %-18s %-25s %-25s %9s %9s %8.3g s\n", "whole run", sci(e.total).c_str(),
              sci(r.total).c_str(), "", "", t.whole);
  std::printf("  units per ns of the run: estimate %.2f, run's items %.2f"
              "   (points: visited / meeting)\n",
              e.total / wall_ns, r.total / wall_ns);
}

int run(const Options& o) {
  const int cpus = cpu_count();
  const fs::path scratch = fs::temp_directory_path() / ("korva-estimate-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  for (const auto& entry : fs::directory_iterator(o.examples)) {
    if (entry.path().extension() == ".dat") {
      fs::copy_file(entry.path(), scratch / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
  fs::current_path(scratch);
  std::printf("korva_estimate: %d CPUs; shares of the whole run's wall time\n", cpus);
  for (const Shape& s : kShapes) {
    if (!o.names.empty() && std::find(o.names.begin(), o.names.end(), s.deck) == o.names.end()) {
      continue;
    }
    const std::string text = load_deck(fs::path(o.decks) / (std::string(s.deck) + ".deck"));
    Measured best;
    for (int i = 0; i < o.repeat; ++i) {
      Measured m = run_deck(text, cpus);
      if (i == 0 || m.t.whole < best.t.whole) best = m;
    }
    print_shape(s, best, cpus);
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(scratch, ec);
  return 0;
}

}  // namespace
}  // namespace korva::bench

int main(int argc, char** argv) {
  korva::bench::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--decks" && more) {
      o.decks = argv[++i];
    } else if (a == "--examples" && more) {
      o.examples = argv[++i];
    } else if (a == "--deck" && more) {
      o.names.push_back(argv[++i]);
    } else if (a == "--repeat" && more) {
      o.repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: korva_estimate [--decks DIR] [--examples DIR] [--deck NAME]... "
                   "[--repeat N]\n");
      return 2;
    }
  }
  o.decks = std::filesystem::absolute(o.decks).string();
  o.examples = std::filesystem::absolute(o.examples).string();
  return korva::bench::run(o);
}
