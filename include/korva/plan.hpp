// Planning a measurement (korva-plan in this process): the psi-energy map of
// a deck's primary reflection over a band of energies or wavelengths, and
// the psi windows free of multiple diffraction for a list of reflections.
// Each returns its results document (JSON text) as korva-plan --results
// writes it (docs/plan-results.schema.json), with the listing beside it.
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "korva/errors.hpp"
#include "korva/deck.hpp"

namespace korva::api {

// A band FROM:TO in STEPS steps, in keV (X-rays) or meV (neutrons) for an
// energy band, in angstrom for a wavelength band.
struct Band {
  double from = 0, to = 0;
  int steps = 100;
};

struct MapOptions {
  std::optional<Band> energy;      // one of energy and wavelength
  std::optional<Band> wavelength;
  std::optional<std::array<double, 2>> psi;  // the psi range shown (none: the whole turn)
  std::vector<double> at;          // energies (or wavelengths) whose crossings are listed
  std::string threshold;           // "" for korva-plan's default; cps, or "5%"
  std::optional<std::array<int, 3>> hkl;  // the primary in place of the deck's
  std::string radiation;           // a deck line 4 in place of the deck's ("" : the deck's)
  long long max_points = -1;       // the drawn points' limit (-1: korva-plan's default, 0: none)
  std::string deck_name = "deck";  // the deck's name in the listing and document (korva-plan: its path)
  int cpus = 0;                    // 0: every CPU of the process
  const std::atomic<bool>* cancel = nullptr;  // looked at before every wavelength
};

struct WindowOptions {
  std::vector<std::array<int, 3>> hkl;  // the reflections, or
  double dmin = 0;                      // every reflection to this spacing (angstrom)
  std::string threshold;                // "" for the default (1%); cps, or "5%"
  double width = -1;                    // degrees blocked on either side (-1: default 0.5)
  std::string radiation;
  std::string deck_name = "deck";       // as korva-plan names its files
  std::string list_name = "hkl";        // the reflection list's name (korva-plan: --hkl-file)
  int cpus = 0;
  const std::atomic<bool>* cancel = nullptr;  // looked at before every reflection
};

struct PlanResult {
  std::string json;     // the --results document
  std::string listing;  // korva-plan's standard output
};

// Throw RunError when the request cannot be planned (korva-plan's message:
// a deck korva refuses, with its deck line; a wrong option, exit status 2),
// Cancelled.
PlanResult plan_map(const Deck& deck, const MapOptions& options);
PlanResult plan_windows(const Deck& deck, const WindowOptions& options);

}  // namespace korva::api
