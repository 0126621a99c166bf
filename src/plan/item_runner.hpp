// The items of a planning run (the wavelengths of a map, the reflections of
// a window search), each computed on its own into bytes
// (plan/item_codec.hpp): on the threads of this process, or over the ranks
// of an MPI job (plan/mpi_runner.hpp), with an optional checkpoint. Items
// already in the checkpoint are taken from it; each one computed is added to
// it as it is done. The results are handed on in the items' order as soon
// as all before them are done, so that the outputs can be written from them
// while the run goes on, holding only those that came early.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/workers.hpp"
#include "plan/checkpoint.hpp"

namespace korva::plan {

struct ItemRun {
  int count = 0;
  // The bytes of item i, computed on thread t of this process's workers, with
  // the workers for the item's own search when it runs alone (inner), else
  // nullptr.
  std::function<std::string(int item, int t, Workers* inner)> compute;
  Checkpoint* checkpoint = nullptr;
  std::function<void()> done;  // after each item, from any thread (the progress)
  // Each item's bytes, in item order, one call at a time (from any thread).
  std::function<void(int item, std::string bytes)> take;
};

// The items' results from any thread in any order, handed to run.take in
// item order: those of the checkpoint as their turn comes, the others as
// they arrive.
class InOrder {
 public:
  explicit InOrder(const ItemRun& run);
  void put(int item, std::string bytes);

 private:
  void hand_on();  // with the lock held
  const ItemRun& run_;
  std::mutex mutex_;
  int next_ = 0;
  std::map<int, std::string> early_;
};

// Every item, handed to run.take in item order. An exception of an item or
// of take (a checkpoint or an output that cannot be written) stops the
// others and is thrown here.
void run_here(const ItemRun& run, Workers& workers);

}  // namespace korva::plan
