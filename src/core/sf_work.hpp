// The work arrays of the structure-factor routines (crystal/structure_factor.hpp), part of the
// run state so that the search's threads each hold their own copy.
#pragma once

#include <vector>

#include "core/crystal.hpp"

namespace korva {

// Work arrays of the structure-factor routines, kept across calls so that no
// call allocates. The per-atom data that do not depend on hkl are held here as
// parallel arrays (coordinates, beta with the cross terms doubled, type index,
// occupancy); for the reflections of a batch (one per vector lane) the images
// of a block of atoms and the scattering powers of the types; for the scalar
// formulas the sums A and B per atom and fs per type. sf_prepare fills them;
// the structure-factor routines prepare the work themselves when the crystal,
// the symmetry or their sizes differ from the prepared ones. After changing
// the atoms or types of the same crystal in place (for example the u-ij
// conversion) call sf_prepare again.
// A copy is an independent work area for another thread.
struct SfWork {
  bool ok = false;      // arrays reserved and filled
  bool failed = false;  // the last reservation failed
  // The atom (from 0) whose temperature factor above 1 ended the last
  // structure factor that failed; -1 when none did (a failed reservation).
  int failed_atom = -1;
  const Crystal* crystal = nullptr;
  const Atom* atoms = nullptr;
  const Symmetry* sym = nullptr;
  int nat = -1;
  int ntyp = -1;
  int ns = -1;

  std::vector<float> a, b;                 // A(j), B(j)
  std::vector<float> fs;                   // fs(t)
  std::vector<float> x, y, z;              // fractional coordinates
  std::vector<float> b11, b22, b33;        // beta11, beta22, beta33
  std::vector<float> b12x2, b13x2, b23x2;  // 2 beta12, 2 beta13, 2 beta23
  std::vector<float> occ;
  std::vector<int> type;   // typ truncated, 0-based
  std::vector<float> fdp;  // f'' per type (X-rays)
  // 1 where the atom's quadratic form, as evaluated, gives the same bits for
  // the indices of every operator's image as for hkl itself (an isotropic
  // atom, or an ellipsoid the group's rotations leave as it is): one
  // temperature factor per atom and reflection serves all its images.
  std::vector<unsigned char> same_form;
  // Per image of a block of atoms (atom, operator, lane): the angle, then
  // T cos phi; the quadratic form, then T sin phi. fs(t) of the lanes.
  // The form of a block's atoms of same_form (atom, lane).
  std::vector<float> lane_phi, lane_q, lane_fs, lane_form;
};

}  // namespace korva
