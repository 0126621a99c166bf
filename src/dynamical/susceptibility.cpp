#include "dynamical/susceptibility.hpp"

#include <cmath>
#include <numbers>

#include "crystal/sf_table.hpp"
#include "crystal/structure_factor.hpp"

namespace korva::dynamical {

std::optional<Complex> susceptibility(int h, int k, int l, double wavelength,
                                      const Lattice& lattice, const Symmetry& symmetry,
                                      const Crystal& crystal, SfWork& work, Notes& notes) {
  const float stl = reflection_stl(lattice, h, k, l);
  const std::optional<StructureFactor> sf =
      fcalc1(h, k, l, stl, symmetry, crystal, work, notes);
  if (!sf) return std::nullopt;
  const Complex f{double{sf->f} * std::cos(double{sf->phase}), double{sf->imag}};
  return -(kElectronRadius * wavelength * wavelength / (std::numbers::pi * double{lattice.v})) * f;
}

std::optional<Susceptibility> reflection_susceptibility(int h, int k, int l, double wavelength,
                                                        const Lattice& lattice,
                                                        const Symmetry& symmetry,
                                                        const Crystal& crystal, SfWork& work,
                                                        Notes& notes) {
  const auto chi0 = susceptibility(0, 0, 0, wavelength, lattice, symmetry, crystal, work, notes);
  const auto chih = susceptibility(h, k, l, wavelength, lattice, symmetry, crystal, work, notes);
  const auto chihbar =
      susceptibility(-h, -k, -l, wavelength, lattice, symmetry, crystal, work, notes);
  if (!chi0 || !chih || !chihbar) return std::nullopt;
  return Susceptibility{wave_convention(*chi0), wave_convention(*chih), wave_convention(*chihbar)};
}

}  // namespace korva::dynamical
