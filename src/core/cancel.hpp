// Stopping a run from outside: a flag that another thread sets, looked at by
// the run between its phases and its wavelength passes, and in the event
// search at every piece of the table's walk and every line. A run that finds it
// set throws RunCancelled, which no phase catches (it is no failure of the
// run: the caller asked for it), and leaves everything it made to the
// destructors of its state.
#pragma once

#include <atomic>
#include <exception>

namespace korva {

struct RunCancelled : std::exception {
  const char* what() const noexcept override { return "the run was cancelled"; }
};

inline bool cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// On the run's own thread: throws RunCancelled when the flag is set (the
// workers' loops only look, and leave their work undone).
inline void check_cancel(const std::atomic<bool>* cancel) {
  if (cancelled(cancel)) throw RunCancelled{};
}

}  // namespace korva
