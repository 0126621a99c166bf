// A deck from a structure file (korva-deck in this process): a small-molecule
// CIF, an mmCIF or a PDB file, for a primary reflection and a radiation,
// read back by korva's reader; korva-deck's notes (what it did to the
// structure) are the deck's notes.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "korva/errors.hpp"
#include "korva/deck.hpp"

namespace korva::api {

// korva-deck's options beyond the file, the reflection and the radiation;
// the defaults are korva-deck's.
struct CifOptions {
  std::string block;             // the data block ("" : the first with atom sites)
  double wavelength = 0;         // neutrons and synchrotron (angstrom)
  double dlam = 0.01;            // neutrons
  int beam = 1;                  // synchrotron form 1 or 2
  std::optional<std::array<double, 5>> monochromator;  // a h k l F
  std::optional<std::array<double, 6>> lines;          // the free pair
  std::array<double, 2> divergence{0.02, 0.02};
  double radius = 150.;        // micrometres
  double block_radius = 5.;    // micrometres
  double mosaic = 0.003;       // degrees
  std::array<double, 2> psi{-180., 180.};
  double steps = 20.;
  int nnn = 1;
  std::optional<double> threshold;  // none: chosen by korva's event search
  double plot_max = 0.;
  std::array<double, 2> primary_psi{-5., 5.};
  std::string diagram_file;  // "" : named after the file and the radiation
  std::string title;
  int origin = 0;
  std::string space_group;
  bool table_setting = false;
  bool neutral = false;
  bool no_water = false;
};

// radiation: "Cu", "Mo", "Ag", "neutron", "synchrotron" or "pair", as
// korva-deck's --radiation. Throws RunError with korva-deck's message when
// the file gives no deck (and for options korva-deck refuses).
Deck deck_from_cif(const std::string& path, const std::array<int, 3>& hkl,
                   const std::string& radiation, const CifOptions& options = {});

}  // namespace korva::api
