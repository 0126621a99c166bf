// korva-plan over the ranks of an MPI job (the build with KORVA_MPI, Open
// MPI): every rank reads the deck and sets the run up alike; rank 0 fills
// the table of structure factors and broadcasts it; the items are dealt out
// one at a time by a shared counter on rank 0 (MPI one-sided fetch-and-add),
// taken by whichever thread of whichever rank is free, so that items of very
// different cost balance themselves; each result goes to rank 0 as soon as it
// is done, where it is checkpointed and handed on in the items' order: the
// output is that of a run in one process, whatever the number of ranks. Each rank uses the CPUs of its own affinity mask.
#pragma once

#include <string>
#include <vector>

#include "core/sf_table.hpp"
#include "output/run_state.hpp"
#include "core/workers.hpp"
#include "plan/item_runner.hpp"

namespace korva::plan {

struct MpiContext {
  int rank = 0;
  int size = 1;
  bool started = false;  // MPI is initialised (the process was started by a launcher)
  bool writer() const { return rank == 0; }
};

// MPI_Init_thread (every thread may call MPI) and the job's rank and size,
// for a process started by an MPI launcher (mpirun, srun); a process started
// on its own is rank 0 of 1 without MPI. mpi_finish ends what was started.
MpiContext mpi_start(int* argc, char*** argv);
void mpi_finish(const MpiContext& mpi);

// Ends the whole job after a failure of this rank: its message on standard
// error ("korva-plan: ..." from rank 0, "korva-plan: rank N: ..." from the
// others), then MPI_Abort with status 1, which stops every rank (whose staged
// outputs are removed as on any kill).
[[noreturn]] void mpi_fail(const MpiContext& mpi, const std::string& message);

// The table of rank 0 (filled there for lambda_min) on every rank.
void share_table(const MpiContext& mpi, SfTable& table, const RunState& st, float lambda_min,
                 Workers& workers);

// Every item's bytes handed to run.take on rank 0 (in item order), nothing
// on the others; the checkpoint and the progress (run.done) are rank 0's.
void run_ranks(const MpiContext& mpi, const ItemRun& run, Workers& workers);

}  // namespace korva::plan
