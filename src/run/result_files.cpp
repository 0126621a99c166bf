#include "run/result_files.hpp"

#include <ostream>
#include <string>

#include "output/events_csv.hpp"
#include "output/report.hpp"
#include "output/run_state.hpp"

namespace korva {

namespace {

bool open_one(const std::string& name, const char* what, StagedFile& f, std::ostream& errors) {
  if (name.empty() || f.open(name)) return true;
  errors << "korva: " << what << " \"" << name << "\" cannot be created: " << f.error() << "\n";
  return false;
}

bool finish_one(StagedFile& f, const char* what, std::ostream& errors) {
  if (f.finish()) return true;
  errors << "korva: could not write " << what << " \"" << f.name() << "\": " << f.error() << "\n";
  return false;
}

bool publish_one(StagedFile& f, std::ostream& errors) {
  if (!f.is_finished() || f.publish()) return true;
  errors << "korva: could not replace \"" << f.name() << "\": " << f.error() << "\n";
  return false;
}

}  // namespace

bool open_result_files(const ResultFiles& names, ResultOutputs& files, std::ostream& errors) {
  return open_one(names.json, "the results document", files.json, errors) &&
         open_one(names.events_csv, "the events table", files.csv, errors) &&
         open_one(names.report, "the report", files.html, errors);
}

bool stage_result_files(ResultOutputs& files, const ResultFiles& names, const RunState& st,
                        const FileNames& run_names, const StandardFiles& standard,
                        RunOutcome outcome, std::ostream& errors) {
  bool ok = true;
  // The table and the report of a complete run; a file that cannot be
  // written makes the run a failed one in the document.
  const auto complete_only = [&](StagedFile& f, const char* what, const std::string& name,
                                 const auto& write) {
    if (!f.is_open()) return;
    if (outcome.exit_status != 0) {
      f.discard();
      return;
    }
    write(f.stream());
    if (!finish_one(f, what, errors)) {
      ok = false;
      outcome = {1, std::string("could not write ") + what + " \"" + name + "\""};
    }
  };
  complete_only(files.csv, "the events table", names.events_csv,
                [&](std::ostream& out) { write_events_csv(out, st.simulation); });
  complete_only(files.html, "the report", names.report,
                [&](std::ostream& out) { write_report(out, st, run_names); });
  if (files.json.is_open()) {
    // A run refused for a collision may have failed because of this file.
    const std::string overwritten = overwritten_by_results(st, run_names, standard, names);
    if (!overwritten.empty()) {
      files.json.discard();
      errors << "korva: the results document \"" << names.json << "\" is not written: it is "
             << overwritten << "\n";
      return false;
    }
    write_results(files.json.stream(), st, run_names, outcome);
    ok = finish_one(files.json, "the results document", errors) && ok;
  }
  return ok;
}

bool publish_result_files(ResultOutputs& files, bool complete, std::ostream& errors) {
  bool ok = true;
  if (complete) {
    ok = publish_one(files.csv, errors) && publish_one(files.html, errors);
  } else {
    files.csv.discard();
    files.html.discard();
  }
  return publish_one(files.json, errors) && ok;
}

}  // namespace korva
