// The files of the interactive report, compiled into the program (the build
// generates their definitions from src/output/report/ and third_party/uplot/
// with cmake/embed_assets.cmake), so that a report is complete wherever the
// program runs: the page's body, its script and style, and uPlot, the
// charting library, with its licence.
#pragma once

#include <string_view>

namespace korva {

extern const std::string_view kReportBody;    // src/output/report/body.html
extern const std::string_view kReportScript;  // src/output/report/report.js
extern const std::string_view kReportStyle;   // src/output/report/report.css
extern const std::string_view kReportPage;    // src/output/report/page.js: what every page shares
extern const std::string_view kUplotScript;   // third_party/uplot/uPlot.iife.min.js
extern const std::string_view kUplotStyle;    // third_party/uplot/uPlot.min.css
extern const std::string_view kUplotLicence;  // third_party/uplot/LICENSE

// The version of the vendored uPlot (third_party/uplot/README.md).
inline constexpr std::string_view kUplotVersion = "1.6.32";

}  // namespace korva
