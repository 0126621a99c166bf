// The structure factors of a run, each distinct reflection computed once,
// and symmetry-equivalent reflections from one representative.
//
// For an operator (R, t) of the space group, with the images of the atoms at
// R x + t, the structure factor of the reflection h R is
//   F(h R) = F(h) exp(-2 pi i h.t),
// so that every reflection of an orbit {h R} follows from one of them (Int.
// Tables B, 1.4, Bienenstock and Ewald 1962); where Friedel's law holds (no
// f'', or neutrons) F(-h) is the complex conjugate of F(h) and the orbit of
// h joins that of -h. The representative of an orbit is its greatest member
// (h, then k, then l); it is computed with the vector kernel
// (crystal/structure_factor.hpp) at its own sin(theta)/lambda, and the
// others are rotated from its sums in double precision: exactly, by swapping
// and negating, where h.t is a multiple of a quarter. The translations enter
// as exact multiples of 2 pi, where the single routines use the angle factor
// 6.283185: the two agree to about 1e-6 of |F|, the rounding of the float
// sums themselves.
//
// The relation needs a closed group. Operator lists whose rotations are not
// integral or do not close under products (explicit symmetry lines of the
// deck may be anything), and a group whose relation fails on the low-order
// reflections checked against their own sums, keep every reflection its own
// orbit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/crystal.hpp"
#include "core/progress.hpp"
#include "core/sf_table.hpp"
#include "core/sf_work.hpp"
#include "core/workers.hpp"
#include "crystal/structure_factor.hpp"

namespace korva {

using Hkl = std::array<int, 3>;

// The table holds reflections whose indices are below this in size (with
// the indices of the group's images, which are sums of three of them).
inline constexpr int kTableIndexLimit = (1 << 20) / 3;

// sin(theta)/lambda of hkl from the reciprocal metric: the square length in
// double precision, its root rounded once. Every structure factor of the
// event search is taken at this value, so that a reflection's structure
// factor depends on its indices alone.
float reflection_stl(const Lattice& lat, int h, int k, int l);

// Prepares an empty table: the full group (the listed operators and, for a
// centrosymmetric group, their negatives through the origin) where it may
// be used (by_symmetry asked for, integral rotations closed under products,
// the relation holding on the low-order reflections), Friedel's law for
// neutrons and for X-rays without f''.
void sf_table_prepare(SfTable& table, const Lattice& lat, const Symmetry& sym,
                      const Crystal& crystal, const SfWork& work, bool neutrons, bool by_symmetry);

// Whether Friedel's law F(-h) = F(h)* holds: for neutrons, and for X-rays
// when no type has an f''.
bool friedel_law(const Crystal& crystal, bool neutrons);

// The number of reflections of a general orbit the table folds together:
// the order of the full group, twice that where Friedel's law adds the
// opposites of an acentric group (a centre has them already).
int orbit_size(const Symmetry& sym, const Crystal& crystal, bool neutrons);

// The packed indices of the representative of hkl's orbit.
std::uint64_t orbit_key(const SfTable& table, int h, int k, int l);

// Whether the orbit of the key is in the table.
bool sf_table_has(const SfTable& table, std::uint64_t key);

// Where the computation of the table reports its progress: the work the
// estimate gave these keys, replaced by the work of the representatives
// found new, each worth per_reflection.
struct SfProgress {
  Progress* progress = nullptr;
  double estimated = 0;
  double per_reflection = 0;
};

// Computes the representatives of the keys (orbit_key) not yet in the table
// on the workers, eight to a batch, and adds them.
void sf_table_add(SfTable& table, std::vector<std::uint64_t> keys, const Lattice& lat,
                  const Symmetry& sym, const Crystal& crystal, const SfWork& work, bool neutrons,
                  Workers& workers, const SfProgress& shown = {});

// F of hkl from the table; nothing when its orbit is not in the table or
// was left to the single routines.
std::optional<StructureFactor> sf_table_find(const SfTable& table, int h, int k, int l);

}  // namespace korva
