#include "plan/plan_report.hpp"

#include <ostream>

#include "output/report.hpp"
#include "plan/plan_assets.hpp"

namespace korva::plan {

void write_plan_report(std::ostream& out, const std::string& title, std::string_view results) {
  write_page(out, {"korva-plan", title, kPlanStyle, kPlanBody, "korva-plan-results", results,
                   kPlanScript});
}

}  // namespace korva::plan
