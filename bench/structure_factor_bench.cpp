// Structure-factor throughput for a 100-atom P 1 21/c 1 crystal with
// anisotropic temperature parameters. The "terms" counter is the number of
// atom-operator terms per second (reflections x ns x nat / time).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "core/crystal.hpp"
#include "crystal/scattering.hpp"
#include "crystal/structure_factor.hpp"

namespace korva {
namespace {

struct Reflection {
  int h, k, l;
  float stl;
};

struct Model {
  Symmetry sym;
  Crystal crystal;
  std::vector<Reflection> refl;
};

// P 1 21/c 1: x, y, z and -x, y+1/2, -z+1/2 listed, inversion implied.
Symmetry p21c() {
  Symmetry s;
  s.ns = 2;
  s.centrosymmetric = true;
  s.r[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  s.t[0] = {0, 0, 0};
  s.r[1] = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  s.t[1] = {0, 0.5f, 0.5f};
  return s;
}

Model make_model(int nat, bool neutrons) {
  Model m;
  m.sym = p21c();
  const char* symbols[3] = {"C   ", "O   ", "Fe  "};
  const float lengths[3] = {6.646f, 5.803f, 9.54f};
  Notes sink;
  for (int t = 0; t < 3; ++t) {
    AtomType type;
    if (neutrons) {
      type.fprime = lengths[t];
    } else {
      upform(symbols[t], type, "Cu", sink);
    }
    m.crystal.types.push_back(type);
  }
  m.crystal.ntyp = 3;
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> u01(0.0f, 1.0f);
  for (int j = 0; j < nat; ++j) {
    Atom a;
    a.typ = static_cast<float>(1 + j % 3);
    a.occ = 1.0f;
    a.xyz = {u01(gen), u01(gen), u01(gen)};
    a.b = {0.004f + 0.002f * u01(gen), 0.003f + 0.002f * u01(gen), 0.005f + 0.002f * u01(gen),
           0.0004f * u01(gen),         0.0003f * u01(gen),         0.0002f * u01(gen)};
    m.crystal.atoms.push_back(a);
  }
  m.crystal.nat = nat;
  // a = 10, b = 12, c = 14 angstrom, beta = 100 degrees.
  const float as = 1.0f / (10.0f * std::sin(1.745329f)), bs = 1.0f / 12.0f;
  const float cs = 1.0f / (14.0f * std::sin(1.745329f)), cb = std::cos(1.745329f);
  for (int h = -12; h <= 12; ++h) {
    for (int k = 0; k <= 14; ++k) {
      for (int l = 0; l <= 16; ++l) {
        const float q =
            h * h * as * as + k * k * bs * bs + l * l * cs * cs + 2.0f * h * l * as * cs * -cb;
        const float stl = 0.5f * std::sqrt(q);
        if (stl < 0.7f) m.refl.push_back({h, k, l, stl});
      }
    }
  }
  return m;
}

// Eight reflections per call, as the event search computes the reflections
// of a line's events.
void run(benchmark::State& state, bool neutrons) {
  const Model m = make_model(static_cast<int>(state.range(0)), neutrons);
  SfWork work;
  sf_prepare(work, m.sym, m.crystal);
  size_t i = 0;
  SfBatch b;
  b.n = kSfLanes;
  unsigned done = ~0u;
  for (auto _ : state) {
    for (int r = 0; r < kSfLanes; ++r) {
      const Reflection& x = m.refl[i];
      if (++i == m.refl.size()) i = 0;
      b.hkl[r][0] = x.h, b.hkl[r][1] = x.k, b.hkl[r][2] = x.l;
      b.stl[r] = x.stl;
    }
    if (neutrons) {
      fcalc1_n_batch(b, m.sym, m.crystal, work);
    } else {
      fcalc1_batch(b, m.sym, m.crystal, work);
    }
    done &= b.done;
    benchmark::DoNotOptimize(b.f);
  }
  if (done != (1u << kSfLanes) - 1) state.SkipWithError("a reflection left to the scalar path");
  state.counters["terms"] = benchmark::Counter(
      double{kSfLanes} * static_cast<double>(state.iterations()) * m.sym.ns * m.crystal.nat,
      benchmark::Counter::kIsRate);
}

void BM_fcalc1_batch_P21c(benchmark::State& state) { run(state, false); }
void BM_fcalc1_n_batch_P21c(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_fcalc1_batch_P21c)->Arg(100);
BENCHMARK(BM_fcalc1_n_batch_P21c)->Arg(100);

}  // namespace
}  // namespace korva
