#include "plan/item_runner.hpp"

#include <atomic>
#include <exception>
#include <mutex>

#include "plan/planning_run.hpp"

namespace korva::plan {

std::vector<std::string> run_here(const ItemRun& run, Workers& workers) {
  std::vector<std::string> out(static_cast<std::size_t>(run.count));
  std::vector<int> todo;
  for (int i = 0; i < run.count; ++i) {
    if (run.checkpoint != nullptr && run.checkpoint->has(i)) {
      out[static_cast<std::size_t>(i)] = run.checkpoint->result(i);
    } else {
      todo.push_back(i);
    }
  }
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex keeping;
  run_items(static_cast<int>(todo.size()), workers, [&](int k, int t, Workers* inner) {
    if (failed.load()) return;
    const int i = todo[static_cast<std::size_t>(k)];
    try {
      std::string bytes = run.compute(i, t, inner);
      if (run.checkpoint != nullptr) run.checkpoint->add(i, bytes);
      out[static_cast<std::size_t>(i)] = std::move(bytes);
      if (run.done) run.done();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(keeping);
      if (!error) error = std::current_exception();
      failed.store(true);
    }
  });
  if (error) std::rethrow_exception(error);
  return out;
}

}  // namespace korva::plan
