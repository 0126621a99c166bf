#include "run/output_checks.hpp"

#include <ostream>
#include <string>
#include <vector>

#include "output/profile_file.hpp"
#include "core/output_collisions.hpp"
#include "core/record.hpp"

namespace korva {

namespace {

struct Named {
  const char* what;  // "the diagram file", ...
  std::string text;  // the name as the listing prints it ("" for a stream)
  FileId id;
};

void collision(const Named& out, const std::string& other, RunState& st, std::ostream& listing) {
  static const rec::Layout k(
      R"(( /, /, 5X, A, /, " ", A, " and ", A, " are the same file,", /, " check your input!" ))");
  listing << k(out.text, out.what, other);
  st.control.failure = std::string(out.what) + " \"" + rec::file_name(out.text) + "\" is " +
                       other + ": refused, so that it is not overwritten";
}

std::vector<Named> inputs_of(const RunState& st, const FileNames& names,
                             const StandardFiles& standard) {
  const char* deck = standard.deck_named ? "the deck" : "the deck (standard input)";
  std::vector<Named> inputs = {{deck, "", standard.deck},
                               {"the listing (standard output)", "", standard.listing}};
  if (st.deck.lmeas == 1) {
    inputs.push_back(
        {"the measured-data file", names.measfile, file_id(rec::file_name(names.measfile))});
  }
  return inputs;
}

// A name of the command line as the listing prints the deck's: in a field of
// 72 characters at least.
std::string listed_name(std::string name) {
  if (name.size() < 72) name.resize(72, ' ');
  return name;
}

// The outputs in the order they are checked: the diagram (its temporary
// exists already; its final name is compared), the profile file, then the
// results files of the command line.
std::vector<Named> outputs_of(const FileNames& names, const ResultFiles& results) {
  FileNames derived = names;
  const std::string calfile = profile_file_name(derived);
  std::vector<Named> outputs = {
      {"the diagram file", names.psfile, file_id(rec::file_name(names.psfile))},
      {"the profile file", calfile, file_id(rec::file_name(calfile))}};
  if (!results.json.empty()) {
    outputs.push_back({"the results document", listed_name(results.json), file_id(results.json)});
  }
  if (!results.events_csv.empty()) {
    outputs.push_back({"the events table", listed_name(results.events_csv), file_id(results.events_csv)});
  }
  if (!results.report.empty()) {
    outputs.push_back({"the report", listed_name(results.report), file_id(results.report)});
  }
  return outputs;
}

std::vector<RunFile> run_files(const std::vector<Named>& named) {
  std::vector<RunFile> files;
  for (const Named& n : named) files.push_back({n.what, n.id});
  return files;
}

}  // namespace

bool prepare_outputs(RunState& st, const FileNames& names, const StandardFiles& standard,
                     const ResultFiles& results, std::ostream& listing) {
  const std::vector<Named> outputs = outputs_of(names, results);
  if (const auto c = first_collision(run_files(outputs), run_files(inputs_of(st, names, standard)))) {
    collision(outputs[c->output], c->other, st, listing);
    return false;
  }
  return open_profile_file(st, names, listing);
}

std::string overwritten_by_results(const RunState& st, const FileNames& names,
                                   const StandardFiles& standard, const ResultFiles& results) {
  std::vector<Named> others = inputs_of(st, names, standard);
  std::vector<Named> outputs = outputs_of(names, results);
  outputs.erase(outputs.begin() + 2);  // the results document itself
  others.insert(others.end(), outputs.begin(), outputs.end());
  const auto c = first_collision({{"the results document", file_id(results.json)}}, run_files(others));
  return c ? c->other : "";
}

}  // namespace korva
