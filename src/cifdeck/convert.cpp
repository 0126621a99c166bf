// From the sites of a structure file to a korva deck: the deck's symmetry,
// asymmetric unit, occupancies per image, chemical symbols and u-ij, and the
// deck text; and the sites of a small-molecule CIF's data block.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <gemmi/cif.hpp>
#include <gemmi/fprime.hpp>
#include <gemmi/smcif.hpp>
#include <map>
#include <optional>
#include <sstream>

#include "cifdeck/cifdeck.hpp"
#include "cifdeck/sites.hpp"
#include "core/crystal.hpp"

namespace korva::cifdeck {

namespace cif = gemmi::cif;
using gemmi::GroupOps;
using gemmi::Op;

namespace {

// Two positions closer than this (angstrom) are one site.
constexpr double kSiteTolerance = 0.02;
// Occupancies are printed to two or three decimals: a sum up to this much
// above 1 is a full site, not an atom listed twice.
constexpr double kOccupancyRounding = 0.01;
// hc in eV angstrom, for the photon energy of the dispersion corrections.
constexpr double kHcEvAngstrom = 12398.4198;
// The listing threshold of a deck whose threshold is chosen later.
constexpr double kDefaultThreshold = 1.0;
// Coherent scattering length of deuterium, fm (Sears 1992).
constexpr double kDeuteriumB = 6.671;
// Indices further than this from whole numbers are not integral.
constexpr double kIntegralTolerance = 1e-6;
// korva reads the first 80 characters of the title line.
constexpr size_t kTitleLength = 80;
// korva reads the diagram's name in 72 columns of line 2 and names the
// profile file after it, ".cal" for ".ps", one character longer: a default
// name of at most 71 characters keeps both whole.
constexpr size_t kDiagramNameLength = 71;

// The determinant of a 3x3 matrix.
double det3(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The rotation matrix of an operator as real numbers.
std::array<std::array<double, 3>, 3> rot_of(const Op& op) {
  std::array<std::array<double, 3>, 3> r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = static_cast<double>(op.rot[i][j]) / Op::DEN;
  return r;
}

// The inverse of a 3x3 matrix (by its cofactors).
std::array<std::array<double, 3>, 3> inverse3(const std::array<std::array<double, 3>, 3>& m) {
  const double d = det3(m);
  std::array<std::array<double, 3>, 3> r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Row indices come from j and column indices from i, which gives the transposed cofactor.
      // Taking them cyclically also supplies the sign: for i = 0, j = 1 the product is m[2][1] *
      // m[0][2] - m[2][2] * m[0][1], already negated.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / d;
    }
  return r;
}

// A fractional coordinate brought into [0, 1), values next to 0 or 1 made 0.
double wrap01(double x) {
  double w = x - std::floor(x);
  // A coordinate a rounding error below an integer would come out as almost 1: -1e-10 gives
  // 0.9999999999. It is the same position as 0 and is written as such.
  if (w >= 1.0 - 1e-9) w = 0.0;
  if (std::fabs(w) < 1e-12) w = 0.0;
  return w;
}

// The image of a fractional position under an operator.
std::array<double, 3> apply_op(const Op& op, const std::array<double, 3>& x) {
  std::array<double, 3> r{};
  for (int i = 0; i < 3; ++i)
    r[i] = (op.rot[i][0] * x[0] + op.rot[i][1] * x[1] + op.rot[i][2] * x[2] + op.tran[i]) /
           static_cast<double>(Op::DEN);
  return r;
}

// Distance (angstrom) between two fractional positions, across cell edges.
double cell_distance(const gemmi::UnitCell& cell, const std::array<double, 3>& a,
                     const std::array<double, 3>& b) {
  gemmi::Fractional d(gemmi::Vec3(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
  // Taking off the nearest integer leaves each component between -0.5 and 0.5, so that 0.99 and
  // 0.01 are 0.02 of an edge apart, not 0.98.
  d.x -= std::round(d.x);
  d.y -= std::round(d.y);
  d.z -= std::round(d.z);
  return cell.orthogonalize_difference(d).length();
}

// The images of a fractional position under every operator of a group.
std::vector<std::array<double, 3>> images_of(const GroupOps& ops, const std::array<double, 3>& x) {
  std::vector<std::array<double, 3>> out;
  for (Op op : ops) out.push_back(apply_op(op, x));
  return out;
}

// A number in the free format of the deck: fixed notation with at most
// `decimals` decimals, trailing zeros dropped, the decimal point kept.
std::string real(double v, int decimals) {
  // A value that would round to zero is set to zero first, so that a tiny negative number is not
  // printed as "-0.000". With 7 decimals the limit is 5e-8.
  if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // The stripping stops at the decimal point: "5.430000" becomes "5.43" and "90.000000" becomes
  // "90.". Without a point nothing is stripped, as the zeros of "150" are part of the number.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
  }
  return s;
}

// A path's last component.
std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path's last component without its ending.
std::string stem(const std::string& path) {
  std::string b = base_name(path);
  const size_t dot = b.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

// The radiation as the title line names it.
std::string radiation_name(const Options& opt) {
  switch (opt.radiation) {
    case Radiation::kTube:
      return opt.tube + " K-alpha";
    case Radiation::kNeutron:
      return "neutrons " + real(opt.wavelength, 5) + " A";
    case Radiation::kSynchrotron:
      return "synchrotron " + real(opt.wavelength, 5) + " A";
    case Radiation::kPair:
      return real(opt.lines[0], 5) + "/" + real(opt.lines[3], 5) + " A";
  }
  return "";
}

// Deck line 4: the radiation as korva reads it (a tube by its name).
std::string radiation_line(const Options& opt) {
  switch (opt.radiation) {
    case Radiation::kTube:
      return radiation_name(opt);
    case Radiation::kNeutron:
      return "3 " + real(opt.wavelength, 6) + " " + real(opt.dlam, 6);
    case Radiation::kSynchrotron: {
      std::ostringstream s;
      s << opt.beam << ' ' << real(opt.wavelength, 6) << ' ' << real(opt.mono[0], 6) << ' '
        << std::lround(opt.mono[1]) << ' ' << std::lround(opt.mono[2]) << ' '
        << std::lround(opt.mono[3]) << ' ' << real(opt.mono[4], 4);
      return s.str();
    }
    case Radiation::kPair: {
      std::string s;
      for (int i = 0; i < 6; ++i) s += (i ? " " : "") + real(opt.lines[i], 6);
      return s;
    }
  }
  return "";
}

// The first wavelength of the run, for the dispersion corrections.
double first_wavelength(const Options& opt) {
  // A free pair has its wavelengths at places 0 and 3; the shorter one, that is the higher photon
  // energy, is used for both.
  if (opt.radiation == Radiation::kPair) return std::min(opt.lines[0], opt.lines[3]);
  return opt.wavelength;
}

}  // namespace

// The cell must be the one the deck is written in, since the off-diagonal terms depend on its
// reciprocal angles. They vanish when those angles are 90 degrees.
std::array<double, 6> uiso_to_uij(double u, const gemmi::UnitCell& cell) {
  return {u, u, u, u * cell.cos_gammar, u * cell.cos_betar, u * cell.cos_alphar};
}

std::array<double, 6> orthogonal_to_uij(const std::array<double, 6>& u,
                                        const gemmi::UnitCell& cell) {
  const double r[3] = {cell.ar, cell.br, cell.cr};
  gemmi::Mat33 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = cell.frac.mat[i][j] / r[i];
  const gemmi::SMat33<double> t =
      gemmi::SMat33<double>{u[0], u[1], u[2], u[3], u[4], u[5]}.transformed_by(m);
  return {t.u11, t.u22, t.u33, t.u12, t.u13, t.u23};
}

// U-ij refers to axes scaled by the reciprocal edges, so it cannot be rotated directly. It is
// turned into beta-ij, which transforms as R beta R^T, and scaled back with the new cell. The
// factor 2 pi^2 of beta cancels and is left out. Example: an edge doubled from 5 to 10 has R =
// 0.5; beta is 0.04 U, then 0.01 U, and division by 0.1 * 0.1 returns U.
std::array<double, 6> transform_uij(const std::array<double, 6>& u, const gemmi::UnitCell& from,
                                    const gemmi::UnitCell& to, const Op& op) {
  const double rf[3] = {from.ar, from.br, from.cr};
  const double rt[3] = {to.ar, to.br, to.cr};
  // Place of each tensor element in the order u11 u22 u33 u12 u13 u23; the table is symmetric, so
  // both triangles are filled from one stored value.
  const int ij[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
  double beta[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) beta[i][j] = u[ij[i][j]] * rf[i] * rf[j];
  const auto r = rot_of(op);
  double bt[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) bt[i][j] += r[i][k] * beta[k][l] * r[j][l];
  std::array<double, 6> out{};
  const int pairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (int p = 0; p < 6; ++p) {
    const int i = pairs[p][0], j = pairs[p][1];
    out[p] = bt[i][j] / (rt[i] * rt[j]);
  }
  return out;
}

// An atom on a general position gives the order of the group, one on a special position a divisor
// of it: at the inversion centre of P-1 the two images coincide and the result is 1. The
// operators, the cell and x must belong to the same setting.
int site_multiplicity(const GroupOps& ops, const gemmi::UnitCell& cell,
                      const std::array<double, 3>& x) {
  std::vector<std::array<double, 3>> distinct;
  for (const auto& p : images_of(ops, x)) {
    const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const auto& q) {
      return cell_distance(cell, p, q) < kSiteTolerance;
    });
    if (!seen) distinct.push_back(p);
  }
  return static_cast<int>(distinct.size());
}

namespace {

// The deck's symmetry: the table's group when the CIF is in its setting,
// else the CIF's own operators as explicit lines when they fit (and the
// table's setting is not asked for), else the table's group after the
// transformation of the structure that is returned.
std::optional<Op> choose_symmetry(const Setting& set, const gemmi::UnitCell& cell,
                                  bool table_setting, Deck& d) {
  // Holds for both outcomes that use the table's group; the explicit-lines branch replaces it. An
  // empty return value occurs with and without explicit lines, so the caller tells these cases
  // apart by d.lines.
  d.sgno = set.number;
  // The operators are compared, not the names, so a different symbol for the same operators needs
  // neither a note nor a transformation.
  if (set.cif_ops.is_same_as(table_group_ops(set.number))) return std::nullopt;
  SymmetryLines lines = symmetry_lines(set.cif_ops);
  // The limit applies to the lines written, not to the order of the group: with the inversion
  // through the origin only half of the operators are listed, so a group of twice kMaxOps
  // operators still fits.
  const bool fits = lines.ops.size() <= static_cast<size_t>(kMaxOps);
  if (fits && !table_setting) {
    d.notes.push_back("the CIF's setting " + set.cif_name + " is not the table's ('" +
                      set.table_name + "'): its cell and indices are kept, its " +
                      std::to_string(set.cif_ops.order()) + " operators written as " +
                      std::to_string(lines.ops.size()) + " explicit symmetry lines");
    d.sgno = kExplicitSymmetry;
    // The note above reads the number of lines, so it has to be made before they are moved into
    // the deck.
    d.lines = std::move(lines);
    return std::nullopt;
  }
  const std::optional<Op> to_table = table_transformation(set, cell);
  if (!to_table)
    throw Error("the setting " + set.cif_name + " of space group " + std::to_string(set.number) +
                " cannot be transformed onto the table's setting '" + set.table_name + "'" +
                (fits ? "; leave out --table-setting" : "; give the structure in that setting"));
  d.notes.push_back("the CIF's setting " + set.cif_name + " is transformed to the table's setting '" +
                    set.table_name + "' by " + to_table->triplet() +
                    (fits ? " (--table-setting)"
                          : " (its " + std::to_string(set.cif_ops.order()) +
                                " operators need more than " + std::to_string(kMaxOps) +
                                " explicit symmetry lines)"));
  return to_table;
}

// A fractional position as the notes write it: "0.1 0.2 0.3".
std::string position_text(const std::array<double, 3>& x) {
  return real(x[0], 4) + " " + real(x[1], 4) + " " + real(x[2], 4);
}

// Atoms of one element and charge on one site (an atom and a symmetry image
// of another within the site tolerance) are one site whose occupancy is the
// sum of theirs; a sum above 1 means that the CIF lists one atom twice, and
// the site is taken as fully occupied.
void merge_coinciding(std::vector<DeckAtom>& atoms, const GroupOps& ops,
                      const gemmi::UnitCell& cell, std::vector<std::string>& notes) {
  std::vector<DeckAtom> kept;
  for (const DeckAtom& atom : atoms) {
    auto on_site = [&](const DeckAtom& prev) {
      if (prev.element != atom.element || prev.charge != atom.charge) return false;
      const auto images = images_of(ops, prev.xyz);
      return std::any_of(images.begin(), images.end(), [&](const auto& p) {
        return cell_distance(cell, p, atom.xyz) < kSiteTolerance;
      });
    };
    auto site = std::find_if(kept.begin(), kept.end(), on_site);
    if (site == kept.end()) {
      kept.push_back(atom);
      continue;
    }
    const double sum = site->cif_occ + atom.cif_occ;
    char total[32];
    std::snprintf(total, sizeof total, "%.4g", sum);
    std::string note = "atom " + atom.label + " (" + position_text(atom.file_xyz) +
                       ") lies on the site of atom " + site->label + " (" +
                       position_text(site->file_xyz) + "): their occupancies add up to " + total;
    if (sum > 1. + kOccupancyRounding)
      note += ", above 1: the CIF lists one atom twice, the site is taken as fully occupied";
    notes.push_back(note);
    site->cif_occ = std::min(sum, 1.);
  }
  atoms = std::move(kept);
}

// The CIF's small structure; throws when the block has no cell or no atom
// sites.
gemmi::SmallStructure read_structure(const cif::Block& block) {
  for (const char* tag : {"_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
                          "_cell_angle_beta", "_cell_angle_gamma"}) {
    const std::string* v = block.find_value(tag);
    if (!v || cif::is_null(*v) || std::isnan(cif::as_number(*v)))
      throw Error(std::string("no cell in the CIF: ") + tag + " is missing");
  }
  gemmi::SmallStructure st = gemmi::make_small_structure_from_block(block);
  if (st.sites.empty()) throw Error("no atom sites (_atom_site_fract_x ...) in the CIF");
  return st;
}

// Where the deck's atoms stand: its cell and full group, and the
// transformation x_deck = op(x_cif) when the structure is carried onto the
// table's setting (none: the CIF's own cell).
struct DeckFrame {
  gemmi::UnitCell cif_cell;
  gemmi::UnitCell cell;
  GroupOps ops;
  std::optional<Op> to_table;
};

// Deck lines 7 and 7a: the setting's notes, the group number or the explicit
// lines; returns the frame of the atoms under that symmetry.
DeckFrame deck_symmetry(const Setting& set, const gemmi::UnitCell& cif_cell, const Options& opt,
                        Deck& d) {
  d.notes.insert(d.notes.end(), set.notes.begin(), set.notes.end());
  DeckFrame frame;
  frame.cif_cell = cif_cell;
  frame.to_table = choose_symmetry(set, cif_cell, opt.table_setting, d);
  frame.ops = d.lines ? set.cif_ops : table_group_ops(set.number);
  frame.cell = frame.to_table
                   ? gemmi::UnitCell(cif_cell).changed_basis_forward(*frame.to_table, false)
                   : cif_cell;
  return frame;
}

// Deck line 3: a, b, c, alpha, beta, gamma.
std::array<double, 6> cell_line(const gemmi::UnitCell& cell) {
  return {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma};
}

// What the CIF says of its atoms outside the atom-site loop: the oxidation
// numbers by atom-type symbol, and the anisotropic B-ij (as U-ij) by label
// when it gives them instead of U-ij.
struct AtomTables {
  std::map<std::string, int> oxidation;
  std::map<std::string, std::array<double, 6>> aniso_b;
};

// The atom-type and B-ij loops of the block.
AtomTables atom_tables(const cif::Block& block) {
  cif::Block& b = const_cast<cif::Block&>(block);
  AtomTables t;
  for (auto row : b.find("_atom_type_", {"symbol", "oxidation_number"}))
    if (!cif::is_null(row[1]))
      t.oxidation[row.str(0)] = static_cast<int>(std::lround(cif::as_number(row[1])));
  for (auto row :
       b.find("_atom_site_aniso_", {"label", "B_11", "B_22", "B_33", "B_12", "B_13", "B_23"})) {
    std::array<double, 6> v{};
    for (int i = 0; i < 6; ++i) v[i] = cif::as_number(row[i + 1], 0.0) / gemmi::u_to_b();
    t.aniso_b[row.str(0)] = v;
  }
  return t;
}

// A site's fractional position in the deck's cell, wrapped into [0, 1).
std::array<double, 3> deck_position(const gemmi::SmallStructure::Site& site,
                                    const DeckFrame& frame) {
  std::array<double, 3> x{site.fract.x, site.fract.y, site.fract.z};
  if (frame.to_table) x = apply_op(*frame.to_table, x);
  for (double& c : x) c = wrap01(c);
  return x;
}

// A site's u-ij in the deck's cell: from its U-ij, else its U_iso (0 when
// the file gives none).
std::array<double, 6> deck_uij(const gemmi::SmallStructure::Site& site, const DeckFrame& frame) {
  if (!site.aniso.nonzero())
    return uiso_to_uij(std::isnan(site.u_iso) ? 0.0 : site.u_iso, frame.cell);
  const std::array<double, 6> uij{site.aniso.u11, site.aniso.u22, site.aniso.u33,
                                  site.aniso.u12, site.aniso.u13, site.aniso.u23};
  return frame.to_table ? transform_uij(uij, frame.cif_cell, frame.cell, *frame.to_table) : uij;
}

// One site in the deck's frame, with its oxidation number (0: neutral);
// throws when it has no position or element.
DeckAtom deck_atom(const gemmi::SmallStructure::Site& site, int charge, const DeckFrame& frame) {
  if (std::isnan(site.fract.x) || std::isnan(site.fract.y) || std::isnan(site.fract.z))
    throw Error("atom " + site.label + " has no fractional coordinates");
  if (site.element == gemmi::El::X)
    throw Error("atom " + site.label + ": unknown element '" + site.type_symbol + "'");
  DeckAtom atom;
  atom.label = site.label;
  atom.element = site.element.name();
  atom.charge = charge;
  atom.file_xyz = {site.fract.x, site.fract.y, site.fract.z};
  atom.xyz = deck_position(site, frame);
  atom.cif_occ = std::isnan(site.occ) ? 1.0 : site.occ;
  atom.u = deck_uij(site, frame);
  return atom;
}

// The occupancy of the whole site from each image's share of it (the PDB's
// convention): occ x images / multiplicity. A site above full, an atom on a
// special position whose share is its general position's, is taken as full.
void site_occupancies(std::vector<DeckAtom>& atoms, int images, std::vector<std::string>& notes) {
  for (DeckAtom& a : atoms) {
    const double site = a.cif_occ * images / a.multiplicity;
    if (site > 1. + kOccupancyRounding) {
      char share[32];
      std::snprintf(share, sizeof share, "%.4g", a.cif_occ);
      notes.push_back("atom " + a.label + " (" + position_text(a.file_xyz) +
                      ") lies on a special position, " + std::to_string(images / a.multiplicity) +
                      " of its images on one site: its occupancy " + share +
                      " fills the site more than once, the site is taken as fully occupied");
    }
    a.cif_occ = std::min(site, 1.);
  }
}

// The atoms of deck line 9 before their types and occupancies per image:
// every site in the deck's frame, coinciding ones merged (where the file's
// kind asks for it), each with its multiplicity and the occupancy of its
// site, the charges settled.
std::vector<DeckAtom> deck_atoms(const Sites& sites, const DeckFrame& frame,
                                 std::vector<std::string>& notes) {
  std::vector<DeckAtom> atoms;
  const std::vector<gemmi::SmallStructure::Site>& all = sites.structure.sites;
  atoms.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    atoms.push_back(deck_atom(all[i], i < sites.charges.size() ? sites.charges[i] : 0, frame));
  if (sites.merge) merge_coinciding(atoms, frame.ops, frame.cell, notes);
  for (DeckAtom& a : atoms) a.multiplicity = site_multiplicity(frame.ops, frame.cell, a.xyz);
  if (sites.occupancy == Occupancy::kImage)
    site_occupancies(atoms, static_cast<int>(frame.ops.order()), notes);
  if (const std::string note = settle_charges(atoms); !note.empty()) notes.push_back(note);
  return atoms;
}

// An atom's chemical symbol in the table of the radiation; throws when that
// table has none.
std::string type_symbol(const DeckAtom& atom, bool neutron) {
  const std::string symbol =
      neutron ? neutron_symbol(atom.element) : xray_symbol(atom.element, atom.charge);
  if (symbol.empty())
    throw Error("atom " + atom.label + ": the " +
                (neutron ? "neutron table has no scattering length of "
                         : "X-ray table has no scattering factor of ") +
                atom.element);
  return symbol;
}

// A new atom type: deuterium's scattering length for neutrons, the
// dispersion corrections f', f'' at the first wavelength for X-rays other
// than a tube's (korva takes a tube's from its own table).
DeckType new_type(const std::string& symbol, const std::string& element, const Options& opt) {
  const bool neutron = opt.radiation == Radiation::kNeutron;
  DeckType t;
  t.symbol = symbol;
  if (neutron && element == "D") t.f1 = kDeuteriumB;
  if (!neutron && opt.radiation != Radiation::kTube) {
    double fpp = 0.;
    t.f1 = gemmi::cromer_liberman(gemmi::Element(element).atomic_number(),
                                  kHcEvAngstrom / first_wavelength(opt), &fpp);
    t.f2 = fpp;
  }
  return t;
}

// Deck line 8: the atom types in order of first appearance; each atom is
// given the number of its type.
std::vector<DeckType> atom_types(std::vector<DeckAtom>& atoms, const Options& opt) {
  const bool neutron = opt.radiation == Radiation::kNeutron;
  std::vector<DeckType> types;
  for (DeckAtom& atom : atoms) {
    const std::string symbol = type_symbol(atom, neutron);
    auto ty = std::find_if(types.begin(), types.end(),
                           [&](const DeckType& t) { return t.symbol == symbol; });
    if (ty == types.end()) {
      types.push_back(new_type(symbol, atom.element, opt));
      ty = types.end() - 1;
    }
    atom.type = static_cast<int>(ty - types.begin()) + 1;
  }
  return types;
}

// The occupancy of deck line 9: korva puts an atom at all `images` images,
// of which its multiplicity are distinct, so each carries multiplicity /
// images of the CIF's occupancy.
void occupancies_per_image(std::vector<DeckAtom>& atoms, int images) {
  for (DeckAtom& atom : atoms) atom.occ = atom.cif_occ * atom.multiplicity / images;
}

// "h k l", as the notes write a reflection.
std::string hkl_text(const std::array<int, 3>& h) {
  return std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]);
}

// The indices of deck line 10: those of the CIF's cell, carried onto the
// table's cell when the structure is (said in a note when they change);
// throws when they are not integral there.
std::array<int, 3> deck_reflection(const std::array<int, 3>& hkl, const std::optional<Op>& to_table,
                                   std::vector<std::string>& notes) {
  if (!to_table) return hkl;
  const auto rinv = inverse3(rot_of(*to_table));
  std::array<int, 3> h{};
  for (int j = 0; j < 3; ++j) {
    double v = 0.;
    for (int i = 0; i < 3; ++i) v += hkl[i] * rinv[i][j];
    if (std::fabs(v - std::round(v)) > kIntegralTolerance)
      throw Error("the reflection " + hkl_text(hkl) +
                  " has no integral indices in the table's setting of the cell");
    h[j] = static_cast<int>(std::lround(v));
  }
  if (h != hkl)
    notes.push_back("the reflection " + hkl_text(hkl) + " of the CIF's cell is " + hkl_text(h) +
                    " in the table's cell");
  return h;
}

// Deck line 5: the divergences, the crystal's and block's radii, the mosaic
// spread.
std::array<double, 5> beam_line(const Options& opt) {
  return {opt.divergence[0], opt.divergence[1], opt.radius, opt.block_radius, opt.mosaic};
}

// Deck line 6 from the options: the psi scan, steps, nnn, the listing
// threshold (korva-deck's choice comes later) and the diagram's maximum.
void scan_line(const Options& opt, Deck& d) {
  d.psi = opt.psi;
  d.steps = opt.steps;
  d.nnn = opt.nnn;
  d.threshold = opt.threshold.value_or(kDefaultThreshold);
  d.plotmax = opt.plotmax;
}

// The radiation as the default diagram's name ends: "cu", "neutron", ...
std::string radiation_tag(const Options& opt) {
  switch (opt.radiation) {
    case Radiation::kTube: {
      std::string tag = opt.tube;
      for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return tag;
    }
    case Radiation::kNeutron:
      return "neutron";
    case Radiation::kSynchrotron:
      return "synchrotron";
    case Radiation::kPair:
      return "pair";
  }
  return "";
}

// Deck line 2: the diagram's file, by default the file's name with the
// radiation and .ps ("si-cu.ps", "si-neutron.ps"), its stem shortened (said
// in a note) where the whole would not fit the line.
std::string ps_file(const Options& opt, const std::string& file_name,
                    std::vector<std::string>& notes) {
  if (!opt.psfile.empty()) return opt.psfile;
  const std::string ending = "-" + radiation_tag(opt) + ".ps";
  std::string name = stem(file_name);
  if (name.size() + ending.size() <= kDiagramNameLength) return name + ending;
  name.resize(kDiagramNameLength - ending.size());
  notes.push_back("the diagram's name is shortened to '" + name + ending +
                  "': korva reads 72 characters of deck line 2, and the profile file's name "
                  "after it, '.cal' for '.ps', must fit them too (--ps names another)");
  return name + ending;
}

// Deck line 1: the title given, else one made from the file, block, the
// symbol of the CIF's setting (where the deck writes its operators as
// explicit lines), reflection and radiation; cut to the length korva reads,
// the file and block shortened before the rest.
std::string title_line(const Options& opt, const std::string& file_name,
                       const std::string& block_name, const std::string& symbol,
                       const std::array<int, 3>& hkl) {
  if (!opt.title.empty()) return opt.title.substr(0, kTitleLength);
  std::string head = base_name(file_name) + (block_name.empty() ? "" : " data_" + block_name);
  const std::string body =
      (symbol.empty() ? "" : ", " + symbol) + ", " + hkl_text(hkl) + ", " + radiation_name(opt);
  const std::string made = " (made by korva-deck)";
  if (head.size() + body.size() + made.size() <= kTitleLength) return head + body + made;
  if (head.size() + body.size() > kTitleLength)
    head.resize(kTitleLength > body.size() ? kTitleLength - body.size() : 0);
  return (head + body).substr(0, kTitleLength);
}

}  // namespace

