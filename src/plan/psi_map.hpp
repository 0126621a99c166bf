// The psi-wavelength map of a primary reflection: every event curve
// psi(lambda) over a band of wavelengths (or energies), both solutions of
// each secondary point ("i-o" at its azimuth plus BETA, "o-i" minus), with
// the peak estimate of the event at every wavelength from the intensity
// model at that wavelength (the beam's polarisation and line as the deck's
// radiation gives them, the primary's scale and absorption at the
// wavelength, f' and f'' as the deck has them); and the events where the
// curves cross chosen energies, exactly as a pass at that wavelength lists
// them.
#pragma once

#include <array>
#include <vector>

#include "core/sf_table.hpp"
#include "core/state.hpp"
#include "core/workers.hpp"
#include "simulation/turn_events.hpp"

namespace korva::plan {

struct MapRequest {
  double from = 0, to = 0;  // the band: keV with energy, else angstrom
  int steps = 100;          // steps + 1 wavelengths, evenly spaced in the unit given
  bool energy = true;
  std::vector<double> at;   // the crossings asked for, in the same unit
  float psi_from = -180, psi_to = 180;  // the psi shown
  float threshold = 0;      // |E| (cps, or percent of the primary's intensity)
  bool percent = false;
};

struct MapWavelength {
  float lambda = 0;
  double energy = 0;        // keV
  float primary = 0;        // integrated intensity of the primary (cps), 0 where unreached
  bool reached = false;     // the primary reflects it (and a monochromator does)
};

// One branch of a secondary point: the wavelengths (indices into the grid)
// where it meets the sphere inside the psi shown.
struct MapCurve {
  std::array<int, 3> hs{}, hc{};
  int isol = 1;
  float fs = 0, fc = 0;
  std::vector<int> index;
  std::vector<float> psi, estimate;
};

struct MapCrossing {
  MapWavelength at;
  std::vector<TurnEvent> events;  // sorted by psi
};

struct PsiMap {
  std::vector<MapWavelength> grid;
  std::vector<MapCurve> curves;  // in the order of their first point
  std::vector<MapCrossing> crossings;
  int unusable = 0;              // points left out (no structure factor, no finite E)
};

// The wavelength of a value in the request's unit.
float wavelength_of(double value, bool energy);

// One item of a map: the events of the primary at one wavelength, inside the
// psi shown and at or above the threshold. The items are the steps + 1
// wavelengths of the band, then those of the crossings asked for.
struct MapItem {
  MapWavelength w;
  TurnEvents found;
};
int map_items(const MapRequest& req);
MapItem map_item(const RunState& st, const SfTable* table, const MapRequest& req, int i,
                 Workers* inner);

// The map of all items, in their order.
PsiMap assemble_map(const MapRequest& req, std::vector<MapItem> items);

}  // namespace korva::plan
