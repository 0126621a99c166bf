// The atoms of a structure file as korva-deck makes a deck of them, whatever
// the file's kind: a small-molecule CIF gives its atom-site loop, a
// macromolecular mmCIF or PDB file the atoms of its first model. Included by
// the readers of the files (compiled as C++17, see cifdeck.hpp).
#pragma once

#include <gemmi/small.hpp>
#include <string>
#include <vector>

#include "cifdeck/cifdeck.hpp"

namespace gemmi {
struct Structure;
}

namespace korva::cifdeck {

// How the file means the occupancy of an atom on a special position.
enum class Occupancy {
  // The site's occupancy (a small-molecule CIF): 1 for a full site, however
  // many of the images coincide.
  kSite,
  // Each image's share of it (the PDB's convention, which the refinement
  // programs follow): an atom on a twofold axis of a full site has 0.5.
  kImage,
};

struct Sites {
  // The cell and the sites: fractional positions in that cell, occupancies,
  // U-ij on the crystal axes (u11 ... u23 as a small-molecule CIF gives
  // them) or else U_iso, elements and labels.
  gemmi::SmallStructure structure;
  std::vector<int> charges;  // per site: the oxidation number taken (0: the neutral atom)
  Occupancy occupancy = Occupancy::kSite;
  // Atoms of one element on one site are one site (a small-molecule CIF's
  // disorder); a macromolecule's alternative conformations stay apart.
  bool merge = true;
  std::string block;  // the data block, for the title ("": none, a PDB file)
};

// The deck of the sites in the setting found for them; `file_name` names
// the file in the title line. The notes so far are passed on in the deck.
Deck deck_from_sites(const Sites& sites, const Setting& setting, const Options& opt,
                     const std::string& file_name, std::vector<std::string> notes);

// The sites of a macromolecular model, the first of the structure's (more
// are said in a note): every atom of it as the file gives it, its hydrogen
// atoms and the alternative conformations each with its own occupancy, the
// waters unless --no-water; positions in the file's cell, U on the crystal
// axes, occupancies each image's share (the PDB's convention), the formal
// charges (X-rays, unless --neutral). A note counts what was taken. Throws
// when the file has no crystal cell or no atoms.
Sites macromolecular_sites(const gemmi::Structure& st, const Options& opt,
                           std::vector<std::string>& notes);

// The sites of a small-molecule CIF's data block: its atom-site loop, with
// the B-ij of the aniso loop where it gives no U-ij and the oxidation numbers
// of its atom types (X-rays, unless --neutral); throws when the block has no
// cell or no atom sites.
Sites small_molecule_sites(const gemmi::cif::Block& block, const Options& opt);

}  // namespace korva::cifdeck
