// From a CIF data block to a korva deck: setting, asymmetric unit,
// occupancies per image, chemical symbols and u-ij.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gemmi/cif.hpp>
#include <gemmi/fprime.hpp>
#include <gemmi/smcif.hpp>
#include <map>
#include <optional>
#include <sstream>

#include "cifdeck/cifdeck.hpp"
#include "crystal/tables/neutron_lengths.hpp"
#include "crystal/tables/spacegroups.hpp"
#include "crystal/tables/xray_scattering.hpp"

namespace korva::cifdeck {

namespace cif = gemmi::cif;
using gemmi::GroupOps;
using gemmi::Op;

namespace {

// Two positions closer than this (angstrom) are one site.
constexpr double kSiteTolerance = 0.02;
// hc in eV angstrom, for the photon energy of the dispersion corrections.
constexpr double kHcEvAngstrom = 12398.4198;
// Coherent scattering length of deuterium, fm (Sears 1992).
constexpr double kDeuteriumB = 6.671;

const std::string* find_first(const cif::Block& block, std::initializer_list<const char*> tags) {
  for (const char* tag : tags)
    if (const std::string* v = block.find_value(tag))
      if (!cif::is_null(*v)) return v;
  return nullptr;
}

std::string trim(std::string s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string table_symbol(int sgno) {
  std::string s = tables::space_group(sgno).symbol;
  return trim(s);
}

bool has_origin_choices(const gemmi::SpaceGroup& sg) { return sg.ext == '1' || sg.ext == '2'; }

// ICSD writes the origin choice and the rhombohedral axes after a blank
// ("F d -3 m Z", "R -3 m H"); gemmi wants them after a colon.
std::string normalise_hm(std::string hm) {
  hm = trim(hm);
  if (hm.size() > 2 && hm[hm.size() - 2] == ' ' && hm.find(':') == std::string::npos) {
    const char last = hm.back();
    const std::string head = trim(hm.substr(0, hm.size() - 2));
    if (last == 'S' || last == 's') return head + ":1";
    if (last == 'Z' || last == 'z') return head + ":2";
    if (last == 'H' || last == 'R') return head + ":" + last;
  }
  return hm;
}

std::string ambiguous_origin(const std::string& what, int number) {
  return what + " does not say which origin choice it uses; the table's setting of group " +
         std::to_string(number) + " is origin choice 2 ('" + table_symbol(number) +
         "'): give --origin 1 or --origin 2";
}

const gemmi::SpaceGroup* find_by_number(int number, double alpha, double gamma, int origin) {
  const gemmi::SpaceGroup* reference = nullptr;
  std::vector<const gemmi::SpaceGroup*> all;
  for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main)
    if (sg.number == number) {
      all.push_back(&sg);
      if (sg.is_reference_setting()) reference = &sg;
    }
  if (all.empty()) return nullptr;
  for (const gemmi::SpaceGroup* sg : all) {
    if (has_origin_choices(*sg)) {
      if (origin == 0)
        throw Error(ambiguous_origin("space-group number " + std::to_string(number), number));
      for (const gemmi::SpaceGroup* o : all)
        if (o->ext == '0' + origin) return o;
    }
    if (sg->ext == 'H' || sg->ext == 'R') {
      const char want = gamma < 1.125 * alpha ? 'R' : 'H';
      for (const gemmi::SpaceGroup* o : all)
        if (o->ext == want) return o;
    }
  }
  return reference ? reference : all.front();
}

double det3(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

std::array<std::array<double, 3>, 3> rot_of(const Op& op) {
  std::array<std::array<double, 3>, 3> r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = static_cast<double>(op.rot[i][j]) / Op::DEN;
  return r;
}

std::array<std::array<double, 3>, 3> inverse3(const std::array<std::array<double, 3>, 3>& m) {
  const double d = det3(m);
  std::array<std::array<double, 3>, 3> r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / d;
    }
  return r;
}

double wrap01(double x) {
  double w = x - std::floor(x);
  if (w >= 1.0 - 1e-9) w = 0.0;
  if (std::fabs(w) < 1e-12) w = 0.0;
  return w;
}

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
  d.x -= std::round(d.x);
  d.y -= std::round(d.y);
  d.z -= std::round(d.z);
  return cell.orthogonalize_difference(d).length();
}

std::vector<std::array<double, 3>> images_of(const GroupOps& ops, const std::array<double, 3>& x) {
  std::vector<std::array<double, 3>> out;
  for (Op op : ops) out.push_back(apply_op(op, x));
  return out;
}

bool xray_has(const std::string& sym) {
  return std::any_of(symtab.begin(), symtab.end(),
                     [&](const XrayEntry& e) { return trim(std::string(e.symbol)) == sym; });
}

// A number in the free format of the deck: fixed notation with at most
// `decimals` decimals, trailing zeros dropped, the decimal point kept.
std::string real(double v, int decimals) {
  if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
  }
  return s;
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem(const std::string& path) {
  std::string b = base_name(path);
  const size_t dot = b.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

std::string radiation_name(const Options& opt) {
  switch (opt.radiation) {
    case Radiation::kCu:
      return "Cu K-alpha";
    case Radiation::kMo:
      return "Mo K-alpha";
    case Radiation::kAg:
      return "Ag K-alpha";
    case Radiation::kNeutron:
      return "neutrons " + real(opt.wavelength, 5) + " A";
    case Radiation::kSynchrotron:
      return "synchrotron " + real(opt.wavelength, 5) + " A";
    case Radiation::kPair:
      return real(opt.lines[0], 5) + "/" + real(opt.lines[3], 5) + " A";
  }
  return "";
}

std::string radiation_line(const Options& opt) {
  switch (opt.radiation) {
    case Radiation::kCu:
      return "Cu K-alpha";
    case Radiation::kMo:
      return "Mo K-alpha";
    case Radiation::kAg:
      return "Ag K-alpha";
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
  if (opt.radiation == Radiation::kPair) return std::min(opt.lines[0], opt.lines[3]);
  return opt.wavelength;
}

}  // namespace

GroupOps table_group_ops(int sgno) {
  const tables::SpaceGroupEntry& e = tables::space_group(sgno);
  GroupOps g;
  for (int n = 0; n < e.nops; ++n) {
    Op op;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        op.rot[i][j] = static_cast<int>(std::lround(e.ops[n].r[i][j])) * Op::DEN;
      op.tran[i] = static_cast<int>(std::lround(e.ops[n].t[i] * Op::DEN));
    }
    g.sym_ops.push_back(op.wrap());
  }
  if (e.kind == 2)
    for (int n = 0; n < e.nops; ++n) {
      const Op& op = g.sym_ops[n];
      Op inv{op.negated_rot(), {-op.tran[0], -op.tran[1], -op.tran[2]}};
      g.sym_ops.push_back(inv.wrap());
    }
  const char letter = e.symbol[0];
  g.cen_ops = gemmi::centring_vectors(letter == 'R' ? 'P' : letter);
  return g;
}

Setting find_setting(const cif::Block& block, const gemmi::UnitCell& cell, int origin) {
  const double alpha = cell.alpha, gamma = cell.gamma;
  int number = 0;
  if (const std::string* v = find_first(
          block,
          {"_space_group_IT_number", "_symmetry_Int_Tables_number", "_space_group.IT_number"})) {
    const double d = cif::as_number(*v);
    if (!(d >= 1 && d <= 230 && d == std::floor(d)))
      throw Error("unknown space group: number '" + cif::as_string(*v) + "'");
    number = static_cast<int>(d);
  }

  const gemmi::SpaceGroup* sg = nullptr;
  GroupOps ops;
  bool have_ops = false;
  cif::Block& b = const_cast<cif::Block&>(block);
  cif::Column symops;
  for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz",
                          "_space_group_symop.operation_xyz"}) {
    symops = b.find_values(tag);
    if (symops) break;
  }
  const std::string* hall = find_first(
      block,
      {"_space_group_name_Hall", "_symmetry_space_group_name_Hall", "_space_group.name_Hall"});
  const std::string* hm = find_first(
      block,
      {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M", "_space_group.name_H-M_alt"});
  if (symops) {
    std::vector<Op> list;
    for (const std::string& item : symops) {
      const std::string text = cif::as_string(item);
      try {
        list.push_back(gemmi::parse_triplet(text).wrap());
      } catch (const std::exception&) {
        throw Error("cannot read the symmetry operator '" + text + "'");
      }
    }
    ops = gemmi::split_centering_vectors(list);
    sg = gemmi::find_spacegroup_by_ops(ops);
    if (!sg)
      throw Error("unknown space group: the CIF's " + std::to_string(list.size()) +
                  " symmetry operators are no setting that gemmi knows");
    have_ops = true;
  } else if (hall) {
    const std::string text = cif::as_string(*hall);
    try {
      ops = gemmi::symops_from_hall(text.c_str());
    } catch (const std::exception&) {
      throw Error("unknown space group: Hall symbol '" + text + "'");
    }
    sg = gemmi::find_spacegroup_by_ops(ops);
    if (!sg) throw Error("unknown space group: Hall symbol '" + text + "'");
    have_ops = true;
  } else if (hm) {
    const std::string text = cif::as_string(*hm);
    const std::string name = normalise_hm(text);
    sg = gemmi::find_spacegroup_by_name(name, alpha, gamma);
    if (!sg) throw Error("unknown space group '" + text + "'");
    if (has_origin_choices(*sg) && name.find(':') == std::string::npos) {
      if (origin == 0) throw Error(ambiguous_origin("the symbol '" + text + "'", sg->number));
      sg = gemmi::find_spacegroup_by_name(name + ":" + std::to_string(origin), alpha, gamma);
    }
  } else if (number != 0) {
    sg = find_by_number(number, alpha, gamma, origin);
  }
  if (!sg)
    throw Error(
        "unknown space group: the CIF gives no symmetry operators, Hall or H-M symbol or "
        "space-group number");
  if (number != 0 && sg->number != number)
    throw Error("space-group number " + std::to_string(number) +
                " does not agree with the setting " + sg->xhm() + " (group " +
                std::to_string(sg->number) + ")");
  if (!have_ops) ops = sg->operations();

  Setting s;
  s.number = sg->number;
  s.cif_name = sg->xhm();
  s.cif_ops = ops;
  s.table_name = table_symbol(s.number);
  const GroupOps tab = table_group_ops(s.number);
  if (ops.is_same_as(tab)) return s;

  // Of the transformations that carry the CIF's operators onto the table's,
  // the one giving the shortest cell edges is taken (a monoclinic cell can
  // be sheared along the glide without changing its operators).
  if (const gemmi::SpaceGroup* tsg = gemmi::find_spacegroup_by_ops(tab)) {
    const Op bt = tsg->basisop(), bc = sg->basisop();
    const Op cands[] = {bt.inverse().combine(bc), bt.combine(bc.inverse()),
                        bc.inverse().combine(bt), bc.combine(bt.inverse()),
                        bt.combine(bc),           bt.inverse().combine(bc.inverse()),
                        bc.combine(bt),           bc.inverse().combine(bt.inverse())};
    double best = 0.;
    for (Op t : cands) {
      if (t.det_rot() <= 0) continue;
      t.wrap();
      GroupOps g = ops;
      g.change_basis_forward(t);
      if (!g.is_same_as(tab)) continue;
      const gemmi::UnitCell moved = gemmi::UnitCell(cell).changed_basis_forward(t, false);
      const double edges = moved.a + moved.b + moved.c;
      if (!s.transformed || edges < best - 1e-6) {
        s.to_table = t;
        s.transformed = true;
        best = edges;
      }
    }
    if (s.transformed) return s;
  }
  throw Error("the setting " + s.cif_name + " of space group " + std::to_string(s.number) +
              " cannot be transformed onto the table's setting '" + s.table_name +
              "'; give the structure in that setting");
}

std::array<double, 6> uiso_to_uij(double u, const gemmi::UnitCell& cell) {
  return {u, u, u, u * cell.cos_gammar, u * cell.cos_betar, u * cell.cos_alphar};
}

std::array<double, 6> transform_uij(const std::array<double, 6>& u, const gemmi::UnitCell& from,
                                    const gemmi::UnitCell& to, const Op& op) {
  const double rf[3] = {from.ar, from.br, from.cr};
  const double rt[3] = {to.ar, to.br, to.cr};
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

std::string xray_symbol(const std::string& element, int charge) {
  std::string sym = element == "Si" ? "Siv" : element == "D" ? "H" : element;
  if (charge != 0) sym = element + std::to_string(std::abs(charge)) + (charge > 0 ? "+" : "-");
  return xray_has(sym) ? sym : "";
}

std::string neutron_symbol(const std::string& element) {
  const std::string sym = element == "Si" ? "Siv" : element == "D" ? "H" : element;
  for (const NeutronEntry& e : neutron_table)
    if (trim(std::string(e.symbol)) == sym) return sym;
  return "";
}

Deck make_deck(const cif::Block& block, const Options& opt, const std::string& file_name) {
  Deck d;
  cif::Block& b = const_cast<cif::Block&>(block);
  for (const char* tag : {"_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
                          "_cell_angle_beta", "_cell_angle_gamma"}) {
    const std::string* v = block.find_value(tag);
    if (!v || cif::is_null(*v) || std::isnan(cif::as_number(*v)))
      throw Error(std::string("no cell in the CIF: ") + tag + " is missing");
  }
  const gemmi::SmallStructure st = gemmi::make_small_structure_from_block(block);
  if (st.sites.empty()) throw Error("no atom sites (_atom_site_fract_x ...) in the CIF");

  const Setting set = find_setting(block, st.cell, opt.origin);
  const gemmi::UnitCell cell =
      set.transformed
          ? const_cast<gemmi::UnitCell&>(st.cell).changed_basis_forward(set.to_table, false)
          : st.cell;
  if (set.transformed)
    d.notes.push_back("the CIF's setting " + set.cif_name +
                      " is transformed to the table's setting '" + set.table_name + "' by " +
                      set.to_table.triplet());
  const GroupOps tab = table_group_ops(set.number);
  const int images = tab.order();
  d.sgno = set.number;
  d.cell = {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma};

  // Oxidation numbers by atom-type symbol.
  std::map<std::string, int> oxidation;
  for (auto row : b.find("_atom_type_", {"symbol", "oxidation_number"}))
    if (!cif::is_null(row[1]))
      oxidation[row.str(0)] = static_cast<int>(std::lround(cif::as_number(row[1])));
  // Anisotropic B-ij, when the CIF gives them instead of U-ij.
  std::map<std::string, std::array<double, 6>> aniso_b;
  for (auto row :
       b.find("_atom_site_aniso_", {"label", "B_11", "B_22", "B_33", "B_12", "B_13", "B_23"})) {
    std::array<double, 6> v{};
    for (int i = 0; i < 6; ++i) v[i] = cif::as_number(row[i + 1], 0.0) / gemmi::u_to_b();
    aniso_b[row.str(0)] = v;
  }

  const bool neutron = opt.radiation == Radiation::kNeutron;
  d.neutron = neutron;
  const bool tube = opt.radiation == Radiation::kCu || opt.radiation == Radiation::kMo ||
                    opt.radiation == Radiation::kAg;
  for (const gemmi::SmallStructure::Site& site : st.sites) {
    if (std::isnan(site.fract.x) || std::isnan(site.fract.y) || std::isnan(site.fract.z))
      throw Error("atom " + site.label + " has no fractional coordinates");
    if (site.element == gemmi::El::X)
      throw Error("atom " + site.label + ": unknown element '" + site.type_symbol + "'");
    const std::string element = site.element.name();
    std::string symbol;
    if (neutron) {
      symbol = neutron_symbol(element);
      if (symbol.empty())
        throw Error("atom " + site.label + ": the neutron table has no scattering length of " +
                    element);
    } else {
      int charge = 0;
      if (!opt.neutral) {
        auto it = oxidation.find(site.type_symbol);
        if (it != oxidation.end()) charge = it->second;
      }
      symbol = xray_symbol(element, charge);
      if (symbol.empty() && charge != 0) {
        symbol = xray_symbol(element, 0);
        if (!symbol.empty())
          d.notes.push_back("atom " + site.label + ": the X-ray table has no ion " + element +
                            std::to_string(std::abs(charge)) + (charge > 0 ? "+" : "-") +
                            ", the neutral atom " + symbol + " is used");
      }
      if (symbol.empty())
        throw Error("atom " + site.label + ": the X-ray table has no scattering factor of " +
                    element);
    }

    DeckAtom atom;
    atom.label = site.label;
    std::array<double, 3> x{site.fract.x, site.fract.y, site.fract.z};
    if (set.transformed) x = apply_op(set.to_table, x);
    for (double& c : x) c = wrap01(c);
    atom.xyz = x;
    atom.cif_occ = std::isnan(site.occ) ? 1.0 : site.occ;

    std::optional<std::array<double, 6>> uij;
    if (site.aniso.nonzero())
      uij = std::array<double, 6>{site.aniso.u11, site.aniso.u22, site.aniso.u33,
                                  site.aniso.u12, site.aniso.u13, site.aniso.u23};
    else if (auto it = aniso_b.find(site.label); it != aniso_b.end())
      uij = it->second;
    if (uij) {
      atom.u = set.transformed ? transform_uij(*uij, st.cell, cell, set.to_table) : *uij;
    } else {
      atom.u = uiso_to_uij(std::isnan(site.u_iso) ? 0.0 : site.u_iso, cell);
    }

    // Type number, in order of first appearance.
    auto ty = std::find_if(d.types.begin(), d.types.end(),
                           [&](const DeckType& t) { return t.symbol == symbol; });
    if (ty == d.types.end()) {
      DeckType t;
      t.symbol = symbol;
      if (neutron && element == "D") t.f1 = kDeuteriumB;
      if (!neutron && !tube) {
        double fpp = 0.;
        const double fp = gemmi::cromer_liberman(site.element.atomic_number(),
                                                 kHcEvAngstrom / first_wavelength(opt), &fpp);
        t.f1 = fp;
        t.f2 = fpp;
      }
      d.types.push_back(t);
      ty = d.types.end() - 1;
    }
    atom.type = static_cast<int>(ty - d.types.begin()) + 1;

    // An atom equivalent to an earlier one of the same kind is not listed again.
    bool duplicate = false;
    for (const DeckAtom& prev : d.atoms) {
      if (prev.type != atom.type || std::fabs(prev.cif_occ - atom.cif_occ) > 1e-6) continue;
      for (const auto& p : images_of(tab, prev.xyz))
        if (cell_distance(cell, p, atom.xyz) < kSiteTolerance) duplicate = true;
      if (duplicate) {
        d.notes.push_back("atom " + atom.label + " is a symmetry image of atom " + prev.label +
                          " and is left out");
        break;
      }
    }
    if (duplicate) continue;
    atom.multiplicity = site_multiplicity(tab, cell, atom.xyz);
    atom.occ = atom.cif_occ * atom.multiplicity / images;
    d.atoms.push_back(atom);
  }
  // A type whose atoms were all left out cannot happen: the first atom of a
  // type is never a duplicate.

  // The primary reflection in the table's setting.
  d.hkl = opt.hkl;
  if (set.transformed) {
    const auto rinv = inverse3(rot_of(set.to_table));
    std::array<int, 3> h{};
    for (int j = 0; j < 3; ++j) {
      double v = 0.;
      for (int i = 0; i < 3; ++i) v += opt.hkl[i] * rinv[i][j];
      if (std::fabs(v - std::round(v)) > 1e-6)
        throw Error("the reflection " + std::to_string(opt.hkl[0]) + " " +
                    std::to_string(opt.hkl[1]) + " " + std::to_string(opt.hkl[2]) +
                    " has no integral indices in the table's setting of the cell");
      h[j] = static_cast<int>(std::lround(v));
    }
    if (h != opt.hkl)
      d.notes.push_back("the reflection " + std::to_string(opt.hkl[0]) + " " +
                        std::to_string(opt.hkl[1]) + " " + std::to_string(opt.hkl[2]) +
                        " of the CIF's cell is " + std::to_string(h[0]) + " " +
                        std::to_string(h[1]) + " " + std::to_string(h[2]) + " in the table's cell");
    d.hkl = h;
  }

  d.radline = radiation_line(opt);
  d.beam = {opt.divergence[0], opt.divergence[1], opt.radius, opt.block_radius, opt.mosaic};
  d.psi = opt.psi;
  d.steps = opt.steps;
  d.nnn = opt.nnn;
  d.threshold = opt.threshold;
  d.plotmax = opt.plotmax;
  d.primary_psi = opt.primary_psi;
  d.psfile = opt.psfile.empty() ? stem(file_name) + ".ps" : opt.psfile;
  if (!opt.title.empty()) {
    d.title = opt.title;
  } else {
    std::ostringstream t;
    t << base_name(file_name) << " data_" << block.name << ", " << d.hkl[0] << ' ' << d.hkl[1]
      << ' ' << d.hkl[2] << ", " << radiation_name(opt) << " (made by korva-deck)";
    d.title = t.str();
  }
  if (d.title.size() > 80) d.title.resize(80);
  return d;
}

Deck make_deck_from_file(const Options& opt) {
  cif::Document doc;
  try {
    doc = cif::read_file(opt.cif_path);
  } catch (const std::exception& e) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    throw Error("cannot read the CIF file '" + opt.cif_path + "': " + what);
  }
  const cif::Block* chosen = nullptr;
  for (const cif::Block& block : doc.blocks) {
    if (!opt.block.empty()) {
      if (block.name == opt.block) chosen = &block;
    } else if (block.find_value("_atom_site_fract_x") ||
               const_cast<cif::Block&>(block).find_values("_atom_site_fract_x")) {
      chosen = &block;
    }
    if (chosen) break;
  }
  if (!chosen)
    throw Error(opt.block.empty() ? "no data block with atom sites in '" + opt.cif_path + "'"
                                  : "no data block '" + opt.block + "' in '" + opt.cif_path + "'");
  return make_deck(*chosen, opt, opt.cif_path);
}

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
  for (const DeckType& t : d.types) {
    char buf[64];
    if (d.neutron)
      std::snprintf(buf, sizeof buf, "%-4.4s%10.4f          1", t.symbol.c_str(), t.f1);
    else
      std::snprintf(buf, sizeof buf, "%-4.4s%10.4f%10.4f1", t.symbol.c_str(), t.f1, t.f2);
    out << buf << '\n';
  }
  for (const DeckAtom& a : d.atoms) {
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
