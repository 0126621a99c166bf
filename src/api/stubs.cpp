// The functions of the API not written yet.
#include "api/not_yet.hpp"
#include "korva/korva.hpp"

namespace korva::api {

PlanResult plan_map(const Deck&, const MapOptions&) { not_implemented_yet("plan_map"); }
PlanResult plan_windows(const Deck&, const WindowOptions&) { not_implemented_yet("plan_windows"); }

}  // namespace korva::api
