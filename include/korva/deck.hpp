// korva's input deck as a typed value: every line's values can be read and
// changed, and the deck written back as text. A deck is read and checked by
// korva's own deck reader (a mistake throws DeckError with the line and
// hint korva prints); written back, a line whose values are unchanged keeps
// its exact text as read (a deck read and written back is the same bytes
// and runs as the file does), a changed line is written anew with enough
// digits that korva reads back the same single-precision values.
//
// The deck's lines (README, "The input deck"):
//   1 title, 2 diagram file, 3 cell, 4 radiation, 5 beam and crystal,
//   6 scan, 7 space group and counts, 7a symmetry lines (space group 231
//   and above), 8 atom types, 9 atoms, 10 primary, 11 UB matrix (optional),
//   12 measured-data file (optional, only after 11).
#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korva/errors.hpp"
namespace korva::api {

// Line 5: the beam and the crystal, in the deck's units.
struct Beam {
  float divergence_parallel = 0;  // degrees
  float divergence_normal = 0;    // degrees
  float crystal_radius = 0;       // micrometres
  float block_radius = 0;         // mosaic-block radius, micrometres
  float mosaic_spread = 0;        // degrees
};

// Line 8: one atom type (chemical symbol line, fixed columns).
struct AtomType {
  std::string symbol;        // columns 1-4, e.g. "Siv", "Fe3+"
  float f_prime = 0;         // columns 5-14: f' (X-rays) or b in fm (neutrons)
  float f_double_prime = 0;  // columns 15-24: f'' (X-rays; not read for neutrons)
  int u_ij = 0;              // column 25: 0 temperature parameters as beta-ij, 1 as u-ij
};

// Line 9: one atom.
struct Atom {
  int type = 1;               // the number of its atom type (from 1)
  float occupancy = 0;
  std::array<float, 3> xyz{};  // fractional coordinates
  std::array<float, 6> b{};    // beta11 beta22 beta33 beta12 beta13 beta23 (or u-ij)
};

// Line 7a: explicit symmetry operators x' = R x + t.
struct SymmetryOperator {
  std::array<float, 3> t{};
  std::array<std::array<float, 3>, 3> r{};
};
struct SymmetryLines {
  int centric = 2;  // 1: the inversion through the origin is implied, 2: not
  std::vector<SymmetryOperator> operators;  // at most 24
};

// Line 10: the primary reflection.
struct PrimaryReflection {
  std::array<int, 3> hkl{};
  float f = 0;      // amplitude (0: computed)
  float phase = 0;  // degrees
  std::array<float, 2> psi_interval{};  // psi interval of the measured primary intensity
};

// What a deck was read from, kept for writing it back (opaque).
struct DeckSource;

struct Deck {
  std::string title;         // line 1 (up to 80 characters)
  std::string diagram_file;  // line 2 (up to 72 characters)
  std::array<float, 6> cell{};  // line 3: a b c (angstrom) alpha beta gamma (degrees)
  std::string radiation;     // line 4 as text: "Cu K-alpha", "3  1.2  0.01", six numbers ...
  Beam beam;                 // line 5
  std::array<float, 2> psi_range{};  // line 6: psi start and end (degrees)
  float steps_per_degree = 0;        // line 6
  int phase_interval_factor = 0;     // line 6: nnn
  float threshold = 0;               // line 6: drumin, the listing threshold (cps)
  float plot_max = 0;                // line 6: the diagram's maximum (0: automatic)
  int space_group = 0;               // line 7 (231 and above: `symmetry` gives the operators)
  std::optional<SymmetryLines> symmetry;  // line 7a
  std::vector<AtomType> atom_types;       // lines 8 (their number is on line 7)
  std::vector<Atom> atoms;                // lines 9 (their number is on line 7)
  PrimaryReflection primary;              // line 10
  std::optional<std::array<float, 9>> ub;  // line 11, in read order
  std::string measured_file;  // line 12 ("" for none; needs the UB matrix)

  // What korva's reader says of the deck on standard error without
  // refusing it ("deck line 5 holds 8 numbers, of which 5 are read: ..."),
  // and for a deck made from a structure file korva-deck's notes.
  std::vector<std::string> warnings;
  std::vector<std::string> notes;

  // The text as read; null for a deck made field by field.
  std::shared_ptr<const DeckSource> source;
};

// Reads and checks a deck with korva's reader. Throws DeckError when korva
// refuses it, RunError when the file cannot be read. The names of lines 2
// and 12 are taken in the current folder when the deck is run, as korva
// takes them.
Deck read_deck_file(const std::string& path);
Deck read_deck(std::istream& in);
Deck read_deck_text(const std::string& text);

// The deck as text: each unchanged line as read, each changed (or new) line
// written anew. Throws RunError when a value does not fit its field (an
// atom type's f' in its 10 columns, a name longer than 72 characters).
std::string to_text(const Deck& deck);

}  // namespace korva::api
