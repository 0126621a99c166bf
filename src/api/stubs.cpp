// The functions of the API not written yet.
#include "api/not_yet.hpp"
#include "korva/korva.hpp"

namespace korva::api {

PlanResult plan_map(const Deck&, const MapOptions&) { not_implemented_yet("plan_map"); }
PlanResult plan_windows(const Deck&, const WindowOptions&) { not_implemented_yet("plan_windows"); }
Deck deck_from_cif(const std::string&, const std::array<int, 3>&, const std::string&,
                   const CifOptions&) {
  not_implemented_yet("deck_from_cif");
}

}  // namespace korva::api
