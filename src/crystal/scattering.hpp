// Atomic scattering: X-ray scattering factors (four-Gaussian and high-angle
// forms, anomalous dispersion for Cu, Mo and Ag K-alpha) and neutron coherent
// scattering lengths.
#pragma once

#include <array>
#include <string_view>

#include "core/crystal.hpp"
#include "core/notes.hpp"

namespace korva {

// Resolves the 4-character symbol against the X-ray table. On success sets
// type.zat and type.coef, and for radname "Cu", "Mo" or "Ag" overwrites
// type.fprime and type.fdprime. On failure appends the error to notes,
// returns false and leaves type unchanged.
bool upform(std::string_view symbol, AtomType& type, std::string_view radname, Notes& notes);

// f0(s), s = sin(theta)/lambda, for the coefficients of one type
// (s above 6.0 is outside the model; callers do not ask for it).
float f0(const std::array<float, 14>& coef, float s);

// ftab(k) = f0(0.05 k), k = 0..119.
void fill_ftab(AtomType& type);

// Resolves the symbol against the neutron table: z = atomic number; b is the
// deck's value on entry and the scattering length to use on return. False,
// with the error appended to notes, for an unknown symbol; an element whose
// length is not known appends a warning and keeps b = 0.
bool upform_n(std::string_view symbol, int& z, float& b, Notes& notes);

}  // namespace korva
