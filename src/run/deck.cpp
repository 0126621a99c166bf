#include "run/deck.hpp"

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "core/constants.hpp"
#include "core/failure.hpp"
#include "core/tube_lines.hpp"
#include "crystal/lattice.hpp"
#include "crystal/scattering.hpp"
#include "crystal/symmetry.hpp"
#include "crystal/tables/spacegroups.hpp"
#include "model/beam_line.hpp"
#include "model/mosaic.hpp"
#include "output/notes_listing.hpp"
#include "output/run_state.hpp"
#include "run/deck_trace.hpp"

namespace korva {

namespace {

using rec::FreeTarget;

std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// The deck's part of the listing as the reader makes it: the lines' echoes
// and the tables' messages in order; a line that cannot be taken ends it
// with its message, thrown as the deck's failure.
struct DeckListing {
  Notes notes;

  void add(std::string text, NoteKind kind = NoteKind::kInformation) {
    if (!text.empty()) notes.push_back({kind, std::move(text)});
  }
  // The notes of a routine the line's reader called, as it gave them.
  void add(const Notes& more) { notes.insert(notes.end(), more.begin(), more.end()); }

  // The failure: the listing so far and `message`, the values at fault and
  // the summary where it says more than the message.
  [[noreturn]] void fail(std::string message, DeckFault fault = {}, std::string summary = "") {
    Notes records = std::move(notes);
    records.push_back({NoteKind::kError, std::move(message)});
    throw Failure(Phase::kDeck, std::move(records), std::move(summary), std::move(fault));
  }
};

// Values of a line that could be read but are refused: the fault for the hint.
DeckFault refused(std::string line, int value, std::string why, int values = 1) {
  return {
      .line = std::move(line), .atom = 0, .value = value, .values = values, .why = std::move(why)};
}

// Reads one fixed record of width n (text field A<n>).
int read_text(rec::RecordFile& in, std::size_t n, std::string& text) {
  std::string line;
  const int status = in.next(line);
  if (status != 0) return status;
  text = padded(line, n);
  return 0;
}

// A file name in a field of 72 characters (lines 2 and 12): a name that
// reaches past the field would be cut and open another file, so it is a
// read error (status 1) of its line.
constexpr std::size_t kNameField = 72;
int read_name(rec::RecordFile& in, std::string& text) {
  std::string line;
  const int status = in.next(line);
  if (status != 0) return status;
  if (line.size() > kNameField && line.find_first_not_of(" \t", kNameField) != std::string::npos) {
    return 1;
  }
  text = padded(line, kNameField);
  return 0;
}

// Line 4: the radiation. Returns false on a failed internal read.
bool decode_radiation(Radiation& rad, const std::string& radline) {
  const std::string code = radline.substr(0, 2);
  if (const TubeLines* t = find_tube(code)) {
    rad.lambda1 = t->lambda1;
    rad.dlam1 = t->dlam1;
    rad.w1 = t->w1;
    rad.lambda2 = t->lambda2;
    rad.dlam2 = t->dlam2;
    rad.w2 = t->w2;
    rad.fa = t->fa;
    rad.m = t->m;
    rad.i0 = 2e9f;
    rad.radtype = RadiationKind::kTube;
    rad.p = polarisation_sign(rad.radtype);
    rad.radname = std::string(t->name);
    return true;
  }
  rad.fa = 1.0f;
  rad.m = 1.0f;
  rad.radname = "dl";
  rad.w1 = 1.0f;
  rad.lambda2 = rad.dlam2 = rad.w2 = 0;
  if (code == "1 " || code == "2 ") {
    // Synchrotron beam behind a cubic monochromator crystal.
    float amono = 0, fmono = 0;
    int hmono = 0, kmono = 0, lmono = 0;
    int kind_code = 0;
    const FreeTarget v[] = {&kind_code, &rad.lambda1, &amono, &hmono, &kmono, &lmono, &fmono};
    if (rec::read_free(radline, v) != 0) return false;
    rad.radtype =
        kind_code == 1 ? RadiationKind::kSynchrotronPlus : RadiationKind::kSynchrotronMinus;
    rad.i0 = rad.lambda1 == 1.275f ? 1.1e10f : 1e10f;
    rad.p = polarisation_sign(rad.radtype);
    rad.mono_q =
        std::sqrt(static_cast<float>(std::int64_t{hmono} * hmono + std::int64_t{kmono} * kmono +
                                     std::int64_t{lmono} * lmono)) /
        amono;
    rad.mono_a = amono;
    rad.mono_f = fmono;
    // A monochromator that cannot reflect this wavelength gives no beam.
    return monochromator_at(rad, rad.lambda1);
  }
  if (code == "3 ") {
    int kind_code = 0;
    const FreeTarget v[] = {&kind_code, &rad.lambda1, &rad.dlam1};
    if (rec::read_free(radline, v) != 0) return false;
    rad.radtype = RadiationKind::kNeutron;
    rad.i0 = 1e12f;
    rad.p = polarisation_sign(rad.radtype);
    return true;
  }
  // A freely chosen wavelength pair; the shorter wavelength is the first line.
  const FreeTarget v[] = {&rad.lambda1, &rad.dlam1, &rad.w1, &rad.lambda2, &rad.dlam2, &rad.w2};
  if (rec::read_free(radline, v) != 0) return false;
  if (rad.lambda2 < rad.lambda1) {
    std::swap(rad.lambda1, rad.lambda2);
    std::swap(rad.dlam1, rad.dlam2);
    std::swap(rad.w1, rad.w2);
  }
  rad.radtype = RadiationKind::kFreePair;
  rad.i0 = 2e9f;
  rad.p = polarisation_sign(rad.radtype);
  return true;
}

// The scan's psi range for the kind of radiation: within -180 to 180 for a
// doublet, else within 0 to 360 or -180 to 180; its end not below its start.
void check_psi_range(const Deck& d, RadiationKind radtype, DeckListing& listing) {
  if (has_doublet(radtype)) {
    if (d.psia < -180.0f || d.psie > 180.0f) {
      static const rec::Layout k(R"(( /, " Psi-range is out of -180. to 180." ))");
      listing.fail(k(), d.psia < -180.0f ? refused("6", 0, "lies below -180 (a doublet's range)")
                                         : refused("6", 1, "lies above 180 (a doublet's range)"));
    }
  } else if ((d.psie > 360.0f || d.psia < 0.0f) && (d.psie > 180.0f || d.psia < -180.0f)) {
    static const rec::Layout k1(R"(( /, " Psi-range is out of 0. to 360." ))");
    static const rec::Layout k2(R"(( /, "                        or" ))");
    static const rec::Layout k3(R"(( /, "                  -180. to 180." ))");
    listing.fail(k1() + k2() + k3(),
                 refused("6", 0, "lie within neither 0 to 360 nor -180 to 180", 2));
  }
  if (d.psie < d.psia) {
    listing.fail(
        deck_error_text(" Psi-range: the end of the scan lies below its start, check your input!"),
        refused("6", 0, "end below their start", 2));
  }
}

// The message of storage that is refused (or could not be had).
std::string allocation_message(const char* what, const char* advice) {
  static const rec::Layout k(R"(( /, /, " Dynamical array allocation failed", /, A, /, A ))");
  return k(what, advice);
}

// Line 7a: the explicit symmetry operators, one free read.
constexpr std::size_t kOperatorValues = 12;
void read_symmetry_lines(rec::RecordFile& in, Symmetry& sym, DeckListing& listing,
                         DeckTrace& trace) {
  static const char* kError = "read-error in the symmetry information lines of the input-file";
  begin_line(trace, deck_line("7a"));
  rec::FreeRead r(in);
  int centric = 0, ns = 0;
  if (r.get(&centric) != 0 || r.get(&ns) != 0) listing.fail(deck_error_text(kError));
  if (ns > kMaxOps) {
    static const rec::Layout k1(R"(( " The number of symmetry lines is to large" ))");
    static const rec::Layout k2(R"~(( " ( ns <= 24)" ))~");
    listing.fail(k1() + k2(), refused("7a", 1, "is more than " + std::to_string(kMaxOps)));
  }
  if (ns < 1) {
    listing.fail(deck_error_text(" The number of symmetry lines must be at least 1, check your input!"),
                 refused("7a", 1, "must be at least 1"));
  }
  if (centric != 1 && centric != 2) {
    listing.fail(deck_error_text(" centric in the symmetry information lines must be 1 or 2, check "
                            "your input!"),
                 refused("7a", 0, "must be 1 or 2"));
  }
  sym.ns = ns;
  sym.centrosymmetric = centric == 1;
  // Per operator and row: the translation and the three elements.
  trace.current->kinds += std::string(static_cast<std::size_t>(ns) * kOperatorValues, 'r');
  std::vector<rec::Value> echo{static_cast<long long>(ns)};
  for (int n = 0; n < ns; ++n) {
    for (int i = 0; i < 3; ++i) {
      if (r.get(&sym.t[n][i]) != 0) listing.fail(deck_error_text(kError));
      echo.emplace_back(sym.t[n][i]);
      for (int k = 0; k < 3; ++k) {
        if (r.get(&sym.r[n][i][k]) != 0) listing.fail(deck_error_text(kError));
        echo.emplace_back(sym.r[n][i][k]);
      }
    }
  }
  static const rec::Layout kEcho(
      R"(( I4, " symmetry lines:", /, 1(3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0) ))");
  listing.add(kEcho.write(echo));
}

// Line 8: one chemical-symbol line per atom type, resolved at once.
void read_atom_types(rec::RecordFile& in, RunState& st, DeckListing& listing, DeckTrace& trace) {
  static const char* kError = "read-error in the chemical symbol lines of the input-file";
  static const rec::Layout kXray("( A4, 2F10.4, I1 )");
  static const rec::Layout kNeutron("( A4, F10.4, 10X, I1 )");
  const bool neutrons = is_neutron(st.radiation.radtype);
  for (AtomType& type : st.crystal.types) {
    DeckLine line8 = deck_line("8");
    line8.neutrons = neutrons;
    begin_line(trace, std::move(line8));
    std::string line;
    int uinput = 0;
    int status = in.next(line);
    if (status == 0) {
      if (neutrons) {
        const rec::Layout::Target t[] = {&type.symbol, &type.fprime, &uinput};
        status = kNeutron.read(line, t);
      } else {
        const rec::Layout::Target t[] = {&type.symbol, &type.fprime, &type.fdprime, &uinput};
        status = kXray.read(line, t);
      }
    }
    if (status != 0) listing.fail(deck_error_text(kError));
    st.crystal.uinput = uinput;  // the last line governs all atoms
    type.cellcount = 0;
    Notes looked_up;  // the table's: an unknown symbol, a length of 0
    const bool known = neutrons ? upform_n(type.symbol, type.zat, type.fprime, looked_up)
                                : upform(type.symbol, type, st.radiation.radname, looked_up);
    if (!known) {
      const std::string symbol = type.symbol.substr(0, type.symbol.find_last_not_of(' ') + 1);
      listing.fail(notes_text(looked_up), {},
                   "the chemical symbol \"" + symbol + "\" is not in the table of " +
                       (neutrons ? "neutron scattering lengths" : "X-ray scattering factors"));
    }
    listing.add(looked_up);
  }
}

// Line 9: one free read of 11 values per atom; the cell content is counted.
void read_atoms(rec::RecordFile& in, RunState& st, DeckListing& listing, DeckTrace& trace) {
  Crystal& c = st.crystal;
  const Symmetry& sym = st.symmetry;
  // Each atom of the list stands for ns images, twice that with the implied inversion.
  const float images =
      static_cast<float>(sym.mcent) / static_cast<float>(sym.centrosymmetric ? 1 : 2) * 2.0f;
  for (int j = 0; j < st.deck.nat; ++j) {
    Atom& a = c.atoms[j];
    begin_line(trace, deck_line("9"));
    const FreeTarget v[] = {&a.typ,  &a.occ,  &a.xyz[0], &a.xyz[1], &a.xyz[2], &a.b[0],
                            &a.b[1], &a.b[2], &a.b[3],   &a.b[4],   &a.b[5]};
    if (rec::read_free(in, v) != 0) {
      listing.fail(deck_error_text("read-error in the atom parameter lines of the input-file"));
    }
    // The type whose number equals typ (compared as reals): only a whole
    // number 1..ntyp matches, so it is found at once.
    const bool matched =
        a.typ >= 1.0f && a.typ <= static_cast<float>(c.ntyp) && a.typ == std::floor(a.typ);
    if (!matched) {
      static const rec::Layout k(
          R"(( /, /, " The atom type of atom", I6, " is not the number of a chemical symbol line", /, " (1 to", I6, "), check your input!" ))");
      listing.fail(k(j + 1, c.ntyp), {.line = "9",
                                      .atom = j,
                                      .value = 0,
                                      .why = "is not the number of a chemical symbol line (1 to " +
                                             std::to_string(c.ntyp) + ")"});
    }
    AtomType& type = c.types[static_cast<std::size_t>(a.typ) - 1];
    type.cellcount = type.cellcount + images * a.occ * static_cast<float>(sym.ns);
  }
}

// Line 11 (orientation matrix) and line 12 (measured-data file name).
void read_orientation(rec::RecordFile& in, RunState& st, FileNames& names, DeckListing& listing,
                      DeckTrace& trace) {
  Deck& d = st.deck;
  d.lmeas = 0;
  d.ubflag = 0;
  names.measfile = std::string(72, ' ');
  auto& u = d.ub;
  begin_line(trace, deck_line("11"));
  const FreeTarget v[] = {&u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6], &u[7], &u[8]};
  const int status = rec::read_free(in, v);
  if (status < 0) return;  // no orientation matrix, no measured data
  if (status > 0) listing.fail(deck_error_text("read-error in the ub-matrix lines of the input-file"));
  d.ubflag = 1;
  static const rec::Layout kEcho(R"(( /, " UB-matrix:", /, 1(3F12.6) ))");
  listing.add(kEcho(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8]));
  Notes reported;  // the reciprocal lattice constants, or the refusal
  if (!orientation_report(d.ub, st.lattice, reported)) {
    // The column whose three elements are all 0 (its norm is not positive).
    int column = 0;
    while (column < 2 &&
           u[column] * u[column] + u[column + 3] * u[column + 3] + u[column + 6] * u[column + 6] >
               0.0f) {
      ++column;
    }
    listing.fail(notes_text(reported),
                 {.line = "11",
                  .why = "column " + std::to_string(column + 1) + " of the UB matrix (values " +
                         std::to_string(column + 1) + ", " + std::to_string(column + 4) + " and " +
                         std::to_string(column + 7) + ") is zero"});
  }
  listing.add(reported);
  std::string name;
  begin_line(trace, deck_line("12"));
  const int status12 = read_name(in, name);
  if (status12 > 0) {  // (the end of the deck is no error: no measured data)
    listing.fail(deck_error_text("read-error in the measured-data file name line of the input-file"));
  }
  if (status12 == 0 && name != std::string(72, ' ')) {
    names.measfile = name;
    d.lmeas = 1;
  }
}

