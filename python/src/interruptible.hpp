// A long computation of the library run so that Python stays responsive:
// on a thread of its own with the GIL released, while the calling thread
// waits in short slices and lets Python handle its signals
// (PyErr_CheckSignals). When a handler raises (Ctrl-C: KeyboardInterrupt),
// the computation's cancel flag is set, the thread is joined and the
// handler's exception is raised; the computation leaves nothing behind.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>

namespace korva_python {

namespace py = pybind11;

// Calls work(cancel) on a thread of its own; called with the GIL held.
// Rethrows what work throws, unless a signal handler raised first.
void run_interruptibly(const std::function<void(const std::atomic<bool>* cancel)>& work);

}  // namespace korva_python