// The explicit lines are tested first because d.sgno is then kExplicitSymmetry, which is no table
// entry. Four lines with centric = 1 and eight with centric = 2 both give 8 images.
int deck_images(const Deck& d) {
  return d.lines ? static_cast<int>(d.lines->ops.size()) * 2 / d.lines->centric
                 : table_group_ops(d.sgno).order();
}

Sites small_molecule_sites(const cif::Block& block, const Options& opt) {
  Sites sites;
  sites.structure = read_structure(block);
  sites.block = block.name;
  const AtomTables tables = atom_tables(block);
  const bool charged = opt.radiation != Radiation::kNeutron && !opt.neutral;
  for (gemmi::SmallStructure::Site& site : sites.structure.sites) {
    // The B-ij of the aniso loop where the atom-site loop gives no U-ij.
    if (!site.aniso.nonzero())
      if (auto it = tables.aniso_b.find(site.label); it != tables.aniso_b.end())
        site.aniso = {it->second[0], it->second[1], it->second[2],
                      it->second[3], it->second[4], it->second[5]};
    int charge = 0;
    if (charged)
      if (auto it = tables.oxidation.find(site.type_symbol); it != tables.oxidation.end())
        charge = it->second;
    sites.charges.push_back(charge);
  }
  return sites;
}