// Line 1: the title.
void read_title(rec::RecordFile& in, Deck& d, DeckListing& listing) {
  if (read_text(in, 80, d.title) != 0) {
    listing.fail(deck_error_text("read-error in the first line of the input-file"));
  }
  d.title_line = d.title.substr(0, d.title.find_last_not_of(' ') + 1);
  static const rec::Layout kTitle(R"(( /, /, " ", A80, / ))");
  listing.add(kTitle(d.title));
}

// Line 2: the diagram file, created at once under a temporary name in its
// folder (so that a folder that cannot be written is known now); it
// replaces an earlier diagram only when the run is complete. Blanks before
// and after the name are not part of it, as for the profile file.
void read_diagram_file(rec::RecordFile& in, RunState& st, FileNames& names, DeckListing& listing,
                       DiagramUse diagram) {
  if (read_name(in, names.psfile) != 0) {
    listing.fail(deck_error_text("read-error in the second line of the input-file"));
  }
  rec::left_adjust(names.psfile);
  const std::string psname = rec::file_name(names.psfile);
  const bool created = diagram == DiagramUse::create      ? st.output.ps.open(psname)
                       : diagram == DiagramUse::in_memory ? st.output.ps.open_in_memory(psname)
                                                          : true;
  if (!created) {
    listing.fail(file_error_text(names.psfile),
                 {.line = "2",
                  .why = psname.empty() ? "holds no name" : where_taken(psname, "to be created")},
                 "the diagram file \"" + psname + "\" cannot be created: " + st.output.ps.error());
  }
}

