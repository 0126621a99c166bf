// The whole run of a deck by the program's driver (korva(): its listing,
// diagram and profile file written to files) and by the library
// (korva::api::simulate: the outputs kept in memory), in one process one
// after the other, so that their ratio says what the library's form of the
// run costs. The deck is the lysozyme-size one (decks/lysozyme.deck) unless
// KORVA_BENCH_DECK names another.
//   build/bench/korva_library_run --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/zeit.hpp"
#include "korva/korva.hpp"
#include "run/korva.hpp"

namespace {

namespace fs = std::filesystem;

std::string deck_path() {
  const char* named = std::getenv("KORVA_BENCH_DECK");
  return named != nullptr ? named : std::string(KORVA_BENCH_DECKS) + "/lysozyme.deck";
}

// A scratch folder for the outputs of the runs, the process's working folder
// while it lives (the deck's names of lines 2 and 12 are taken there).
class Scratch {
 public:
  Scratch() : old_(fs::current_path()) {
    dir_ = fs::temp_directory_path() / ("korva-library-run-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  ~Scratch() {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

 private:
  fs::path old_, dir_;
};

void BM_ProgramRun(benchmark::State& state) {
  const std::string deck = deck_path();
  const Scratch here;
  for (auto _ : state) {
    std::ifstream in(deck);
    std::ostringstream listing, errors;
    korva::RunStreams io{in, listing, errors};
    korva::FileNames names;
    if (korva::korva(io, names, korva::system_clock()) != 0) {
      state.SkipWithError(("the program's run failed: " + errors.str()).c_str());
      return;
    }
    benchmark::DoNotOptimize(listing.str().size());
  }
}

void BM_LibraryRun(benchmark::State& state) {
  const korva::api::Deck deck = korva::api::read_deck_file(deck_path());
  const Scratch here;
  for (auto _ : state) {
    const korva::api::Result r = korva::api::simulate(deck);
    benchmark::DoNotOptimize(r.listing.size());
  }
}

}  // namespace

BENCHMARK(BM_ProgramRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryRun)->Unit(benchmark::kMillisecond)->UseRealTime();
