// The report page of a planning run: one self-contained HTML file (as
// korva's report, output/report.hpp) that draws the results document of
// either mode: the psi-energy map with its curves coloured by the events'
// peak estimates and the crossings' table, or the table of reflections with
// their free windows over the turn.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace korva::plan {

// The page for the results document `results` of a run titled `title`.
void write_plan_report(std::ostream& out, const std::string& title, std::string_view results);

}  // namespace korva::plan
