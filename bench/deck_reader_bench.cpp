// The deck reader on decks of many atoms and many chemical-symbol lines:
// reading, the scattering lookups and the cell content grow with atoms plus
// types (every atom finds its type by its number, not by a search over the
// types). Argument: atom lines; the deck has a tenth as many types. The
// reported complexity should be O(N).
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "run/deck.hpp"
#include "output/run_state.hpp"

namespace korva {
namespace {

std::string many_atoms_deck(int atoms, int types) {
  std::ostringstream d;
  d << "Deck reader bench, P 1\nbench.ps\n20. 20. 20. 90. 90. 90.\nCu K-alpha\n"
       "0.02 0.02 150. 5. 0.003\n-1. 1. 10. 1 1.0 0.\n"
    << 1 << ' ' << atoms << ' ' << types << '\n';
  for (int t = 0; t < types; ++t) d << "C          0.0       0.0 0\n";
  for (int j = 0; j < atoms; ++j) {
    d << (j % types) + 1 << " 1.0 0." << (j % 97) << " 0." << (j % 89) << " 0." << (j % 83)
      << " 0.001 0.001 0.001 0. 0. 0.\n";
  }
  d << "2 0 0 0. 0. -1. 1.\n";
  return d.str();
}

void BM_ReadDeck(benchmark::State& state) {
  const int atoms = static_cast<int>(state.range(0));
  const std::string text = many_atoms_deck(atoms, atoms / 10);
  for (auto _ : state) {
    auto st = std::make_unique<RunState>();
    FileNames names;
    std::istringstream in(text);
    rec::RecordFile file(in);
    benchmark::DoNotOptimize(read_deck(file, *st, names));
  }
  state.SetComplexityN(atoms + atoms / 10);
}
BENCHMARK(BM_ReadDeck)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace korva