// Line 3: the direct lattice constants.
void read_cell(rec::RecordFile& in, Lattice& lat, DeckListing& listing) {
  const FreeTarget v[] = {&lat.a, &lat.b, &lat.c, &lat.alpha, &lat.beta, &lat.gamma};
  if (rec::read_free(in, v) != 0) {
    listing.fail(deck_error_text("read-error in the third line of the input-file"));
  }
}

// Line 4: the radiation.
void read_radiation(rec::RecordFile& in, Deck& d, Radiation& rad, DeckListing& listing) {
  if (read_text(in, 72, d.radline) != 0 || !decode_radiation(rad, d.radline)) {
    listing.fail(deck_error_text("read-error in the fourth line of the input-file"));
  }
}

// Line 5: beam and crystal; the mean block path, and the band of a
// synchrotron beam from the parallel divergence and the monochromator.
void read_beam_and_crystal(rec::RecordFile& in, Deck& d, Radiation& rad, DeckListing& listing) {
  static const char* kError = "read-error in the fifth line of the input-file";
  const FreeTarget v[] = {&d.div_par, &d.div_norm, &d.r, &d.rb, &d.eta};
  if (rec::read_free(in, v) != 0) listing.fail(deck_error_text(kError));
  // A divergence is a width, and a crystal of no size (or of a negative
  // one) has no volume; a sample without mosaic spread has no line shape.
  // Such values are read errors of the line.
  const struct {
    int value;
    bool ok;
    const char* why;
  } kChecks[] = {{0, d.div_par >= 0.0f, "must not be negative"},
                 {1, d.div_norm >= 0.0f, "must not be negative"},
                 {2, d.r > 0.0f, "must be positive"}};
  for (const auto& c : kChecks) {
    if (!c.ok) listing.fail(deck_error_text(kError), refused("5", c.value, c.why));
  }
  // The mosaic blocks set the path of every intensity; a block of no size
  // has no intensity model.
  if (!(d.rb > 0.0f)) {
    listing.fail(
        deck_error_text(
            " The mosaic-block radius in the fifth line must be positive, check your input!"),
        refused("5", 3, "must be positive"));
  }
  if (!(d.eta > 0.0f)) listing.fail(deck_error_text(kError), refused("5", 4, "must be positive"));
  d.r = d.r * kCmPerMicrometre;
  d.tbar = mean_block_path(d.rb);
  if (is_synchrotron(rad.radtype)) {
    rad.dlam1 = monochromator_band(rad, d.div_par);
  }
}

