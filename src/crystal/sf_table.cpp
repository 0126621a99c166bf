#include "crystal/sf_table.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "crystal/lattice.hpp"

namespace korva {

namespace {

// The top bit of a stored key: left to the single routines.
constexpr std::uint64_t kSingle = std::uint64_t{1} << 63;

// Indices packed in 21 bits each (offset binary), far beyond any sphere.
constexpr int kIndexBits = 21;
constexpr int kIndexOffset = 1 << (kIndexBits - 1);
constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;

std::uint64_t pack(int h, int k, int l) {
  return (static_cast<std::uint64_t>(h + kIndexOffset) << (2 * kIndexBits)) |
         (static_cast<std::uint64_t>(k + kIndexOffset) << kIndexBits) |
         static_cast<std::uint64_t>(l + kIndexOffset);
}

Hkl unpack(std::uint64_t key) {
  return {static_cast<int>((key >> (2 * kIndexBits)) & kIndexMask) - kIndexOffset,
          static_cast<int>((key >> kIndexBits) & kIndexMask) - kIndexOffset,
          static_cast<int>(key & kIndexMask) - kIndexOffset};
}

// Where a packed key starts looking for its slot (a 64-bit mixing step). A
// stored key of 0 marks an empty slot; no packed triple is 0.
std::uint64_t slot_hash(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  return key;
}

using Rotation = std::array<std::array<int, 3>, 3>;

// (h k l) R.
Hkl times(const Hkl& h, const Rotation& r) {
  return {h[0] * r[0][0] + h[1] * r[1][0] + h[2] * r[2][0],
          h[0] * r[0][1] + h[1] * r[1][1] + h[2] * r[2][1],
          h[0] * r[0][2] + h[1] * r[1][2] + h[2] * r[2][2]};
}

Rotation product(const Rotation& a, const Rotation& b) {
  Rotation c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int m = 0; m < 3; ++m) c[i][j] += a[i][m] * b[m][j];
  return c;
}

// Where hkl's orbit comes from: its representative, the operator n with
// representative = +-(hkl) R(n), and whether the minus (Friedel) was taken.
struct Folded {
  Hkl rep;
  int op = 0;
  bool conj = false;
};

Folded fold(const SfTable& t, int h, int k, int l) {
  const Hkl hkl{h, k, l};
  Folded best{hkl, 0, false};
  if (t.friedel) {
    const Hkl minus{-h, -k, -l};
    if (minus > best.rep) best = {minus, 0, true};
  }
  for (std::size_t n = 1; n < t.group.size(); ++n) {
    const Hkl g = times(hkl, t.group[n].r);
    if (g > best.rep) best = {g, static_cast<int>(n), false};
    if (t.friedel) {
      const Hkl minus{-g[0], -g[1], -g[2]};
      if (minus > best.rep) best = {minus, static_cast<int>(n), true};
    }
  }
  return best;
}

const TableEntry* slot_of(const SfTable& t, std::uint64_t key) {
  if (t.slots.empty()) return nullptr;
  const std::size_t mask = t.slots.size() - 1;
  for (std::size_t i = slot_hash(key) & mask;; i = (i + 1) & mask) {
    const TableEntry& e = t.slots[i];
    if (e.key == 0) return nullptr;
    if ((e.key & ~kSingle) == key) return &e;
  }
}

// Room for n more entries at most half full, the slots a power of two.
void reserve(SfTable& t, std::size_t n) {
  std::size_t size = std::max<std::size_t>(t.slots.size(), 1024);
  while (2 * (t.used + n) > size) size *= 2;
  if (size == t.slots.size()) return;
  std::vector<TableEntry> old(size);
  old.swap(t.slots);
  const std::size_t mask = size - 1;
  for (const TableEntry& e : old) {
    if (e.key == 0) continue;
    std::size_t i = slot_hash(e.key & ~kSingle) & mask;
    while (t.slots[i].key != 0) i = (i + 1) & mask;
    t.slots[i] = e;
  }
}

// A new representative (reserve made room).
void insert(SfTable& t, const TableEntry& entry) {
  const std::size_t mask = t.slots.size() - 1;
  std::size_t i = slot_hash(entry.key & ~kSingle) & mask;
  while (t.slots[i].key != 0) i = (i + 1) & mask;
  t.slots[i] = entry;
  ++t.used;
}

// F of hkl from its orbit's entry: the conjugate where Friedel's law was
// taken, then the phase factor exp(2 pi i hkl.t(n)) of the operator that
// carries hkl to the representative.
StructureFactor derived(const SfTable& t, const Folded& fo, const Hkl& hkl, const TableEntry& e) {
  const float re = e.re, im = fo.conj ? -e.im : e.im;
  const std::array<double, 3>& tr = t.group[static_cast<std::size_t>(fo.op)].t;
  double s = hkl[0] * tr[0] + hkl[1] * tr[1] + hkl[2] * tr[2];
  s -= std::floor(s);
  const double quarters = 4.0 * s;
  if (quarters == std::floor(quarters)) {
    // A quarter turn is a swap and a sign: exact.
    switch (static_cast<int>(quarters)) {
      case 0:
        return structure_factor_of(re, im);
      case 1:
        return structure_factor_of(-im, re);
      case 2:
        return structure_factor_of(-re, -im);
      default:
        return structure_factor_of(im, -re);
    }
  }
  const double angle = 2.0 * std::numbers::pi * s;
  const double c = std::cos(angle), sn = std::sin(angle);
  const double re2 = re * c - im * sn, im2 = re * sn + im * c;
  double phase = std::atan2(im2, re2);
  if (phase < -0.001) phase += 2.0 * std::numbers::pi;
  // |F| is the same for the whole orbit.
  return StructureFactor{structure_factor_of(re, im).f, static_cast<float>(phase),
                         static_cast<float>(im2)};
}

// The batch's reflections through the kernel, each at reflection_stl of
// its indices.
void run_batch(SfBatch& b, const Lattice& lat, const Symmetry& sym, const Crystal& crystal,
               SfWork& work, bool neutrons) {
  for (int r = 0; r < b.n; ++r) b.stl[r] = reflection_stl(lat, b.hkl[r][0], b.hkl[r][1], b.hkl[r][2]);
  if (neutrons) {
    fcalc1_n_batch(b, sym, crystal, work);
  } else {
    fcalc1_batch(b, sym, crystal, work);
  }
}

// The structure factors of the representatives, eight to a batch.
void compute(const std::vector<std::uint64_t>& keys, std::vector<TableEntry>& out,
             const Lattice& lat, const Symmetry& sym, const Crystal& crystal,
             const SfWork& prepared, bool neutrons, Workers& workers, const SfProgress& shown) {
  out.assign(keys.size(), TableEntry{});
  const int nbatches = static_cast<int>((keys.size() + kSfLanes - 1) / kSfLanes);
  std::atomic<int> next{0};
  constexpr int kShownBatches = 256;  // progress reported every so many batches
  workers.run(std::min(workers.size(), std::max(nbatches, 1)), [&](int) {
    SfWork work = prepared;
    int unreported = 0;  // reflections computed since the last report
    for (int b = next.fetch_add(1); b < nbatches; b = next.fetch_add(1)) {
      SfBatch batch;
      const std::size_t i0 = static_cast<std::size_t>(b) * kSfLanes;
      batch.n = static_cast<int>(std::min<std::size_t>(kSfLanes, keys.size() - i0));
      for (int r = 0; r < batch.n; ++r) {
        const Hkl h = unpack(keys[i0 + r]);
        for (int c = 0; c < 3; ++c) batch.hkl[r][c] = h[c];
      }
      run_batch(batch, lat, sym, crystal, work, neutrons);
      for (int r = 0; r < batch.n; ++r) {
        TableEntry& e = out[i0 + r];
        e.key = keys[i0 + r];
        if (((batch.done >> r) & 1u) == 0) {
          e.key |= kSingle;
          continue;
        }
        e.re = batch.re[r];
        e.im = batch.fimag[r];
      }
      unreported += batch.n;
      if (unreported >= kShownBatches * kSfLanes) {
        advance(shown.progress, unreported * shown.per_reflection);
        unreported = 0;
      }
    }
    advance(shown.progress, unreported * shown.per_reflection);
  });
}

// One reflection through the vector kernel (as the single routine gives it);
// nothing where the kernel leaves it to the single routines.
std::optional<StructureFactor> one(const Hkl& h, const Lattice& lat, const Symmetry& sym,
                                   const Crystal& crystal, SfWork& work, bool neutrons,
                                   float& re) {
  SfBatch b;
  b.n = 1;
  for (int c = 0; c < 3; ++c) b.hkl[0][c] = h[c];
  run_batch(b, lat, sym, crystal, work, neutrons);
  if ((b.done & 1u) == 0) return std::nullopt;
  re = b.re[0];
  return StructureFactor{b.f[0], b.phase[0], b.fimag[0]};
}

// The group relation on the low-order reflections (|h|, |k|, |l| <= 3):
// each from its representative against its own sum, to within 1e-4 of the
// strongest of them (the float sums agree to about 1e-6 of it). False for
// an operator list that is not the group of the atoms.
bool relation_holds(const SfTable& t, const Lattice& lat, const Symmetry& sym,
                    const Crystal& crystal, SfWork& work, bool neutrons) {
  constexpr int kReach = 3;
  constexpr double kTolerance = 1e-4;
  struct Check {
    StructureFactor direct, from_rep;
  };
  std::vector<Check> checks;
  float fmax = 0.0f;
  for (int h = -kReach; h <= kReach; ++h) {
    for (int k = -kReach; k <= kReach; ++k) {
      for (int l = -kReach; l <= kReach; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        const Hkl hkl{h, k, l};
        const Folded fo = fold(t, h, k, l);
        float direct_re = 0.0f, rep_re = 0.0f;
        const std::optional<StructureFactor> direct =
            one(hkl, lat, sym, crystal, work, neutrons, direct_re);
        const std::optional<StructureFactor> rep =
            one(fo.rep, lat, sym, crystal, work, neutrons, rep_re);
        if (!direct || !rep) continue;
        TableEntry e;
        e.re = rep_re;
        e.im = rep->imag;
        checks.push_back({*direct, derived(t, fo, hkl, e)});
        fmax = std::max(fmax, direct->f);
      }
    }
  }
  for (const Check& c : checks) {
    const double dre = c.from_rep.f * std::cos(double{c.from_rep.phase}) -
                       c.direct.f * std::cos(double{c.direct.phase});
    const double dim = c.from_rep.f * std::sin(double{c.from_rep.phase}) -
                       c.direct.f * std::sin(double{c.direct.phase});
    if (std::hypot(dre, dim) > kTolerance * fmax) return false;
  }
  return true;
}

}  // namespace

