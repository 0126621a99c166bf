#include "run/output_checks.hpp"

#include <ostream>
#include <string>
#include <vector>

#include "output/profile_file.hpp"
#include "core/output_collisions.hpp"
#include "core/record.hpp"
#include "output/run_state.hpp"

namespace korva {

namespace {

struct Named {
  const char* what;  // "the diagram file", ...
  std::string text;  // the name as the listing prints it ("" for a stream)
  FileId id;
  const char* line = "";  // the deck line that names it, or that it is named after
  bool typed = false;     // the name stands on that line
};

// The deck line of a collision for the hint: the one of the name typed on
// the deck (the output's, else the input's), else the one the output is
// named after; none for files of the command line alone.
void collision_fault(const Named& out, const Named& in, DeckFault& fault) {
  const std::string name = rec::file_name(out.text);
  if (out.typed) {
    fault = {.line = out.line, .why = "names " + std::string(in.what)};
  } else if (in.typed) {
    fault = {.line = in.line,
             .why = "names " + std::string(out.what) +
                    (*out.line == '\0' ? " of the command line" : "") + " as well"};
  } else if (*out.line != '\0') {
    fault = {.line = out.line,
             .why = std::string(out.what) + " \"" + name + "\" named after it is " + in.what};
  }
}

void collision(const Named& out, const Named& in, const std::string& message, RunState& st,
               std::ostream& listing) {
  static const rec::Layout k(
      R"(( /, /, 5X, A, /, " ", A, " and ", A, " are the same file,", /, " check your input!" ))");
  listing << k(out.text, out.what, in.what);
  st.control.failure = message;
  collision_fault(out, in, st.control.fault);
}

std::vector<Named> inputs_of(const RunState& st, const FileNames& names,
                             const StandardFiles& standard) {
  const char* deck = standard.deck_named ? "the deck" : "the deck (standard input)";
  std::vector<Named> inputs = {{deck, "", standard.deck},
                               {"the listing (standard output)", "", standard.listing}};
  if (st.deck.lmeas == 1) {
    inputs.push_back({"the measured-data file", names.measfile,
                      file_id(rec::file_name(names.measfile)), "12", true});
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
  const bool measured = names.measfile.find_first_not_of(' ') != std::string::npos;
  std::vector<Named> outputs = {
      {"the diagram file", names.psfile, file_id(rec::file_name(names.psfile)), "2", true},
      {"the profile file", calfile, file_id(rec::file_name(calfile)), measured ? "12" : "2"}};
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
  for (const Named& n : named) files.push_back({n.what, n.id, rec::file_name(n.text)});
  return files;
}

}  // namespace

bool prepare_outputs(RunState& st, const FileNames& names, const StandardFiles& standard,
                     const ResultFiles& results, std::ostream& listing) {
  const std::vector<Named> outputs = outputs_of(names, results);
  const std::vector<Named> inputs = inputs_of(st, names, standard);
  const std::vector<RunFile> written = run_files(outputs);
  if (const auto c = first_collision(written, run_files(inputs))) {
    collision(outputs[c->output], c->input ? inputs[c->index] : outputs[c->index],
              collision_message(written, *c), st, listing);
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
  const auto c = first_collision({{"the results document", file_id(results.json), results.json}},
                                 run_files(others));
  return c ? c->other : "";
}

}  // namespace korva
