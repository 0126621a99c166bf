// Absorption by the crystal: its density and linear absorption coefficient mu
// from the cell content (X-rays: Victoreen constants plus the Klein-Nishina
// cross-section, or the dispersion value from F(000); neutrons: density
// only), and the absorption correction A* of a sphere of radius R from the
// compiled-in table of crystal/tables/sphere_tables.hpp.
#pragma once

#include "core/crystal.hpp"
#include "core/notes.hpp"

namespace korva {

// X-rays. lambda the wavelength (angstrom), v the cell volume (cubic
// angstrom). Returns mu in cm^-1 and rho in g/cm^3 from zat and cellcount of
// the types. An element beyond bismuth (Z > 83) gets a warning in notes
// per such type and mu = 1.0; its weight for the density comes from the
// extended atomic-weight table. A wavelength exactly on an absorption edge
// takes the range above the edge; one beyond the last range of an element
// takes that last range.
void mue(float lambda, float v, float& mu, const Crystal& crystal, float& rho, Notes& notes);

// Neutrons: rho in g/cm^3 from the atomic weights of Z = 1..92. For Z > 92 a
// warning is appended to notes, rho = 0 and the remaining types are not
// processed.
void mue_n(float v, const Crystal& crystal, float& rho, Notes& notes);

// True when every atom type has a non-zero f'' (then mu is taken from F(000)).
bool all_fdprime_nonzero(const Crystal& crystal);

// mu (cm^-1) from the imaginary part of F(000): 2 fscale fimag, fscale the
// factor lambda x 2.817938 x 1000 / v that turns electrons into cm^-1.
float mu_from_dispersion(float fscale, float fimag);

// The last mu R of the sphere's table: beyond it the absorption correction
// cannot be calculated and the run takes A* = 1.
inline constexpr float kMaxSphereMuR = 31.5f;

// Absorption correction A* of a sphere for mur = mu R and the Bragg angle theta in degrees
// (0..90), bilinear in the compiled-in table. Callers use A* = 1 and do not call this for
// mu R >= 31.5; such an argument is held to the last row (mu R = 31.5).
float absor1(float mur, float theta);

}  // namespace korva