Deck deck_from_sites(const Sites& sites, const Setting& setting, const Options& opt,
                     const std::string& file_name, std::vector<std::string> notes) {
  Deck d;
  d.notes = std::move(notes);
  const DeckFrame frame = deck_symmetry(setting, sites.structure.cell, opt, d);
  d.cell = cell_line(frame.cell);
  d.neutron = opt.radiation == Radiation::kNeutron;
  std::vector<DeckAtom> atoms = deck_atoms(sites, frame, d.notes);
  d.types = atom_types(atoms, opt);
  occupancies_per_image(atoms, static_cast<int>(frame.ops.order()));
  d.atoms = std::move(atoms);
  d.hkl = deck_reflection(opt.hkl, frame.to_table, d.notes);
  d.primary_psi = opt.primary_psi;
  d.radline = radiation_line(opt);
  d.beam = beam_line(opt);
  scan_line(opt, d);
  d.psfile = ps_file(opt, file_name, d.notes);
  d.title = title_line(opt, file_name, sites.block, d.lines ? setting.cif_name : "", d.hkl);
  return d;
}

Deck make_deck(const cif::Block& block, const Options& opt, const std::string& file_name) {
  const Sites sites = small_molecule_sites(block, opt);
  return deck_from_sites(sites, find_setting(block, sites.structure.cell, opt), opt, file_name, {});
}

