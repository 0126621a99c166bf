// The X-ray susceptibility of a crystal for a reciprocal vector h from the
// program's own structure factors (crystal/structure_factor: f0, f', f'' of
// the types, occupancies, temperature factors, symmetry):
//   chi_h = -(r_e lambda^2 / (pi V)) F_h,   r_e = 2.8179403262e-5 angstrom
// (CODATA 2018), with F_h = sum f exp(2 pi i h.r) as crystallography writes
// it, so that an absorbing crystal has Im chi_0 = -mu lambda / (2 pi) < 0
// (Authier, A. (2001). Dynamical Theory of X-ray Diffraction, OUP, ch. 3).
// The solvers of this folder write their waves as exp(+2 pi i k.r) and take
// the coefficient of exp(+2 pi i h.r) of chi(r): the complex conjugate of
// this chi_h (wave_convention), under which absorption is Im chi_0 > 0.
#pragma once

#include <optional>

#include "core/crystal.hpp"
#include "core/notes.hpp"
#include "core/sf_work.hpp"
#include "dynamical/two_beam.hpp"

namespace korva::dynamical {

// The classical electron radius in angstrom.
inline constexpr double kElectronRadius = 2.8179403262e-5;

// chi_h of hkl at the wavelength (angstrom) for a crystal whose work arrays
// sf_prepare has set up; empty when the structure factor cannot be computed
// (its messages appended to notes).
std::optional<Complex> susceptibility(int h, int k, int l, double wavelength,
                                      const Lattice& lattice, const Symmetry& symmetry,
                                      const Crystal& crystal, SfWork& work, Notes& notes);

// chi_0, chi_h and chi_hbar of the reflection hkl in the solvers' convention
// (wave_convention of each); empty as susceptibility.
std::optional<Susceptibility> reflection_susceptibility(int h, int k, int l, double wavelength,
                                                        const Lattice& lattice,
                                                        const Symmetry& symmetry,
                                                        const Crystal& crystal, SfWork& work,
                                                        Notes& notes);

// The coefficient the solvers take for a chi_h of crystallography's sign.
inline Complex wave_convention(Complex chi) { return std::conj(chi); }

}  // namespace korva::dynamical
