#include "plan/mpi_runner.hpp"

#include <mpi.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "crystal/sf_table.hpp"
#include "output/run_state.hpp"
#include "plan/planning_run.hpp"

namespace korva::plan {

namespace {

constexpr int kResultTag = 1;    // an item's number (4 bytes), then its bytes
constexpr int kFinishedTag = 2;  // a rank has no more items

// A buffer of any size in pieces MPI's int counts can hold.
void broadcast_bytes(void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const int piece = static_cast<int>(std::min<std::size_t>(n, INT_MAX / 2));
    MPI_Bcast(p, piece, MPI_BYTE, 0, MPI_COMM_WORLD);
    p += piece;
    n -= static_cast<std::size_t>(piece);
  }
}

}  // namespace

MpiContext mpi_start(int* argc, char*** argv) {
  MpiContext c;
  // A process started by a launcher has its rank in the environment (Open
  // MPI's mpirun, a PMIx or PMI launcher such as Slurm's srun or MPICH's
  // Hydra); one started by itself is a job of one and needs no MPI.
  const bool launched = std::getenv("OMPI_COMM_WORLD_SIZE") != nullptr ||
                        std::getenv("PMIX_RANK") != nullptr || std::getenv("PMI_RANK") != nullptr ||
                        std::getenv("PMI_SIZE") != nullptr;
  if (!launched) return c;
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_MULTIPLE, &provided);
  c.started = true;
  MPI_Comm_rank(MPI_COMM_WORLD, &c.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &c.size);
  if (provided < MPI_THREAD_MULTIPLE) {
    mpi_fail(c, "the MPI library does not allow calls from several threads (MPI_THREAD_MULTIPLE)");
  }
  return c;
}

void mpi_finish(const MpiContext& mpi) {
  if (mpi.started) MPI_Finalize();
}

void mpi_fail(const MpiContext& mpi, const std::string& message) {
  std::string text;
  std::size_t at = 0;
  while (at < message.size()) {
    const std::size_t end = std::min(message.find('\n', at), message.size());
    text += "korva-plan: ";
    if (mpi.rank != 0) text += "rank " + std::to_string(mpi.rank) + ": ";
    text += message.substr(at, end - at) + "\n";
    at = end + 1;
  }
  std::cerr << text << std::flush;
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::abort();  // MPI_Abort does not return
}

void share_table(const MpiContext& mpi, SfTable& table, const RunState& st, float lambda_min,
                 Workers& workers) {
  if (mpi.writer()) {
    fill_table(table, st, lambda_min, workers);
  } else {
    sf_table_prepare(table, st.lattice, st.symmetry, st.crystal, st.sfwork,
                     is_neutron(st.radiation.radtype), true);
  }
  std::uint64_t sizes[3] = {table.slots.size(), table.used, table.computed};
  MPI_Bcast(sizes, 3, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  table.slots.resize(sizes[0]);
  table.used = sizes[1];
  table.computed = sizes[2];
  broadcast_bytes(table.slots.data(), table.slots.size() * sizeof(TableEntry));
}

void run_ranks(const MpiContext& mpi, const ItemRun& run, Workers& workers) {
  // The items the checkpoint has, from rank 0.
  std::vector<char> done(static_cast<std::size_t>(run.count), 0);
  std::unique_ptr<InOrder> order;
  if (mpi.writer()) {
    for (int i = 0; i < run.count; ++i) {
      if (run.checkpoint != nullptr && run.checkpoint->has(i)) done[static_cast<std::size_t>(i)] = 1;
    }
  }
  if (run.count > 0) broadcast_bytes(done.data(), done.size());

  // The shared counter of the next item, on rank 0.
  int* counter = nullptr;
  MPI_Win win;
  MPI_Win_allocate(mpi.writer() ? sizeof(int) : 0, sizeof(int), MPI_INFO_NULL, MPI_COMM_WORLD,
                   &counter, &win);
  if (mpi.writer()) *counter = 0;
  MPI_Barrier(MPI_COMM_WORLD);
  std::mutex dealing;  // one epoch on the window at a time in this process
  const auto next_item = [&] {
    const std::lock_guard<std::mutex> lock(dealing);
    const int one = 1;
    int got = 0;
    MPI_Win_lock(MPI_LOCK_SHARED, 0, 0, win);
    MPI_Fetch_and_op(&one, &got, MPI_INT, 0, 0, MPI_SUM, win);
    MPI_Win_unlock(0, win);
    return got;
  };

  // Rank 0 takes what the others send while its own threads compute, and
  // hands every result on in the items' order.
  if (mpi.writer()) {
    try {
      order = std::make_unique<InOrder>(run);
    } catch (const std::exception& e) {
      mpi_fail(mpi, e.what());
    }
  }
  const auto keep = [&](int i, std::string bytes) {
    if (run.checkpoint != nullptr) run.checkpoint->add(i, bytes);
    if (run.done) run.done();
    order->put(i, std::move(bytes));
  };
  std::thread receiver;
  if (mpi.writer() && mpi.size > 1) {
    receiver = std::thread([&] {
      try {
        for (int finished = 0; finished < mpi.size - 1;) {
          MPI_Status status;
          MPI_Probe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
          int n = 0;
          MPI_Get_count(&status, MPI_BYTE, &n);
          std::string message(static_cast<std::size_t>(n), '\0');
          MPI_Recv(message.data(), n, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG,
                   MPI_COMM_WORLD, MPI_STATUS_IGNORE);
          if (status.MPI_TAG == kFinishedTag) {
            ++finished;
            continue;
          }
          std::int32_t i = 0;
          std::memcpy(&i, message.data(), sizeof i);
          keep(i, message.substr(sizeof i));
        }
      } catch (const std::exception& e) {
        mpi_fail(mpi, e.what());
      }
    });
  }

  workers.run(workers.size(), [&](int t) {
    try {
      for (int i = next_item(); i < run.count; i = next_item()) {
        if (done[static_cast<std::size_t>(i)] != 0) continue;
        std::string bytes = run.compute(i, t, nullptr);
        if (mpi.writer()) {
          keep(i, std::move(bytes));
        } else {
          const std::int32_t n = i;
          std::string message(reinterpret_cast<const char*>(&n), sizeof n);
          message += bytes;
          const std::lock_guard<std::mutex> lock(dealing);
          MPI_Send(message.data(), static_cast<int>(message.size()), MPI_BYTE, 0, kResultTag,
                   MPI_COMM_WORLD);
        }
      }
    } catch (const std::exception& e) {
      mpi_fail(mpi, e.what());
    }
  });
  if (!mpi.writer()) MPI_Send(nullptr, 0, MPI_BYTE, 0, kFinishedTag, MPI_COMM_WORLD);
  if (receiver.joinable()) receiver.join();
  MPI_Win_free(&win);
}

}  // namespace korva::plan