// korva_state passes this same text to korva's reader, so the order of lines and numbers here must
// stay in step with read_deck.
std::string format_deck(const Deck& d) {
  std::ostringstream out;
  out << d.title << '\n' << d.psfile << '\n';
  for (int i = 0; i < 6; ++i) out << (i ? " " : "") << real(d.cell[i], 6);
  out << '\n' << d.radline << '\n';
  for (int i = 0; i < 5; ++i) out << (i ? " " : "") << real(d.beam[i], 6);
  out << '\n'
      << real(d.psi[0], 4) << ' ' << real(d.psi[1], 4) << ' ' << real(d.steps, 4) << ' ' << d.nnn
      << ' ' << real(d.threshold, 6) << ' ' << real(d.plotmax, 4) << '\n';
  out << d.sgno << ' ' << d.atoms.size() << ' ' << d.types.size() << '\n';
  if (d.lines) {
    // Line 7a: per operator and row, the translation and the row of the matrix.
    out << d.lines->centric << ' ' << d.lines->ops.size() << '\n';
    for (const Op& op : d.lines->ops) {
      for (int i = 0; i < 3; ++i) {
        // Each operator takes one text line of twelve numbers. Nine decimals keep thirds and
        // sixths apart from their neighbours (1/3 is written 0.333333333); the matrix elements are
        // printed with one, as -1., 0. or 1.
        out << (i ? " " : "") << real(static_cast<double>(op.tran[i]) / Op::DEN, 9);
        for (int k = 0; k < 3; ++k) out << ' ' << real(static_cast<double>(op.rot[i][k]) / Op::DEN, 1);
      }
      out << '\n';
    }
  }
  for (const DeckType& t : d.types) {
    // Fixed columns, unlike the free format elsewhere: the symbol in 1-4, f1 in 5-14, f2 in 15-24
    // and a literal 1 in column 25. For neutrons ten blanks stand in place of f2. The 1 directly
    // after the last %10.4f is text, not part of the number.
    char buf[64];
    if (d.neutron)
      std::snprintf(buf, sizeof buf, "%-4.4s%10.4f          1", t.symbol.c_str(), t.f1);
    else
      std::snprintf(buf, sizeof buf, "%-4.4s%10.4f%10.4f1", t.symbol.c_str(), t.f1, t.f2);
    out << buf << '\n';
  }
  for (const DeckAtom& a : d.atoms) {
    // Nine decimals, because the occupancy per image can be small: 1/192 is written 0.005208333.
    out << a.type << ' ' << real(a.occ, 9);
    for (double x : a.xyz) out << ' ' << real(x, 7);
    for (double u : a.u) out << ' ' << real(u, 7);
    out << '\n';
  }
  out << d.hkl[0] << ' ' << d.hkl[1] << ' ' << d.hkl[2] << " 0. 0. " << real(d.primary_psi[0], 4)
      << ' ' << real(d.primary_psi[1], 4) << '\n';
  return out.str();
}

}  // namespace korva::cifdeck