// Line 6: the scan, and its psi range for the kind of radiation.
void read_scan(rec::RecordFile& in, Deck& d, RadiationKind radtype, DeckListing& listing) {
  const FreeTarget v[] = {&d.psia, &d.psie, &d.zswin, &d.nnn, &d.drumin, &d.iplotmax};
  if (rec::read_free(in, v) != 0) {
    listing.fail(deck_error_text("read-error in the sixth line of the input-file"));
  }
  d.threshold = 0.01f * d.drumin;
  d.zsw = std::fabs(d.zswin);
  check_psi_range(d, radtype, listing);
}

// Line 7: space group and counts; the atom and atom-type storage.
void read_counts(rec::RecordFile& in, Deck& d, Crystal& c, DeckListing& listing) {
  const FreeTarget v[] = {&d.sgno, &d.nat, &d.ntyp};
  if (rec::read_free(in, v) != 0) {
    listing.fail(deck_error_text("read-error in the seventh line of the input-file"));
  }
  if (d.nat < 1 || d.ntyp < 1) {
    listing.fail(deck_error_text(" The numbers of atoms and of chemical symbols in the seventh line must"
                            " be positive, check your input!"),
                 refused("7", d.nat < 1 ? 1 : 2, "must be positive"));
  }
  if (d.sgno < 1) {
    listing.fail(deck_error_text(" The space-group number in the seventh line must be at least 1, "
                            "check your input!"),
                 refused("7", 0, "must be at least 1"));
  }
  static const char* kTooMany = " Number of atoms is to large";
  static const char* kAdvice = " Please contact the author of KORVA-xx!";
  if (d.nat > kMaxDeckAtoms) {
    listing.fail(allocation_message(kTooMany, kAdvice),
                 refused("7", 1, "is more than " + std::to_string(kMaxDeckAtoms)));
  }
  if (d.ntyp > kMaxAtomTypes) {
    listing.fail(allocation_message(kTooMany, kAdvice),
                 refused("7", 2, "is more than " + std::to_string(kMaxAtomTypes)));
  }
  try {
    c.atoms.assign(4 * static_cast<std::size_t>(d.nat), Atom{});
    c.types.assign(static_cast<std::size_t>(d.ntyp), AtomType{});
  } catch (const std::bad_alloc&) {
    listing.fail(allocation_message(kTooMany, kAdvice));
  }
  c.nat = d.nat;
  c.ntyp = d.ntyp;
}

