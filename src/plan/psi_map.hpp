// The psi-wavelength map of a primary reflection: every event curve
// psi(lambda) over a band of wavelengths (or energies), both solutions of
// each secondary point ("i-o" at its azimuth plus BETA, "o-i" minus), with
// the peak estimate of the event at every wavelength from the intensity
// model at that wavelength (the beam's polarisation and line as the deck's
// radiation gives them, the primary's scale and absorption at the
// wavelength, f' and f'' as the deck has them); and the events where the
// curves cross chosen energies, exactly as a pass at that wavelength lists
// them.
//
// A map is a picture: the document and the page keep each curve reduced to
// the points its drawing needs (plan/curve_decimation.hpp), and of a map
// with more points than that, the strongest curves up to a budget; every
// point of every curve goes to the CSV table as the wavelengths are done.
// The map is assembled item by item in the items' order, so that no more
// than the reduced curves is ever held. Energies are those of the deck's
// beam: keV of photons, meV of neutrons.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <vector>

#include "core/sf_table.hpp"
#include "output/run_state.hpp"
#include "core/workers.hpp"
#include "plan/curve_decimation.hpp"
#include "simulation/turn_events.hpp"

namespace korva::plan {

// The most curve points a map's document and page keep by default.
inline constexpr std::size_t kMapPoints = 1000000;

struct MapRequest {
  double from = 0, to = 0;  // the band: an energy with `energy`, else angstrom
  int steps = 100;          // steps + 1 wavelengths, evenly spaced in the unit given
  bool energy = true;
  bool neutron = false;     // the deck's beam is of neutrons: energies in meV, else keV
  std::vector<double> at;   // the crossings asked for, in the same unit
  // The psi shown: the whole turn in the deck's own convention (its
  // positions folded from turn_start), or psi_from to psi_to (at most a
  // turn), each position taken at the turn of it that falls there.
  bool whole_turn = true;
  float psi_from = -180, psi_to = 180;
  float threshold = 0;      // |E| (cps, or percent of the primary's intensity)
  bool percent = false;
  std::size_t max_points = kMapPoints;  // the document's curve points (0: no limit)
};

struct MapWavelength {
  float lambda = 0;
  double energy = 0;        // keV for photons, meV for neutrons
  float primary = 0;        // integrated intensity of the primary (cps), 0 where unreached
  bool reached = false;     // the primary reflects it (and a monochromator does)
};

// One branch of a secondary point: the wavelengths (indices into the grid)
// where it meets the sphere inside the psi shown, reduced for the drawing.
struct MapCurve {
  std::array<int, 3> hs{}, hc{};
  int isol = 1;
  float fs = 0, fc = 0;
  DecimatedCurve points;
};

struct MapCrossing {
  MapWavelength at;
  std::vector<TurnEvent> events;  // sorted by psi
};

struct PsiMap {
  std::vector<MapWavelength> grid;
  std::vector<MapCurve> curves;  // those kept, in the order of their first point
  std::vector<MapCrossing> crossings;
  int unusable = 0;              // points left out (no structure factor, no finite E)
  std::size_t all_curves = 0, all_points = 0;  // of the whole map
  std::size_t kept_points = 0;   // of the curves kept, after their reduction
  float weakest_kept = 0;        // the least peak |E| of a curve kept, when some are not
};

// The wavelength of a value in the request's unit.
float wavelength_of(double value, const MapRequest& req);

// A point of a curve at one wavelength of the band: what the map keeps of
// an event there (the coupling reflection is the primary's less hs).
struct MapPoint {
  std::array<int, 3> hs{};
  int isol = 1;
  float psi = 0, estimate = 0;
  float fs = 0, fc = 0;
};

// One item of a map: the events of the primary at one wavelength, inside the
// psi shown and at or above the threshold. The items are the steps + 1
// wavelengths of the band (their points), then those of the crossings asked
// for (their events in full).
struct MapItem {
  MapWavelength w;
  TurnRecords<MapPoint> points;
  TurnEvents found;
};
int map_items(const MapRequest& req);
MapItem map_item(const RunState& st, const SfTable* table, const MapRequest& req, int i,
                 Workers* inner);

// The map as its items come, in their order: add_item for each, then
// finish_map.
struct MapAssembly {
  const MapRequest* req = nullptr;
  std::array<int, 3> primary{};
  CurveTolerance tolerance;
  PsiMap map;
  std::map<std::array<int, 4>, std::size_t> curve_of;  // secondary and solution
  int next = 0;                                        // the next item
};
void add_item(MapAssembly& a, MapItem item);
PsiMap finish_map(MapAssembly& a);

}  // namespace korva::plan
