// Where psi is counted from: the reference direction U of the scan, and the
// psi of U in the diffractometer's psi scale when the deck gave a UB matrix.
#pragma once

#include <array>

#include "core/crystal.hpp"
#include "core/notes.hpp"
#include "core/radiation_kind.hpp"

namespace korva {

// U, in reciprocal-lattice coordinates, perpendicular to the primary
// scattering vector Hp: with g = G* Hp, U = (-g2/g1, 1, 0) when |g1| > 1e-5,
// else (1, -g1/g2, 0) when |g2| > 1e-5, else (1, 0, -g1/g3). A value of
// exactly 1e-5 counts as small. (g3 = 0 as well would need Hp = 0, which the
// deck refuses; U = (1, 0, 0) is returned then.)
std::array<float, 3> reference_direction(const Lattice& lat, int hp, int kp, int lp);

// The rotation that takes the unit primary scattering vector x (Cartesian,
// UB frame) onto axis 2: first phi0 about axis 3, then chi0.
struct PsiFrame {
  float phi0 = 0, chi0 = 0;  // radians
};
PsiFrame psi_frame(const std::array<float, 3>& x);

// The image w of y under that rotation (y perpendicular to x lands in the
// plane of axes 1 and 3).
std::array<float, 3> psi_rotate(const PsiFrame& f, const std::array<float, 3>& y);

// PsiD (degrees, -180..180): the psi at which U stands in the diffractometer's
// scale, from UB (nine numbers in read order, UB_ij the j-th number of row i).
// A UB matrix that maps Hp or U to the zero vector is refused with its
// error appended to notes: returns false and leaves psid as it was.
bool upsi(const std::array<float, 3>& u, const std::array<float, 9>& ub, int hp, int kp, int lp,
          float& psid, Notes& notes);

// A psi folded into -180..180 (180 stays), then for a scan inside 0..360
// (a single line, psia >= 0) a negative value moved into that range.
float fold_psi(float psi, RadiationKind radtype, float psia);

}  // namespace korva