// The symmetry: the built-in table with the centring multiplicity of its
// lattice letter, or explicit lines (line 7a) for a number above 230.
void read_group(rec::RecordFile& in, const Deck& d, Symmetry& sym, DeckListing& listing,
                DeckTrace& trace) {
  sym.mcent = 1;
  if (d.sgno > tables::kSpaceGroupCount) {
    sym.sgsym = padded("P", 30);
    read_symmetry_lines(in, sym, listing, trace);
    return;
  }
  Notes group;  // the group's symbol and operators
  raumgr(d.sgno, sym, group);
  listing.add(group);
  switch (sym.sgsym[0]) {
    case 'A':
    case 'B':
    case 'C':
    case 'I':
      sym.mcent = 2;
      break;
    case 'F':
      sym.mcent = 4;
      break;
    default:
      sym.mcent = 1;
  }
}

// Line 10: the primary reflection.
void read_primary(rec::RecordFile& in, Deck& d, DeckListing& listing) {
  const FreeTarget v[] = {&d.hp, &d.kp, &d.lp, &d.fpin, &d.phin, &d.psiia, &d.psiie};
  if (rec::read_free(in, v) != 0) {
    listing.fail(deck_error_text("read-error in the primary reflection line of the input-file"));
  }
  d.phin = d.phin * kRadPerDeg;
  if (d.hp == 0 && d.kp == 0 && d.lp == 0) {
    listing.fail(deck_error_text(" The primary reflection 0 0 0 has no Bragg angle, check your input!"),
                 refused("10", 0, "give no Bragg angle", 3));
  }
}

