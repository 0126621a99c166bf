// korva-deck: turns a small-molecule CIF, or a macromolecular mmCIF or PDB
// file, into an input deck of korva.
//
// The file is read with gemmi (its CIF reader and small-structure model, its
// mmCIF and PDB readers of a macromolecular model). A
// structure in the setting of korva's built-in space-group table (origin
// choice 2, unique axis b with cell choice 1, rhombohedral axes for the
// seven R groups) is written with the table's group number; one in another
// setting keeps its cell and indices, its operators written as explicit
// symmetry lines, unless they do not fit (or --table-setting is given): it
// is then brought into the table's setting. The atoms are reduced to an
// asymmetric unit of the deck's operators and written with u-ij (uinput = 1);
// a macromolecular file's atoms are its asymmetric unit already, each
// written as the file gives it.
#pragma once

#include <array>
#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// gemmi's CIF document is only named here: its header cannot be compiled as
// C++20 by clang 14 (gemmi 0.5's Block destroys a vector of the incomplete
// Item in an inline constructor, and clang instantiates the constexpr
// destructor at once), so only the CIF readers include it, compiled as C++17
// (CMakeLists.txt).
namespace gemmi::cif {
struct Block;
}

namespace korva::cifdeck {

// Every failure of the tool: one line of text for standard error.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A wrong command line: said with the usage line, exit status 2.
struct UsageError : Error {
  using Error::Error;
};

// The radiation of the deck: the K-alpha doublet of a tube (named in
// Options::tube), neutrons, a synchrotron beam or a free wavelength pair.
enum class Radiation { kTube, kNeutron, kSynchrotron, kPair };

// The command line. Defaults are those of the example deck in examples/.
struct Options {
  std::string cif_path;  // the structure file: CIF, mmCIF or PDB
  std::string block;  // data block; empty: the first block with atom sites
  std::array<int, 3> hkl{0, 0, 0};
  bool hkl_given = false;
  Radiation radiation = Radiation::kTube;
  std::string tube = "Cu";  // kTube: the anode, as the tube table names it (core/tube_lines)
  bool radiation_given = false;
  double wavelength = 0.;  // neutrons and synchrotron
  double dlam = 0.01;      // neutrons: deltalambda/lambda
  int beam = 1;            // synchrotron form 1 or 2 (polarisation +1 or -1)
  std::array<double, 5> mono{0., 0., 0., 0., 0.};  // a, h, k, l, F of the monochromator
  bool mono_given = false;
  std::array<double, 6> lines{0., 0., 0., 0., 0., 0.};  // free pair
  bool lines_given = false;
  std::array<double, 2> divergence{0.02, 0.02};
  double radius = 150.;      // crystal radius, micrometres
  double block_radius = 5.;  // mosaic-block radius, micrometres
  double mosaic = 0.003;     // mosaic spread, degrees
  std::array<double, 2> psi{-180., 180.};
  double steps = 20.;  // steps per degree
  int nnn = 1;
  std::optional<double> threshold;  // listing threshold; none: chosen by korva-deck
  double plotmax = 0.;
  std::array<double, 2> primary_psi{-5., 5.};
  std::string psfile;    // empty: the file's name with the radiation and .ps
  std::string title;     // empty: made from the file, block, reflection
  int origin = 0;        // origin choice for a symbol that does not name one (0: not given)
  std::string spacegroup;      // H-M symbol or number replacing the CIF's symmetry
  bool table_setting = false;  // always the table's setting, never explicit lines
  bool neutral = false;        // neutral atoms even when oxidation numbers are given
  bool no_water = false;       // a macromolecule's waters left out
  bool help = false;           // -h, --help: the usage text, nothing else
  bool version = false;        // --version: the version, nothing else
};

// Parses argv[1..argc-1]; throws UsageError on a wrong command line.
Options parse_args(int argc, const char* const* argv);
// The text of --help, and the one line that goes with a wrong command line.
std::string usage_text();
std::string usage_line();

// The setting of the CIF.
struct Setting {
  int number = 0;           // International Tables number
  std::string cif_name;     // the CIF's setting, extended H-M symbol as gemmi names it
  std::string table_name;   // the table's setting
  gemmi::GroupOps cif_ops;  // all operators of the CIF's setting
  std::vector<std::string> notes;  // how the setting was found, where that needs saying
};

// The full group of the table entry as korva expands it: the stored
// operators, their inverses through the origin for a centrosymmetric entry,
// and the centring translations of the symbol's first letter.
gemmi::GroupOps table_group_ops(int sgno);

// Finds the CIF's setting: from --spacegroup when given, else from the
// first of the symmetry-operator loop, Hall symbol, H-M symbol and
// space-group number that gives one (a source given but unusable, or a loop
// of another group than the CIF's symbol or number names, is said in a
// note). A symbol or number of a group with two origin choices that does
// not name one is taken in origin choice opt.origin, else 2, with a note.
// The cell decides between hexagonal and rhombohedral axes for a bare R
// symbol.
Setting find_setting(const gemmi::cif::Block& block, const gemmi::UnitCell& cell,
                     const Options& opt);

// The setting of an H-M symbol, a PDB file's CRYST1 record's (--spacegroup
// replaces it; the same choices of origin and axes); throws when it names
// no group.
Setting find_setting(const std::string& hm, const gemmi::UnitCell& cell, const Options& opt);

// The transformation x_table = op(x_cif) that carries the CIF's operators
// onto the table's, the one with the shortest cell edges of the equivalent
// ones; none when there is no such transformation.
std::optional<gemmi::Op> table_transformation(const Setting& s, const gemmi::UnitCell& cell);

// A group written as the explicit symmetry lines of the deck (line 7a).
// With the inversion through the origin in the group (centric = 1) the
// program adds the inverse of every line, so one operator of each pair is
// listed; otherwise (centric = 2) all are. The centring translations are
// operators of their own: the program makes no centring copies for explicit
// lines. The number of images of an atom is ops.size() * 2 / centric.
struct SymmetryLines {
  int centric = 2;
  std::vector<gemmi::Op> ops;
};
SymmetryLines symmetry_lines(const gemmi::GroupOps& ops);

// U_iso as u-ij of the cell: u11 = u22 = u33 = U, u12 = U cos gamma*,
// u13 = U cos beta*, u23 = U cos alpha*.
std::array<double, 6> uiso_to_uij(double u, const gemmi::UnitCell& cell);

// U-ij on the crystal axes from U in the orthogonal frame of the PDB's
// convention (x along a, z along c*), as ANISOU records and the wwPDB's
// _atom_site_anisotrop.U[i][j] give it: with F the fractionalisation matrix
// and N = diag(a*, b*, c*), U_ij = (N^-1 F U F^T N^-1)_ij, so that
// exp(-2 pi^2 h^T N U_ij N h) = exp(-2 pi^2 s^T U s) for s = F^T h.
// Both in the order u11 u22 u33 u12 u13 u23.
std::array<double, 6> orthogonal_to_uij(const std::array<double, 6>& u,
                                        const gemmi::UnitCell& cell);

// U-ij of cell `from` carried to cell `to` by x_to = op(x_from).
std::array<double, 6> transform_uij(const std::array<double, 6>& u, const gemmi::UnitCell& from,
                                    const gemmi::UnitCell& to, const gemmi::Op& op);

// Number of distinct positions of the full group `ops` from the point x.
int site_multiplicity(const gemmi::GroupOps& ops, const gemmi::UnitCell& cell,
                      const std::array<double, 3>& x);

// Chemical symbol of the built-in tables for an element (gemmi's name) and
// charge: "Siv" for neutral silicon, "Fe3+" for an ion of the X-ray table.
// Returns an empty string when the table has no such entry.
std::string xray_symbol(const std::string& element, int charge);
std::string neutron_symbol(const std::string& element);

struct DeckType {
  std::string symbol;  // as the tables spell it
  double f1 = 0.;      // f' (X-rays) or b in fm (neutrons, 0: table value)
  double f2 = 0.;      // f''
};

struct DeckAtom {
  std::string label;
  std::string element;  // gemmi's name
  int charge = 0;       // oxidation number taken (0: the neutral atom)
  int type = 1;  // 1-based
  double occ = 0.;
  std::array<double, 3> xyz{};
  std::array<double, 3> file_xyz{};  // the position as the file gives it, in its cell
  std::array<double, 6> u{};  // u11 u22 u33 u12 u13 u23, square angstrom
  double cif_occ = 0.;        // the occupancy of the site
  int multiplicity = 0;
};

// The atoms (X-rays) keep their oxidation numbers only when the X-ray table
// has the ion of every species and the cell is neutral; otherwise every
// charge is set to 0 and the reason is returned for the note ("" when the
// charges stay, or there are none).
std::string settle_charges(std::vector<DeckAtom>& atoms);

struct Deck {
  std::string title;
  std::string psfile;
  std::array<double, 6> cell{};
  std::string radline;
  bool neutron = false;
  std::array<double, 5> beam{};  // div_par div_norm R rb eta
  std::array<double, 2> psi{};
  double steps = 0.;
  int nnn = 0;
  double threshold = 0.;
  double plotmax = 0.;
  int sgno = 0;  // table number, or kExplicitSymmetry with `lines`
  std::optional<SymmetryLines> lines;
  std::vector<DeckType> types;
  std::vector<DeckAtom> atoms;
  std::array<int, 3> hkl{};
  std::array<double, 2> primary_psi{};
  std::vector<std::string> notes;  // what the conversion did, for standard error
};

// The first number of deck line 7 that announces explicit symmetry lines.
inline constexpr int kExplicitSymmetry = 231;

// The images of an atom under the deck's symmetry: the order of the table
// group, or of the group of the explicit lines.
int deck_images(const Deck& d);

// Converts one data block of a small-molecule CIF; `file_name` names the CIF
// in the title line and the default diagram.
Deck make_deck(const gemmi::cif::Block& block, const Options& opt, const std::string& file_name);

// The deck of a structure file's text (`file_name` names it). Its kind is
// decided by the content: a CIF begins with a data block, and of its blocks
// a small-molecule one has _atom_site_fract_x, an mmCIF one
// _atom_site.Cartn_x; anything else with ATOM, HETATM or CRYST1 records, or
// ending in .pdb or .ent, is a PDB file. The data block taken is named in a
// note when the CIF has more than one. Throws Error when it gives no deck.
Deck deck_from_text(const std::string& text, const Options& opt, const std::string& file_name);

// Reads the structure file named in the options and converts it; korva's
// own deck reader checks the deck, and its event search chooses the listing
// threshold unless one is given.
Deck make_deck_from_file(const Options& opt);

// The deck as text, lines 1 to 10 (and 7a).
std::string format_deck(const Deck& deck);

}  // namespace korva::cifdeck
