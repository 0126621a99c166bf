#include "output/report.hpp"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/record.hpp"
#include "core/utf8_text.hpp"
#include "core/version.hpp"
#include "output/report_assets.hpp"
#include "output/results.hpp"
#include "output/run_state.hpp"

namespace korva {

std::string html_text(std::string_view text) {
  std::string out;
  for (char c : utf8_text(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void write_script_json(std::ostream& out, std::string_view json) {
  for (std::size_t at = 0; at < json.size();) {
    const std::size_t lt = std::min(json.find('<', at), json.size());
    out << json.substr(at, lt - at);
    if (lt < json.size()) out << "\\u003c";
    at = lt + 1;
  }
}

void write_page(std::ostream& out, const ReportPage& p) {
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<meta name=\"generator\" content=\"" << p.program << " " << kVersion << "\">\n"
      << "<title>" << p.program << ": " << html_text(p.title) << "</title>\n"
      << "<!-- The plots are drawn with uPlot " << kUplotVersion << ", under its licence:\n"
      << kUplotLicence << "-->\n"
      << "<style>\n" << kUplotStyle << "\n</style>\n"
      << "<style>\n" << p.style << "</style>\n</head>\n<body>\n"
      << p.body << "<script type=\"application/json\" id=\"" << p.data_id << "\">";
  write_script_json(out, p.data);
  out << "</script>\n"
      << "<script>\n" << kUplotScript << "\n</script>\n"
      << "<script>\n" << kReportPage << "</script>\n"
      << "<script>\n" << p.script << "</script>\n</body>\n</html>\n";
}

void write_report(std::ostream& out, const RunState& st, const FileNames& names) {
  std::ostringstream results;
  write_results(results, st, names, RunOutcome{0, ""});
  write_page(out, {"korva", rec::file_name(st.deck.title_line), kReportStyle, kReportBody,
                   "korva-results", results.view(), kReportScript});
}

}  // namespace korva
