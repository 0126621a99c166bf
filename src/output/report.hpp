// The interactive report of a run: one self-contained HTML file that shows,
// in any current browser and offline, the psi scan (calculated and measured)
// with every listed event marked and labelled, the psi-lambda map of the
// events over the spectral band, the event table, the run's parameters and
// the crystal report. The page's data are the results document of the run
// (output/results), embedded as it is; its script, its style and the
// charting library (uPlot) are compiled into the program
// (output/report_assets) and written into the page.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "output/run_state.hpp"

namespace korva {

// Writes the report of a complete run; the stream's state tells whether
// every write succeeded.
void write_report(std::ostream& out, const RunState& st, const FileNames& names);

// One self-contained page: the program's style, body and script around its
// data (a JSON document in <script type="application/json" id=data_id>),
// with the charting library and its licence and the scripts every page
// shares (output/report/page.js).
struct ReportPage {
  std::string_view program;  // "korva", "korva-plan": the generator and the title's start
  std::string title;
  std::string_view style, body;
  std::string_view data_id, data;
  std::string_view script;
};
void write_page(std::ostream& out, const ReportPage& p);

// Text for an HTML element or attribute, in UTF-8 (core/utf8_text.hpp), with
// & < > " as entities.
std::string html_text(std::string_view s);

// JSON text inside a <script> element: "<" (found only inside strings) as
// \u003c, so that no "</script>" or "<!--" of a title ends the element.
void write_script_json(std::ostream& out, std::string_view json);

}  // namespace korva
