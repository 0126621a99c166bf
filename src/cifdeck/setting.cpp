// The space-group setting of a CIF: where it comes from (the operator loop,
// the Hall or H-M symbol, the number, or --spacegroup; a PDB file's CRYST1
// symbol), how it maps onto the setting of korva's table, and its operators
// as explicit symmetry lines of the deck.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>
#include <optional>
#include <stdexcept>

#include "cifdeck/cifdeck.hpp"
#include "crystal/tables/spacegroups.hpp"

namespace korva::cifdeck {

namespace cif = gemmi::cif;
using gemmi::GroupOps;
using gemmi::Op;

namespace {

// The origin choice taken for a symbol that does not name one: that of the
// table (the inversion centre at the origin).
constexpr int kDefaultOrigin = 2;
// A cell whose gamma is below this multiple of its alpha has rhombohedral
// axes (gamma:alpha is 1 on them, 120:90 on hexagonal axes), as gemmi
// decides for a bare R symbol.
constexpr double kRhombohedralGammaRatio = 1.125;

// The value of the first of the tags that the block gives (null: none).
const std::string* find_first(const cif::Block& block, std::initializer_list<const char*> tags) {
  for (const char* tag : tags)
    if (const std::string* v = block.find_value(tag))
      if (!cif::is_null(*v)) return v;
  return nullptr;
}

// The text without leading and trailing blanks and tabs.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The image of op under the inversion through the origin: -R, -t.
Op inverse_through_origin(const Op& op) {
  return Op{op.negated_rot(), {-op.tran[0], -op.tran[1], -op.tran[2]}}.wrap();
}

// The H-M symbol of the table's entry of group sgno.
std::string table_symbol(int sgno) { return trim(std::string(tables::space_group(sgno).symbol)); }

// Whether gemmi's entry is one of a group with two origin choices.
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

// A setting found from one source of the CIF, or why that source fails.
struct Found {
  const gemmi::SpaceGroup* sg = nullptr;
  GroupOps ops;      // set when the source gives operators
  bool has_ops = false;
  std::string note;  // the origin choice a bare symbol was taken in
  std::string failure;
};

// Origin choice `origin` (0: the default, said in the note) of a group with
// two; `what` names the symbol or number that leaves the choice open.
const gemmi::SpaceGroup* with_origin(const gemmi::SpaceGroup& sg, const std::string& what,
                                     int origin, std::string& note) {
  const int choice = origin != 0 ? origin : kDefaultOrigin;
  note = what + " does not name its origin choice: origin choice " + std::to_string(choice) +
         (origin != 0 ? " is taken (--origin)"
                      : " is assumed (--origin " + std::to_string(3 - choice) + " for the other)");
  for (const gemmi::SpaceGroup& o : gemmi::spacegroup_tables::main)
    if (o.number == sg.number && o.ext == '0' + choice) return &o;
  return &sg;
}

// The terms of a symmetry operator of a crystal are coefficients and
// translations of a digit or two ("-x+y+1/3"). gemmi's parser sums the
// numbers of a text as int without a check, so a text with a longer number,
// or longer than any operator, is refused before it is parsed.
constexpr std::size_t kOperatorDigits = 3;   // digits of one number
constexpr std::size_t kOperatorLength = 64;  // characters, blanks aside

bool operator_text(const std::string& text) {
  std::size_t digits = 0, length = 0;
  for (const char c : text) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (c != ' ' && c != '\t') ++length;
    if (digits > kOperatorDigits || length > kOperatorLength) return false;
  }
  return true;
}

// The setting of the CIF's symmetry-operator loop.
Found from_loop(const cif::Column& symops) {
  Found f;
  std::vector<Op> list;
  for (const std::string& item : symops) {
    const std::string text = cif::as_string(item);
    try {
      if (!operator_text(text)) throw std::invalid_argument(text);
      list.push_back(gemmi::parse_triplet(text).wrap());
    } catch (const std::exception&) {
      f.failure = "cannot read the symmetry operator '" + text + "'";
      return f;
    }
  }
  f.ops = gemmi::split_centering_vectors(list);
  f.sg = gemmi::find_spacegroup_by_ops(f.ops);
  if (!f.sg)
    f.failure = "unknown space group: the CIF's " + std::to_string(list.size()) +
                " symmetry operators are no setting that gemmi knows";
  f.has_ops = true;
  return f;
}

// Whether gemmi can be given the Hall symbol: in Hall's notation a numeric
// subscript (a screw translation) goes along a principal axis, and gemmi's
// parser indexes the translation by that axis without a check, so a matrix
// symbol with a subscript on a diagonal axis (' " *) and no principal axis
// (x y z) is refused before it is parsed; so is a number longer than an
// operator's (the change of basis may be written as an operator).
bool hall_text(const std::string& text) {
  std::size_t digits = 0;
  for (const char c : text) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > kOperatorDigits) return false;
  }
  const std::size_t lattice = text.find_first_not_of(" \t_-");
  const std::size_t end = std::min(text.find('('), text.size());
  if (lattice == std::string::npos || lattice >= end) return true;
  std::size_t at = lattice + 1;
  while (at < end) {
    const std::size_t start = text.find_first_not_of(" \t_", at);
    if (start == std::string::npos || start >= end) break;
    const std::size_t stop = std::min(text.find_first_of(" \t_", start), end);
    const std::string word = text.substr(start, stop - start);
    const std::size_t order = word.find_first_not_of('-');
    const std::string rest = order == std::string::npos ? "" : word.substr(order + 1);
    if (rest.find_first_of("12345") != std::string::npos &&
        rest.find_first_of("'\"*") != std::string::npos &&
        rest.find_first_of("xyz") == std::string::npos) {
      return false;
    }
    at = stop;
  }
  return true;
}