float reflection_stl(const Lattice& lat, int h, int k, int l) {
  return static_cast<float>(std::sqrt(metric(lat, h, k, l, h, k, l))) / 2.0f;
}

void sf_table_prepare(SfTable& t, const Lattice& lat, const Symmetry& sym, const Crystal& crystal,
                      const SfWork& work, bool neutrons, bool by_symmetry) {
  t = SfTable{};
  t.ready = true;
  TableOperator identity;
  for (int i = 0; i < 3; ++i) identity.r[i][i] = 1;
  t.group.push_back(identity);
  if (!by_symmetry) return;

  std::vector<TableOperator> ops;
  for (int n = 0; n < sym.ns; ++n) {
    TableOperator o;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const float v = sym.r[static_cast<std::size_t>(n)][i][j];
        if (v != std::round(v) || std::fabs(v) > 1.0f) return;
        o.r[i][j] = static_cast<int>(v);
      }
      o.t[i] = sym.t[static_cast<std::size_t>(n)][i];
    }
    ops.push_back(o);
    if (sym.centrosymmetric) {
      TableOperator minus = o;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) minus.r[i][j] = -o.r[i][j];
        minus.t[i] = -o.t[i];
      }
      ops.push_back(minus);
    }
  }
  // The rotations: distinct, the identity among them, closed under products.
  const auto index_of = [&](const Rotation& r) {
    for (std::size_t n = 0; n < ops.size(); ++n)
      if (ops[n].r == r) return static_cast<int>(n);
    return -1;
  };
  for (std::size_t a = 0; a < ops.size(); ++a) {
    if (index_of(ops[a].r) != static_cast<int>(a)) return;
    for (const TableOperator& b : ops)
      if (index_of(product(ops[a].r, b.r)) < 0) return;
  }
  const int id = index_of(identity.r);
  if (id < 0) return;
  // The identity first, with its translation (a lattice vector or zero).
  std::swap(ops[0], ops[static_cast<std::size_t>(id)]);
  t.group = ops;
  t.by_symmetry = true;
  t.friedel = friedel_law(crystal, neutrons);
  SfWork scratch = work;
  if (!relation_holds(t, lat, sym, crystal, scratch, neutrons)) {
    t.group.assign(1, identity);
    t.by_symmetry = t.friedel = false;
  }
}

