// The primary reflection and the crystal report: the Ewald-sphere check, the
// primary structure factor, the lattice, scattering factors or lengths,
// F(000), the atoms, density and absorption, as values (the listing of the
// report is output/crystal_listing's).
#pragma once

#include "core/crystal.hpp"
#include "core/notes.hpp"
#include "core/sf_work.hpp"
#include "core/state.hpp"

namespace korva {

// What the crystal report reads of the run besides the crystal: the deck
// (primary, its F and phase, crystal radius), the radiation, the symmetry
// and the lattice set up for the primary.
struct ReportInput {
  const Deck& deck;
  const Radiation& radiation;
  const Symmetry& symmetry;
  const Lattice& lattice;
};

// The heading of a run whose primary has an amplitude above kProvisionalF:
// it replaces the deck's title on the diagram.
inline constexpr const char* kProvisionalTitle =
    "       P r o v i s i o n a l    output  of  KORVA-xx  for  F-prim > 2  !!!      ";

// What the report found, in the order its listing prints it. The lattice it
// prints is the run's Lattice, the types (with their f tables filled) and
// atoms the run's Crystal.
struct CrystalReport {
  Primary primary;           // every value of the report, mu and mu R as the run takes them
  bool neutrons = false;     // scattering lengths and the density only
  bool provisional = false;  // |F| of the primary above kProvisionalF: provisional results
  // X-rays: mu of the tables (I.T. 1962) and R times it, as the density
  // line gives them; dispersion: mu taken from F(000)'s imaginary part
  // instead (every type has an f''), primary.mu.
  float mu_tables = 0, mur_tables = 0;
  bool dispersion = false;
  // The absorption's warnings (a type without an absorption coefficient or
  // an atomic weight), in type order; printed before the density.
  Notes absorption;
  // Why the dispersion terms' F(000) could not be computed (its work arrays
  // could not be reserved): the report ends after the density and the run
  // with these records. Empty for a complete report.
  Notes failure;
};

// Runs the whole stretch in its order: u-ij to beta-ij, the work arrays
// prepared, the f tables of the types, the primary's structure factor, the
// scale, F(000), density and absorption. Throws the Failure of the crystal
// report when the primary lies outside the Ewald sphere of a line or its
// structure factor cannot be computed (the structure factor's messages as
// its records, the atom at fault).
CrystalReport crystal_report(const ReportInput& in, Crystal& crystal, SfWork& work);

// The primary's structure factor (p.fprim, phase, phase_deg) at p.stl:
// computed unless the deck gives it (F on line 10), the phase 0 for an
// amplitude below 0.001. False after the messages of a structure factor that
// cannot be computed (appended to notes; work.failed_atom names its atom).
bool primary_amplitude(const ReportInput& in, const Crystal& crystal, SfWork& work, Primary& p,
                       Notes& notes);

// The primary's amplitude scale and the crystal's absorption as the crystal
// report finds them, at the wavelength lambda in place of the deck's (with
// the deck's f' and f''), for a run already reported: p is `reported` with
// fscale, mu and mu R for lambda. False where the dispersion terms' F(000)
// cannot be computed.
bool primary_at_wavelength(const ReportInput& in, const Crystal& crystal, const Primary& reported,
                           float lambda, SfWork& work, Primary& p);

}  // namespace korva
