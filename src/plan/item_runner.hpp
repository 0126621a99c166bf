// The items of a planning run (the wavelengths of a map, the reflections of
// a window search), each computed on its own into bytes
// (plan/item_codec.hpp): on the threads of this process, or over the ranks
// of an MPI job (plan/mpi_runner.hpp), with an optional checkpoint. Items
// already in the checkpoint are taken from it; each one computed is added to
// it as it is done.
#pragma once

#include <functional>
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
};

// Every item's bytes, in item order. An exception of an item (a checkpoint
// that cannot be written) stops the others and is thrown here.
std::vector<std::string> run_here(const ItemRun& run, Workers& workers);

}  // namespace korva::plan
