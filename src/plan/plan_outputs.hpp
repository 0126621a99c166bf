// What a planning run writes: the listing's tables on standard output, and
// on request the results document (JSON), a CSV table and the report page
// (plan/plan_report.hpp), for either mode.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "output/run_state.hpp"
#include "plan/psi_map.hpp"
#include "plan/psi_windows.hpp"

namespace korva::plan {

// The run the outputs describe.
struct PlanRun {
  const RunState* st = nullptr;  // the crystal, with the map's primary
  std::string deck_file;
  std::string radiation_line;    // deck line 4 as used
};

// How the windows' reflections were chosen, for the listing and document.
struct WindowsChoice {
  std::string hkl_file;  // "" for a resolution
  float dmin = 0;
  int beyond = 0;        // to dmin, but beyond the reach of the run's wavelengths
};

void map_listing(std::ostream& out, const PlanRun& run, const MapRequest& req, const PsiMap& map);
void windows_listing(std::ostream& out, const PlanRun& run, const WindowsRequest& req,
                     const WindowsChoice& choice, const std::vector<ReflectionWindows>& w);

// The results document of either mode; exit_status and message as the run ended.
void map_results(std::ostream& out, const PlanRun& run, const MapRequest& req, const PsiMap& map);
void windows_results(std::ostream& out, const PlanRun& run, const WindowsRequest& req,
                     const WindowsChoice& choice, const std::vector<ReflectionWindows>& w);

// The CSV tables. A map's has one row per point of every curve, written a
// wavelength at a time as the map is computed (its head, then the rows of
// each wavelength of the band in order: the events in the search's order);
// a window search's one row per reflection.
void map_csv_head(std::ostream& out, const MapRequest& req);
void map_csv_rows(std::ostream& out, const std::array<int, 3>& primary, const MapWavelength& w,
                  const std::vector<MapPoint>& points);
void windows_csv(std::ostream& out, const std::vector<ReflectionWindows>& w);

// "i-o" for the first solution of a point, "o-i" for the second.
const char* side_name(int isol);

}  // namespace korva::plan
