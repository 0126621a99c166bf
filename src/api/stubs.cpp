// The functions of the API not written yet.
#include <istream>

#include "api/not_yet.hpp"
#include "korva/korva.hpp"

namespace korva::api {

Deck read_deck_file(const std::string&) { not_implemented_yet("read_deck_file"); }
Deck read_deck(std::istream&) { not_implemented_yet("read_deck"); }
Deck read_deck_text(const std::string&) { not_implemented_yet("read_deck_text"); }
std::string to_text(const Deck&) { not_implemented_yet("to_text"); }
Result simulate(const Deck&, const RunOptions&) { not_implemented_yet("simulate"); }
std::string results_json(const Result&) { not_implemented_yet("results_json"); }
std::string events_csv(const Result&) { not_implemented_yet("events_csv"); }
std::string report_html(const Result&) { not_implemented_yet("report_html"); }
void write_listing(const Result&, const std::string&) { not_implemented_yet("write_listing"); }
void write_diagram(const Result&, const std::string&) { not_implemented_yet("write_diagram"); }
void write_profile(const Result&, const std::string&) { not_implemented_yet("write_profile"); }
void write_results_json(const Result&, const std::string&) {
  not_implemented_yet("write_results_json");
}
void write_events_csv(const Result&, const std::string&) { not_implemented_yet("write_events_csv"); }
void write_report(const Result&, const std::string&) { not_implemented_yet("write_report"); }
PlanResult plan_map(const Deck&, const MapOptions&) { not_implemented_yet("plan_map"); }
PlanResult plan_windows(const Deck&, const WindowOptions&) { not_implemented_yet("plan_windows"); }
Deck deck_from_cif(const std::string&, const std::array<int, 3>&, const std::string&,
                   const CifOptions&) {
  not_implemented_yet("deck_from_cif");
}

}  // namespace korva::api
