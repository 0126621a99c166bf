// The program's files from a Result, byte for byte as korva writes them for
// the same run: the listing, the PostScript diagram, the profile file
// (.cal), the results document (JSON), the events table (CSV) and the
// interactive report (HTML). A file is written under a temporary name in its
// folder and put in place only when it is complete (all of it or nothing);
// every write is checked, and a failure throws RunError naming the file and
// the system's reason.
#pragma once

#include <string>

#include "korva/errors.hpp"
#include "korva/result.hpp"

namespace korva::api {

// The texts themselves.
std::string results_json(const Result& result);  // the --results document
std::string events_csv(const Result& result);    // the --events-csv table
std::string report_html(const Result& result);   // the --report page

// The files. The diagram and the profile file exist only for a complete run
// (RunError otherwise), as do the events table and the report.
void write_listing(const Result& result, const std::string& path);
void write_diagram(const Result& result, const std::string& path);
void write_profile(const Result& result, const std::string& path);
void write_results_json(const Result& result, const std::string& path);
void write_events_csv(const Result& result, const std::string& path);
void write_report(const Result& result, const std::string& path);

}  // namespace korva::api