// The setting of a Hall symbol.
Found from_hall(const std::string& text) {
  Found f;
  try {
    if (!hall_text(text)) throw std::invalid_argument(text);
    f.ops = gemmi::symops_from_hall(text.c_str());
    f.sg = gemmi::find_spacegroup_by_ops(f.ops);
  } catch (const std::exception&) {
  }
  if (!f.sg) f.failure = "unknown space group: Hall symbol '" + text + "'";
  f.has_ops = true;
  return f;
}

// The setting of an H-M symbol, in origin choice `origin` when it names none.
Found from_hm(const std::string& text, const gemmi::UnitCell& cell, int origin) {
  Found f;
  const std::string name = normalise_hm(text);
  f.sg = gemmi::find_spacegroup_by_name(name, cell.alpha, cell.gamma);
  if (!f.sg)
    f.failure = "unknown space group '" + text + "'";
  else if (has_origin_choices(*f.sg) && name.find(':') == std::string::npos)
    f.sg = with_origin(*f.sg, "the symbol '" + text + "'", origin, f.note);
  return f;
}

// The setting of a space-group number: in origin choice `origin` for a
// group with two, on the axes the cell has for an R group.
Found from_number(int number, const gemmi::UnitCell& cell, int origin) {
  Found f;
  const gemmi::SpaceGroup* reference = nullptr;
  for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main)
    if (sg.number == number && !reference) reference = &sg;
  if (!reference) {
    f.failure = "unknown space group: number " + std::to_string(number);
    return f;
  }
  f.sg = reference;
  if (has_origin_choices(*reference)) {
    f.sg = with_origin(*reference, "the space-group number " + std::to_string(number), origin,
                       f.note);
  } else if (reference->ext == 'H' || reference->ext == 'R') {
    // Rhombohedral axes when the cell's angles say so.
    const char want = cell.gamma < kRhombohedralGammaRatio * cell.alpha ? 'R' : 'H';
    for (const gemmi::SpaceGroup& o : gemmi::spacegroup_tables::main)
      if (o.number == number && o.ext == want) f.sg = &o;
  }
  return f;
}

// The setting --spacegroup names by its number or H-M symbol; throws when
// it names none.
Found from_command_line(const std::string& text, const gemmi::UnitCell& cell, int origin) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  const Found f = *end == '\0' && n >= 1 && n <= tables::kSpaceGroupCount
                      ? from_number(static_cast<int>(n), cell, origin)
                      : from_hm(text, cell, origin);
  if (!f.sg) throw Error("--spacegroup: " + f.failure);
  return f;
}

