// The files of the planning report page, compiled into korva-plan (the build
// generates their definitions from src/plan/report/ with
// cmake/embed_assets.cmake); the charting library is korva's
// (output/report_assets.hpp).
#pragma once

#include <string_view>

namespace korva {

extern const std::string_view kPlanBody;    // src/plan/report/body.html
extern const std::string_view kPlanScript;  // src/plan/report/plan.js
extern const std::string_view kPlanStyle;   // src/plan/report/plan.css

}  // namespace korva