bool friedel_law(const Crystal& crystal, bool neutrons) {
  bool no_fdp = true;
  for (int i = 0; i < crystal.ntyp; ++i) no_fdp = no_fdp && crystal.types[i].fdprime == 0.0f;
  return neutrons || no_fdp;
}

int orbit_size(const Symmetry& sym, const Crystal& crystal, bool neutrons) {
  const int order = sym.ns * (sym.centrosymmetric ? 2 : 1);
  return !sym.centrosymmetric && friedel_law(crystal, neutrons) ? 2 * order : order;
}

std::uint64_t orbit_key(const SfTable& table, int h, int k, int l) {
  const Folded fo = fold(table, h, k, l);
  return pack(fo.rep[0], fo.rep[1], fo.rep[2]);
}

void sf_table_add(SfTable& t, std::vector<std::uint64_t> keys, const Lattice& lat,
                  const Symmetry& sym, const Crystal& crystal, const SfWork& work, bool neutrons,
                  Workers& workers, const SfProgress& shown) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::erase_if(keys, [&](std::uint64_t k) { return slot_of(t, k) != nullptr; });
  if (shown.progress != nullptr) {
    shown.progress->revise(shown.estimated, static_cast<double>(keys.size()) * shown.per_reflection);
  }
  std::vector<TableEntry> entries;
  compute(keys, entries, lat, sym, crystal, work, neutrons, workers, shown);
  t.computed += keys.size();
  reserve(t, entries.size());
  for (const TableEntry& e : entries) insert(t, e);
}

bool sf_table_has(const SfTable& table, std::uint64_t key) {
  return slot_of(table, key) != nullptr;
}

std::optional<StructureFactor> sf_table_find(const SfTable& t, int h, int k, int l) {
  const Folded fo = fold(t, h, k, l);
  const TableEntry* e = slot_of(t, pack(fo.rep[0], fo.rep[1], fo.rep[2]));
  if (e == nullptr || (e->key & kSingle) != 0) return std::nullopt;
  return derived(t, fo, {h, k, l}, *e);
}

}  // namespace korva