// The calculated and measured scans on the grid of the deck's psi range.
void make_scans(const Deck& d, IntensityData& s, DeckListing& listing) {
  static const char* kTooMany = " Number of steps = (psie - psia)*zsw is to large";
  static const char* kAdvice = " Please reduce the number of steps in your input file!";
  const float steps = (d.psie - d.psia) * d.zsw;
  if (!(steps < static_cast<float>(kMaxSteps))) {
    listing.fail(
        allocation_message(kTooMany, kAdvice),
        refused("6", 2, "makes (psie - psia) zsw " + std::to_string(kMaxSteps) + " steps or more"));
  }
  s.nstep = static_cast<int>(std::lround(steps));
  try {
    s.icalc.assign(static_cast<std::size_t>(s.nstep) + 1, 0.0f);
    s.imeas.assign(static_cast<std::size_t>(s.nstep) + 1, kNotMeasured);
  } catch (const std::bad_alloc&) {
    listing.fail(allocation_message(kTooMany, kAdvice));
  }
}

// The wavelength band of the run and the first pass's line.
void wavelength_band(Radiation& rad) {
  rad.delta1 = 0.5f * rad.lambda1 * rad.dlam1;
  rad.lamlo = rad.lambda1 - rad.delta1;
  if (has_doublet(rad.radtype)) {
    rad.delta2 = 0.5f * rad.lambda2 * rad.dlam2;
    rad.lamhi = rad.lambda2 + rad.delta2;
  } else {
    rad.lamhi = rad.lambda1 + rad.delta1;
    rad.delta1 = rad.delta2 = 0;
  }
  rad.lambda = rad.lambda1;
  rad.dlam = rad.dlam1;
}