// The CIF's space-group number, 0 when it gives none; throws when it is no
// group's number.
int cif_number(const cif::Block& block) {
  const std::string* v =
      find_first(block, {"_space_group_IT_number", "_symmetry_Int_Tables_number",
                         "_space_group.IT_number", "_symmetry.Int_Tables_number"});
  if (!v) return 0;
  const double d = cif::as_number(*v);
  if (!(d >= 1 && d <= tables::kSpaceGroupCount && d == std::floor(d)))
    throw Error("unknown space group: number '" + cif::as_string(*v) + "'");
  return static_cast<int>(d);
}

// The CIF's loop of symmetry operators (empty when it has none).
cif::Column symop_loop(const cif::Block& block) {
  cif::Block& b = const_cast<cif::Block&>(block);
  cif::Column symops;
  for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz",
                          "_space_group_symop.operation_xyz", "_symmetry_equiv.pos_as_xyz"}) {
    symops = b.find_values(tag);
    if (symops) break;
  }
  return symops;
}

// One of the CIF's sources of its setting.
struct Source {
  std::string what;  // for the note of a fallback
  Found found;
  bool names_group;  // a symbol or number, not the operators
};

// The sources the CIF gives, in the order of preference: the operator loop,
// the Hall symbol, the H-M symbol, the number (0: none).
std::vector<Source> cif_sources(const cif::Block& block, const gemmi::UnitCell& cell, int origin,
                                int number) {
  const cif::Column symops = symop_loop(block);
  const std::string* hall =
      find_first(block, {"_space_group_name_Hall", "_symmetry_space_group_name_Hall",
                         "_space_group.name_Hall", "_symmetry.space_group_name_Hall"});
  const std::string* hm =
      find_first(block, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M",
                         "_space_group.name_H-M_alt", "_symmetry.space_group_name_H-M"});
  std::vector<Source> sources;
  if (symops) sources.push_back({"the symmetry operators", from_loop(symops), false});
  if (hall)
    sources.push_back({"the Hall symbol '" + cif::as_string(*hall) + "'",
                       from_hall(cif::as_string(*hall)), true});
  if (hm)
    sources.push_back({"the H-M symbol '" + cif::as_string(*hm) + "'",
                       from_hm(cif::as_string(*hm), cell, origin), true});
  if (number != 0)
    sources.push_back({"the space-group number " + std::to_string(number),
                       from_number(number, cell, origin), true});
  return sources;
}

// The group the CIF names: that of its first usable symbol, else of its
// number; 0 when none names one.
int named_group(const std::vector<Source>& sources) {
  for (const Source& src : sources)
    if (src.names_group && src.found.sg) return src.found.sg->number;
  return 0;
}

// Why a source is not taken: it gives no setting, or one of another group
// than the named one.
std::string refusal(const Found& found, int named) {
  return found.sg ? "the CIF's symmetry operators are those of " + found.sg->xhm() + " (group " +
                        std::to_string(found.sg->number) + "), not of group " +
                        std::to_string(named) + " as its symbol or number says"
                  : found.failure;
}

// The first source that gives a setting of the named group (of any group
// when none is named); why the first source before it was not taken is said
// in a note, or is the error when no source gives a setting.
Found first_agreeing(const std::vector<Source>& sources, int named,
                     std::vector<std::string>& notes) {
  std::string first_failure;
  for (const Source& src : sources) {
    const Found& found = src.found;
    if (found.sg && (named == 0 || found.sg->number == named)) {
      if (!first_failure.empty())
        notes.push_back(first_failure + "; the setting is taken from " + src.what);
      return found;
    }
    if (first_failure.empty()) first_failure = refusal(found, named);
  }
  throw Error(!first_failure.empty()
                  ? first_failure
                  : "unknown space group: the CIF gives no symmetry operators, Hall or H-M "
                    "symbol or space-group number");
}

// The setting of the CIF's own symmetry: of its sources, the first that
// gives a setting of the group the CIF names (the operators of another
// group, the centring translations left out, are passed over); throws when
// none does or the setting's group is not the CIF's number.
Found from_cif(const cif::Block& block, const gemmi::UnitCell& cell, int origin,
               std::vector<std::string>& notes) {
  const int number = cif_number(block);
  const std::vector<Source> sources = cif_sources(block, cell, origin, number);
  const Found f = first_agreeing(sources, named_group(sources), notes);
  if (number != 0 && f.sg->number != number)
    throw Error("space-group number " + std::to_string(number) +
                " does not agree with the setting " + f.sg->xhm() + " (group " +
                std::to_string(f.sg->number) + ")");
  return f;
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
    for (int n = 0; n < e.nops; ++n) g.sym_ops.push_back(inverse_through_origin(g.sym_ops[n]));
  const char letter = e.symbol[0];
  g.cen_ops = gemmi::centring_vectors(letter == 'R' ? 'P' : letter);
  return g;
}

