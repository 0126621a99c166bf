#include "core/progress.hpp"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace korva {

namespace {

using Clock = std::chrono::steady_clock;

// The first report comes after a second, so that a run estimated long that
// is over at once shows nothing; then every quarter second on a terminal,
// every five seconds into a file. Until a run is shown, it looks every
// quarter second whether it is due (its total revised above the threshold,
// or kShownAfter elapsed).
constexpr auto kFirst = std::chrono::seconds(1);
constexpr auto kTerminalEvery = std::chrono::milliseconds(250);
constexpr auto kFileEvery = std::chrono::seconds(5);
constexpr auto kWatchEvery = std::chrono::milliseconds(250);

}  // namespace

Progress::Progress(std::ostream& out, bool terminal, double total, const char* program,
                   double long_run)
    : out_(out),
      terminal_(terminal),
      total_(units(std::max(total, 1.0))),
      long_run_(long_run),
      start_(Clock::now()),
      program_(program) {
  thread_ = std::thread([this] { loop(); });
}

Progress::~Progress() { finish(false); }

std::string Progress::duration_text(double seconds) {
  const long long s = static_cast<long long>(seconds + 0.5);
  char buf[48];
  if (s < 60) {
    std::snprintf(buf, sizeof buf, "%lld s", s);
  } else if (s < 3600) {
    std::snprintf(buf, sizeof buf, "%lld min %02lld s", s / 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld h %02lld min", s / 3600, (s % 3600) / 60);
  }
  return buf;
}

void Progress::report(bool last) {
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  std::string line = std::string(program_) + ": ";
  if (last) {
    line += "done in " + duration_text(elapsed);
  } else {
    const double f = std::min(static_cast<double>(done_.load()) / total(), 0.999);
    char pct[16];
    std::snprintf(pct, sizeof pct, "%3d %%", static_cast<int>(f * 100.0));
    line += std::string(stage_.load()) + ", " + pct + " of the run, " + duration_text(elapsed) +
            " elapsed";
    if (f >= 0.01) line += ", about " + duration_text(elapsed * (1.0 - f) / f) + " left";
  }
  if (terminal_) {
    out_ << '\r' << line << "\033[K";
    if (last) out_ << '\n';
  } else {
    out_ << line << '\n';
  }
  out_.flush();
  shown_ = true;
}

bool Progress::due(Clock::time_point now) const {
  const auto elapsed = now - start_;
  return elapsed >= kShownAfter ||
         (elapsed >= kFirst && static_cast<double>(total_.load()) >= long_run_);
}

void Progress::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto stopped = [this] { return stop_; };
  if (wake_.wait_for(lock, kFirst, stopped)) return;
  while (!due(Clock::now())) {
    if (wake_.wait_for(lock, kWatchEvery, stopped)) return;
  }
  for (;;) {
    report(false);
    if (wake_.wait_for(lock, terminal_ ? kTerminalEvery : kFileEvery, stopped)) {
      return;
    }
  }
}

void Progress::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (shown_ && terminal_) {
    out_ << "\r\033[K";  // the line is cleared for the run's own lines
    out_.flush();
  }
}

void Progress::say_done() {
  if (shown_ && !finished_) report(true);
  finished_ = true;
}

}  // namespace korva
