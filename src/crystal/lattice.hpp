// Lattice and orientation: the metric of the run from the direct constants,
// and the report of the reciprocal constants implied by a UB matrix.
#pragma once

#include <array>

#include "core/crystal.hpp"
#include "core/notes.hpp"

namespace korva {

// Reciprocal constants from the columns of UB (u1..u9 in read order, rows
// (u1 u2 u3), (u4 u5 u6), (u7 u8 u9)), their listing record appended to
// notes; a*, b*, c* go into lat (the lattice set-up overwrites them). A zero
// column is refused with its error appended: returns false.
bool orientation_report(const std::array<float, 9>& u, Lattice& lat, Notes& notes);

// Volume, reciprocal constants, reciprocal metric and the primary's length
// from the direct constants in lat. A cell that does not exist (a zero sine,
// no positive volume) is refused with its error appended to notes: returns
// false.
bool lattice_setup(Lattice& lat, int hp, int kp, int lp, Notes& notes);

// u.G*.v for two index triples from the reciprocal metric, in double
// precision without intermediate rounding.
inline double metric(const Lattice& l, double u1, double u2, double u3, double v1, double v2,
                     double v3) {
  return u1 * (l.g11 * v1 + double{l.g12} * v2 + double{l.g13} * v3) +
         u2 * (l.g12 * v1 + double{l.g22} * v2 + double{l.g23} * v3) +
         u3 * (l.g13 * v1 + double{l.g23} * v2 + double{l.g33} * v3);
}

}  // namespace korva