namespace {

// The setting found, with its notes.
Setting setting_of(const Found& f, std::vector<std::string> notes) {
  if (!f.note.empty()) notes.push_back(f.note);
  Setting s;
  s.number = f.sg->number;
  s.cif_name = f.sg->xhm();
  s.cif_ops = f.has_ops ? f.ops : f.sg->operations();
  s.table_name = table_symbol(s.number);
  s.notes = std::move(notes);
  return s;
}

}  // namespace

Setting find_setting(const cif::Block& block, const gemmi::UnitCell& cell, const Options& opt) {
  std::vector<std::string> notes;
  // The command line replaces whatever the CIF says of its symmetry.
  const Found f = !opt.spacegroup.empty() ? from_command_line(opt.spacegroup, cell, opt.origin)
                                          : from_cif(block, cell, opt.origin, notes);
  return setting_of(f, std::move(notes));
}

Setting find_setting(const std::string& hm, const gemmi::UnitCell& cell, const Options& opt) {
  if (!opt.spacegroup.empty())
    return setting_of(from_command_line(opt.spacegroup, cell, opt.origin), {});
  if (trim(hm).empty())
    throw Error("no space group: the file's CRYST1 record names none (--spacegroup gives one)");
  const Found f = from_hm(hm, cell, opt.origin);
  if (!f.sg) throw Error(f.failure + " (--spacegroup gives the group)");
  return setting_of(f, {});
}

std::optional<Op> table_transformation(const Setting& s, const gemmi::UnitCell& cell) {
  const GroupOps tab = table_group_ops(s.number);
  const gemmi::SpaceGroup* tsg = gemmi::find_spacegroup_by_ops(tab);
  const gemmi::SpaceGroup* csg = gemmi::find_spacegroup_by_ops(s.cif_ops);
  if (!tsg || !csg) return std::nullopt;
  // Of the transformations that carry the CIF's operators onto the table's,
  // the one giving the shortest cell edges is taken (a monoclinic cell can
  // be sheared along the glide without changing its operators).
  const Op bt = tsg->basisop(), bc = csg->basisop();
  const Op cands[] = {bt.inverse().combine(bc), bt.combine(bc.inverse()),
                      bc.inverse().combine(bt), bc.combine(bt.inverse()),
                      bt.combine(bc),           bt.inverse().combine(bc.inverse()),
                      bc.combine(bt),           bc.inverse().combine(bt.inverse())};
  std::optional<Op> best;
  double shortest = 0.;
  for (Op t : cands) {
    if (t.det_rot() <= 0) continue;
    t.wrap();
    GroupOps g = s.cif_ops;
    g.change_basis_forward(t);
    if (!g.is_same_as(tab)) continue;
    const gemmi::UnitCell moved = gemmi::UnitCell(cell).changed_basis_forward(t, false);
    const double edges = moved.a + moved.b + moved.c;
    if (!best || edges < shortest - 1e-6) {
      best = t;
      shortest = edges;
    }
  }
  return best;
}

SymmetryLines symmetry_lines(const GroupOps& ops) {
  // Every operator of the group, the centring translations included: the
  // program makes no centring copies of the atoms for explicit lines.
  std::vector<Op> all;
  for (const Op::Tran& c : ops.cen_ops)
    for (const Op& op : ops.sym_ops) all.push_back(op.add_centering(c));
  const Op inversion = inverse_through_origin(Op::identity());
  SymmetryLines lines;
  const bool centric = std::find(all.begin(), all.end(), inversion) != all.end();
  lines.centric = centric ? 1 : 2;
  // With the inversion at the origin the program adds the inverse of every
  // line: one operator of each pair is written.
  for (const Op& op : all)
    if (!centric || std::find(lines.ops.begin(), lines.ops.end(), inverse_through_origin(op)) ==
                        lines.ops.end())
      lines.ops.push_back(op);
  return lines;
}

}  // namespace korva::cifdeck