// The event search visits every point of index |h| <= 2 a / lambda (and
// likewise for k and l); a cell too large for the wavelength (or a
// wavelength of no length) would never end.
void check_index_box(const Lattice& lat, float lambda, DeckListing& listing) {
  const float axes[] = {lat.a, lat.b, lat.c};
  for (int i = 0; i < 3; ++i) {
    const float limit = 2.0f * std::fabs(axes[i]) / lambda;
    if (!(limit <= kMaxIndexLimit)) {
      const std::string message = deck_error_text(
          " The lattice constants are too large for the wavelength: more than 500"
          " reciprocal-lattice points along an axis, check your input!");
      if (!(lambda > 0.0f)) {
        listing.fail(message, refused("4", -1, "a wavelength of 0 has no Ewald sphere"));
      }
      const std::string axis(1, static_cast<char>('a' + i));
      listing.fail(
          message,
          refused("3", i,
                  "is too large for the wavelength of line 4: the search would visit 2 " + axis +
                      " / lambda, more than " + std::to_string(static_cast<int>(kMaxIndexLimit)) +
                      ", reciprocal-lattice points along " + axis));
    }
  }
}

// Lines 1 to 12, each begun in the trace, then the scans and the band.
void read_lines(rec::RecordFile& in, RunState& st, FileNames& names, DeckListing& listing,
                DeckTrace& trace, DiagramUse diagram) {
  Deck& d = st.deck;
  Radiation& rad = st.radiation;
  begin_line(trace, deck_line("1"));
  read_title(in, d, listing);
  begin_line(trace, deck_line("2"));
  read_diagram_file(in, st, names, listing, diagram);
  begin_line(trace, deck_line("3"));
  read_cell(in, st.lattice, listing);
  begin_line(trace, deck_line("4"));
  read_radiation(in, d, rad, listing);
  begin_line(trace, deck_line("5"));
  read_beam_and_crystal(in, d, rad, listing);
  begin_line(trace, deck_line("6"));
  read_scan(in, d, rad.radtype, listing);
  begin_line(trace, deck_line("7"));
  read_counts(in, d, st.crystal, listing);
  read_group(in, d, st.symmetry, listing, trace);
  // Lines 8 and 9, then the centring copies.
  read_atom_types(in, st, listing, trace);
  read_atoms(in, st, listing, trace);
  bravai(st.symmetry.sgsym, st.crystal);
  // Line 10, then lines 11 and 12 (optional).
  begin_line(trace, deck_line("10"));
  read_primary(in, d, listing);
  read_orientation(in, st, names, listing, trace);
  end_lines(trace);
  make_scans(d, st.scans, listing);
  wavelength_band(rad);
  check_index_box(st.lattice, rad.lambda1, listing);
}

}  // namespace

DeckFault no_cell(const Lattice& lat) {
  const float edges[] = {lat.a, lat.b, lat.c};
  for (int i = 0; i < 3; ++i) {
    if (!(edges[i] > 0.0f)) return {.line = "3", .value = i, .why = "must be positive"};
  }
  return {.line = "3", .value = 3, .values = 3, .why = "give no cell"};
}

Notes read_deck(rec::RecordFile& in, RunState& st, FileNames& names, DiagramUse diagram) {
  // The deck's records are kept line by line while it is read, so that a
  // failed line can be named and quoted on standard error.
  DeckTrace trace;
  const KeptRecords kept(in, trace);
  DeckListing listing;
  Control& control = st.control;
  // What standard error says of the lines, and the lines as read, whether
  // the deck fails or not.
  const auto keep_lines = [&] {
    for (std::string& w : trace_warnings(trace)) control.warnings.push_back(std::move(w));
    control.deck_lines = std::move(trace.kept);
  };
  try {
    read_lines(in, st, names, listing, trace, diagram);
  } catch (Failure& f) {
    // Values read but refused are the line's own fault, unless an earlier
    // line was read one line off (then more likely theirs); a line that
    // could not be read is judged as it stands.
    const bool values_refused = !f.fault.line.empty();
    if (!values_refused || trace.off) {
      DeckHint h = trace_hint(trace);
      f.hint = std::move(h.text);
      f.hint_line = std::move(h.line);
    }
    end_lines(trace);  // (its warnings too)
    if (values_refused && f.hint.empty()) {
      f.hint = fault_hint(trace.kept, f.fault);
      if (!f.hint.empty()) f.hint_line = f.fault.line;
    }
    keep_lines();
    throw;
  }
  keep_lines();
  return std::move(listing.notes);
}

}  // namespace korva
