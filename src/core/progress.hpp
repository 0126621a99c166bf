// Progress of a long run on standard error: the phase the run is in, the
// share of its estimated work that is done, the time elapsed and the time
// left. On a terminal the line is redrawn in place four times a second;
// otherwise a line is written every few seconds, so that a log shows the run
// is alive. Work is counted in the units of the run's estimate (about a
// nanosecond of one CPU); only ratios matter.
//
// A run shows its progress from its first second on when its work is
// estimated above a threshold (or revised above it as its phases count their
// items), and after a few seconds whatever its estimate said: a run found
// long by the clock shows that it is alive too.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>

namespace korva {

// The estimated work of a run's phases. A phase that comes to know the real
// number of its items replaces its share with the work of those items (the
// work of one item below).
struct RunWork {
  int passes = 1;
  double structure_factors = 0;  // the run's table of structure factors (all passes)
  double orbits = 0;   // one pass's walk for the table's new orbits
  double search = 0;   // one pass's event search
  double profile = 0;  // one pass's profile synthesis
  double fit = 0;      // the psi-offset fit against the measured scan
  double files = 0;    // the profile file and the diagram, together
  double per_point = 0;         // a point of the index box tested against the sphere, each walk
  double per_orbit_point = 0;   // a point that meets the sphere, in the walk for new orbits
  double per_line = 0;          // a line of the index box, in the event search
  double per_event = 0;         // a point that meets the sphere, in the event search
  double per_reflection = 0;    // one representative computed for the table
  double per_profile_line = 0;  // one line laid onto the grid
  double profile_lines = 0;     // the lines a pass's profile was estimated to have
  double total() const {
    return structure_factors + passes * (orbits + search + profile) + fit + files;
  }
};

class Progress {
 public:
  // Starts the reporter thread for a run of `total` units of work, shown
  // from the first second while the total is at least `long_run`, else from
  // kShownAfter on.
  Progress(std::ostream& out, bool terminal, double total, const char* program = "korva",
           double long_run = 0);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The phase now running (a text that outlives the run, e.g. a literal).
  void stage(const char* name) { stage_.store(name); }
  // Work done; may be called from any thread.
  void advance(double work) { done_.fetch_add(units(work)); }
  // A phase's share of the total, `estimated`, replaced by the work it found
  // it has; may be called from any thread.
  void revise(double estimated, double actual) {
    total_.fetch_add(units(actual) - units(estimated));
  }
  // The total now (the estimate with its revisions), at least 1, and the
  // work done.
  double total() const { return static_cast<double>(std::max(total_.load(), 1LL)); }
  double done() const { return static_cast<double>(done_.load()); }
  // Stops the reporter. A run that completed gets a last line saying so.
  void finish(bool completed) {
    stop();
    if (completed) say_done();
  }
  // Stops the reporter, its line cleared on a terminal, so that the run's
  // own lines follow; then say_done() gives the last line of a run that
  // completed (once its outputs are in place).
  void stop();
  void say_done();

  // "12 s", "3 min 05 s", "2 h 07 min".
  static std::string duration_text(double seconds);

  // A run estimated short shows its progress once it has run this long.
  static constexpr std::chrono::seconds kShownAfter{5};

 private:
  void loop();
  void report(bool last);
  bool due(std::chrono::steady_clock::time_point now) const;
  // Work as whole units, held within a range that sums of them cannot leave
  // (a work that is not a number counts nothing).
  static long long units(double work) {
    constexpr double kMost = 1e17;
    return work == work ? static_cast<long long>(std::clamp(work, -kMost, kMost)) : 0;
  }

  std::ostream& out_;
  const bool terminal_;
  std::atomic<long long> total_;
  const double long_run_;
  const std::chrono::steady_clock::time_point start_;
  const char* const program_;  // the program that reports, the start of each line
  std::atomic<long long> done_{0};
  std::atomic<const char*> stage_{""};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool shown_ = false;  // a line has been written
  bool finished_ = false;  // the last line has been written
  std::thread thread_;
};

// advance() on a progress that may be absent.
inline void advance(Progress* p, double work) {
  if (p != nullptr) p->advance(work);
}
inline void stage(Progress* p, const char* name) {
  if (p != nullptr) p->stage(name);
}

}  // namespace korva
