/*
 * Computes on the workers the items a checkpoint lacks. Each result goes through put, which parks
 * it and lets hand_on advance next_ over the unbroken run now ready. run.take is called under
 * mutex_, so a slow take holds up every other put.
 */
#include "plan/item_runner.hpp"

#include <atomic>
#include <exception>

#include "plan/planning_run.hpp"

namespace korva::plan {

InOrder::InOrder(const ItemRun& run) : run_(run) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // When the checkpoint has every item no put follows, so this call alone hands them on.
  hand_on();
}

void InOrder::put(int item, std::string bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  early_.emplace(item, std::move(bytes));
  hand_on();
}

// With item 1 in the checkpoint, put(2) waits in early_; put(0) then hands on 0, 1 and 2.
void InOrder::hand_on() {
  for (; next_ < run_.count; ++next_) {
    if (run_.checkpoint != nullptr && run_.checkpoint->has(next_)) {
      run_.take(next_, run_.checkpoint->release(next_));
      continue;
    }
    const auto it = early_.find(next_);
    if (it == early_.end()) return;
    std::string bytes = std::move(it->second);
    early_.erase(it);
    run_.take(next_, std::move(bytes));
  }
}

void run_here(const ItemRun& run, Workers& workers) {
  std::vector<int> todo;
  for (int i = 0; i < run.count; ++i) {
    if (run.checkpoint == nullptr || !run.checkpoint->has(i)) todo.push_back(i);
  }
  InOrder order(run);
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex failing;
  run_items(static_cast<int>(todo.size()), workers, [&](int k, int t, Workers* inner) {
    // After a failure, items not yet begun are skipped; those already computing run on.
    if (failed.load()) return;
    const int i = todo[static_cast<std::size_t>(k)];
    try {
      std::string bytes = run.compute(i, t, inner);
      if (run.checkpoint != nullptr) run.checkpoint->add(i, bytes);
      if (run.done) run.done();
      order.put(i, std::move(bytes));
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failing);
      if (!error) error = std::current_exception();
      failed.store(true);
    }
  });
  if (error) std::rethrow_exception(error);
}

}  // namespace korva::plan
