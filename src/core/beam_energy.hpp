// The energy of a beam's quantum at a wavelength, and back: a photon's
// E = h c / lambda (keV), a neutron's kinetic E = h^2 / (2 m_n lambda^2)
// (meV). Energies of neutron beams are given in meV, as neutron scatterers
// give them; those of X-ray beams in keV.
#pragma once

#include <cmath>

#include "core/constants.hpp"
#include "core/radiation_kind.hpp"

namespace korva {

// h^2 / (2 m_n) in meV angstrom^2 (CODATA 2018: h exact, m_n =
// 1.67492749804 x 10^-27 kg): a neutron of 1 A has 81.804 meV.
inline constexpr double kNeutronMeVAngstrom2 = 81.80421035828022;

// The energy of a quantum of wavelength lambda (angstrom): keV for photons,
// meV for neutrons.
inline double energy_of(double lambda, bool neutron) {
  return neutron ? kNeutronMeVAngstrom2 / (lambda * lambda) : kHcKeVAngstrom / lambda;
}

// The wavelength (angstrom) of a quantum of energy e in that unit.
inline double wavelength_of_energy(double e, bool neutron) {
  return neutron ? std::sqrt(kNeutronMeVAngstrom2 / e) : kHcKeVAngstrom / e;
}

// The unit of those energies.
inline const char* energy_unit(bool neutron) { return neutron ? "meV" : "keV"; }

}  // namespace korva
