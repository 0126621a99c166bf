// Progress of a long run on standard error: the phase the run is in, the
// share of its estimated work that is done, the time elapsed and the time
// left. On a terminal the line is redrawn in place four times a second;
// otherwise a line is written every few seconds, so that a log shows the run
// is alive. Work is counted in the units of the run's estimate (about a
// nanosecond of one CPU); only ratios matter.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>

namespace korva {

// The estimated work of a run's phases.
struct RunWork {
  int passes = 1;
  double structure_factors = 0;  // the run's table of structure factors (all passes)
  double search = 0;   // one pass's event search
  double profile = 0;  // one pass's profile synthesis
  double files = 0;    // the profile file and the diagram, together
  double total() const { return structure_factors + passes * (search + profile) + files; }
};

class Progress {
 public:
  // Starts the reporter thread for a run of `total` units of work.
  Progress(std::ostream& out, bool terminal, double total, const char* program = "korva");
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The phase now running (a text that outlives the run, e.g. a literal).
  void stage(const char* name) { stage_.store(name); }
  // Work done; may be called from any thread.
  void advance(double work) { done_.fetch_add(static_cast<long long>(work)); }
  // Stops the reporter. A run that completed gets a last line saying so.
  void finish(bool completed) {
    stop();
    if (completed) done();
  }
  // Stops the reporter, its line cleared on a terminal, so that the run's
  // own lines follow; then done() gives the last line of a run that
  // completed (once its outputs are in place).
  void stop();
  void done();

  // "12 s", "3 min 05 s", "2 h 07 min".
  static std::string duration_text(double seconds);

 private:
  void loop();
  void report(bool last);

  std::ostream& out_;
  const bool terminal_;
  const double total_;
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
