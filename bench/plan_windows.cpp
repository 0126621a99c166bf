// korva_plan_windows: the speed of korva-plan's windows mode on a bench deck
// (the lysozyme-size cell by default): every reflection to a resolution, one
// of each Laue-group orbit, its passes searched over the whole turn and its
// free windows found. Measured in one run: the shared table of structure
// factors, a sample of the reflections (every n-th) on one thread and on all
// CPUs, the same results from both, and (--whole) the whole list on all CPUs.
//   korva_plan_windows [--deck FILE] [--dmin D] [--threshold T] [--sample N] [--whole]
//                      [--list FILE]   (the sample as a reflection list, for bench/plan_mpi.sh)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/workers.hpp"
#include "output/run_state.hpp"
#include "plan/item_codec.hpp"
#include "plan/item_runner.hpp"
#include "plan/planning_run.hpp"
#include "plan/psi_windows.hpp"

namespace {

using namespace korva;
using namespace korva::plan;
using Steady = std::chrono::steady_clock;

double seconds_since(Steady::time_point t0) {
  return std::chrono::duration<double>(Steady::now() - t0).count();
}

// The window search of the request on the workers, as korva-plan runs it.
std::vector<ReflectionWindows> windows_of(const RunState& st, const SfTable& table,
                                          const WindowsRequest& req, Workers& workers) {
  std::vector<std::unique_ptr<RunState>> own(static_cast<std::size_t>(workers.size()));
  ItemRun job;
  job.count = static_cast<int>(req.reflections.size());
  job.compute = [&](int i, int t, Workers* inner) {
    std::unique_ptr<RunState>& mine = own[static_cast<std::size_t>(t)];
    if (!mine) {
      mine = std::make_unique<RunState>();
      copy_crystal(st, *mine);
    }
    return encode(reflection_windows(st, *mine, &table, req,
                                     req.reflections[static_cast<std::size_t>(i)], inner));
  };
  std::vector<ReflectionWindows> out(req.reflections.size());
  job.take = [&](int i, std::string bytes) { decode(bytes, out[static_cast<std::size_t>(i)]); };
  run_here(job, workers);
  return out;
}

bool same(const std::vector<ReflectionWindows>& a, const std::vector<ReflectionWindows>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].events != b[i].events || a[i].blocking.size() != b[i].blocking.size() ||
        a[i].free.windows.size() != b[i].free.windows.size() || a[i].free.free != b[i].free.free) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string deck = std::string(KORVA_BENCH_DECKS) + "/lysozyme.deck";
  float dmin = 3.0f;
  std::string threshold = "5%";
  int sample = 48;
  bool whole = false;
  std::string list;  // write the sample as a reflection list and stop
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--deck" && i + 1 < argc) {
      deck = argv[++i];
    } else if (a == "--dmin" && i + 1 < argc) {
      dmin = static_cast<float>(std::atof(argv[++i]));
    } else if (a == "--threshold" && i + 1 < argc) {
      threshold = argv[++i];
    } else if (a == "--sample" && i + 1 < argc) {
      sample = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--whole") {
      whole = true;
    } else if (a == "--list" && i + 1 < argc) {
      list = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: korva_plan_windows [--deck FILE] [--dmin D] [--threshold T] "
                   "[--sample N] [--whole] [--list FILE]\n");
      return 2;
    }
  }
  std::ifstream in(deck);
  std::ostringstream text;
  text << in.rdbuf();
  FileNames names;
  std::unique_ptr<RunState> st = read_plan_deck(text.str(), deck, names);
  const Hkl own{st->deck.hp, st->deck.kp, st->deck.lp};
  set_primary(*st, own, own, st->deck.fpin, st->deck.phin);

  WindowsRequest req;
  req.percent = !threshold.empty() && threshold.back() == '%';
  req.threshold = std::strtof(threshold.c_str(), nullptr);
  int beyond = 0;
  const std::vector<Hkl> all = reflections_to(*st, dmin, beyond);
  Workers workers(cpu_count());
  Workers one(1);
  std::printf("deck %s: %zu reflections to d = %g A, threshold %s, width %g; %d CPUs\n",
              deck.c_str(), all.size(), dmin, threshold.c_str(), req.width, workers.size());

  auto t0 = Steady::now();
  SfTable table;
  fill_table(table, *st, shortest_wavelength(st->radiation), workers);
  std::printf("  table of structure factors: %zu representatives, %.2f s on all CPUs\n",
              table.computed, seconds_since(t0));

  // Every n-th reflection, low to high resolution.
  const std::size_t step = std::max<std::size_t>(1, all.size() / static_cast<std::size_t>(sample));
  for (std::size_t i = 0; i < all.size(); i += step) req.reflections.push_back(all[i]);
  if (!list.empty()) {
    std::ofstream out(list);
    for (const Hkl& h : req.reflections) out << h[0] << " " << h[1] << " " << h[2] << "\n";
    out.close();
    if (!out) {
      std::fprintf(stderr, "korva_plan_windows: cannot write %s\n", list.c_str());
      return 1;
    }
    std::printf("  the sample of %zu reflections written to %s\n", req.reflections.size(),
                list.c_str());
    return 0;
  }
  t0 = Steady::now();
  const std::vector<ReflectionWindows> serial = windows_of(*st, table, req, one);
  const double t1 = seconds_since(t0);
  t0 = Steady::now();
  const std::vector<ReflectionWindows> parallel = windows_of(*st, table, req, workers);
  const double tn = seconds_since(t0);
  const double n = static_cast<double>(req.reflections.size());
  std::printf("  sample of %zu (every %zu-th): 1 CPU %.1f s, %.3f reflections/s; %d CPUs %.1f s, "
              "%.3f reflections/s; ratio %.2f; results %s\n",
              req.reflections.size(), step, t1, n / t1, workers.size(), tn, n / tn, t1 / tn,
              same(serial, parallel) ? "identical" : "DIFFERENT");
  if (whole) {
    req.reflections = all;
    t0 = Steady::now();
    const std::vector<ReflectionWindows> w = windows_of(*st, table, req, workers);
    const double t = seconds_since(t0);
    std::printf("  whole list: %zu reflections on %d CPUs in %.1f s, %.3f reflections/s\n",
                w.size(), workers.size(), t, static_cast<double>(w.size()) / t);
  }
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  std::printf("  peak resident %.0f MB\n", u.ru_maxrss / 1024.0);
  return same(serial, parallel) ? 0 : 1;
}
