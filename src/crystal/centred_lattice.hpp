// The lattice centring of a deck's symmetry and the reflections it leaves:
// a reflection h is a point of the centred lattice's reciprocal lattice only
// when h.t is whole for every centring translation t. Any other is absent
// (its structure factor is zero), and no multiple-diffraction event reaches
// it either: of every pair of secondary and coupling reflection, h1 + h2 = h,
// one is absent too.
#pragma once

#include <array>
#include <vector>

#include "core/crystal.hpp"

namespace korva {

// The translations of the lattice centring: those of the group's symbol
// (the table's groups, whose centring is in the atoms' copies) and those of
// the operators whose rotation is the identity (explicit symmetry lines).
std::vector<std::array<float, 3>> centring_translations(const Symmetry& sym);

// Whether h is a point of the centred lattice's reciprocal lattice: h.t
// whole for every centring translation t.
bool on_centred_lattice(const std::array<int, 3>& h, const std::vector<std::array<float, 3>>& ts);

}  // namespace korva
