// The atoms of a macromolecular model (an mmCIF or PDB file, read by gemmi)
// as the sites of a deck. A protein crystallographer's model is the
// asymmetric unit already: every atom is taken as the file gives it, with
// its occupancy and its isotropic B or anisotropic U, none merged with
// another (the atoms of alternative conformations keep their own
// occupancies, which add up to the site's), none added (the hydrogen atoms
// are those the file has).
#include <cstdio>
#include <cstdlib>
#include <gemmi/model.hpp>
#include <string>

#include "cifdeck/cifdeck.hpp"
#include "cifdeck/sites.hpp"

namespace korva::cifdeck {

namespace {

// gemmi keeps occupancies, B and U as single-precision numbers: the decimal
// number the file wrote is the shortest that gives back the float (at most
// 9 significant digits), not the float's own binary value (0.62f is
// 0.620000005).
constexpr int kFloatDigits = 9;

double written(float v) {
  char text[32];
  for (int digits = 1; digits <= kFloatDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(text, nullptr) == v) break;
  }
  return std::strtod(text, nullptr);
}

// "1 hydrogen atom", "2 hydrogen atoms".
std::string count(int n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// What was taken of the model, for its note.
struct Taken {
  int atoms = 0;
  int hydrogens = 0;
  int alternative = 0;  // atoms of alternative conformations
  int waters = 0;       // water molecules (residues)
  int water_atoms = 0;
  int waters_left = 0;  // left out by --no-water
};

// The note of what was taken: "the model's 1001 atoms are taken, with the
// file's 12 hydrogen atoms, 20 atoms of alternative conformations (each with
// its own occupancy) and 30 waters of 30 atoms (--no-water leaves them out)".
std::string taken_note(const Taken& t) {
  const std::string atoms =
      "the model's " + count(t.atoms, "atom") + (t.atoms == 1 ? " is" : " are") +
      " taken, with the file's " + count(t.hydrogens, "hydrogen atom") + ", " +
      count(t.alternative, "atom") + " of alternative conformations (each with its own occupancy)";
  if (t.waters_left > 0)
    return atoms + "; " + count(t.waters_left, "water") + (t.waters_left == 1 ? " is" : " are") +
           " left out (--no-water)";
  return atoms + " and " + count(t.waters, "water") + " of " + count(t.water_atoms, "atom") +
         " (--no-water leaves them out)";
}

// One atom as a site: its position in the file's cell, its occupancy, its U
// on the crystal axes (else its U_iso from B).
gemmi::SmallStructure::Site site_of(const gemmi::Chain& chain, const gemmi::Residue& res,
                                    const gemmi::Atom& atom, const gemmi::UnitCell& cell) {
  gemmi::SmallStructure::Site site;
  site.label = gemmi::atom_str(chain, res, atom);
  site.element = atom.element;
  site.type_symbol = atom.element.name();
  site.fract = cell.fractionalize(atom.pos);
  site.occ = written(atom.occ);
  if (atom.aniso.nonzero()) {
    const gemmi::SMat33<float>& a = atom.aniso;
    const std::array<double, 6> u =
        orthogonal_to_uij({written(a.u11), written(a.u22), written(a.u33), written(a.u12),
                           written(a.u13), written(a.u23)},
                          cell);
    site.aniso = {u[0], u[1], u[2], u[3], u[4], u[5]};
  } else {
    site.u_iso = written(atom.b_iso) / gemmi::u_to_b();
  }
  return site;
}

}  // namespace

Sites macromolecular_sites(const gemmi::Structure& st, const Options& opt,
                           std::vector<std::string>& notes) {
  if (!st.cell.is_crystal())
    throw Error(
        "no crystal cell in the file (a CRYST1 record, or _cell.length_a ... of an "
        "mmCIF): a model without one is no crystal's");
  if (st.models.empty()) throw Error("no atoms in the file");
  if (st.models.size() > 1)
    notes.push_back("the file has " + std::to_string(st.models.size()) + " models: the first (" +
                    st.models[0].name + ") is taken");
  Sites sites;
  sites.structure.cell = st.cell;
  sites.occupancy = Occupancy::kImage;
  sites.merge = false;
  const bool charged = opt.radiation != Radiation::kNeutron && !opt.neutral;
  Taken taken;
  for (const gemmi::Chain& chain : st.models[0].chains) {
    for (const gemmi::Residue& res : chain.residues) {
      const bool water = res.is_water();
      if (water && opt.no_water) {
        ++taken.waters_left;
        continue;
      }
      taken.waters += water ? 1 : 0;
      for (const gemmi::Atom& atom : res.atoms) {
        sites.structure.sites.push_back(site_of(chain, res, atom, st.cell));
        sites.charges.push_back(charged ? atom.charge : 0);
        ++taken.atoms;
        taken.hydrogens += atom.is_hydrogen() ? 1 : 0;
        taken.alternative += atom.has_altloc() ? 1 : 0;
        taken.water_atoms += water ? 1 : 0;
      }
    }
  }
  if (sites.structure.sites.empty())
    throw Error(taken.waters_left > 0 ? "no atoms in the model but its waters (--no-water)"
                                      : "no atoms in the file's model");
  notes.push_back(taken_note(taken));
  return sites;
}

}  // namespace korva::cifdeck
