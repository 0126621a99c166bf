// korva-plan: planning measurements with korva's own event search and
// intensity model. "map" draws every event curve psi(energy) of a primary
// reflection over a band of energies; "windows" finds, for a list of
// reflections, the psi settings free of multiple diffraction.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>

#include "core/fd_stream.hpp"
#include "core/file_identity.hpp"
#include "core/progress.hpp"
#include "core/record.hpp"
#include "core/staged_file.hpp"
#include "core/workers.hpp"
#include "crystal/sf_table.hpp"
#include "plan/command_line.hpp"
#include "plan/plan_outputs.hpp"
#include "plan/plan_report.hpp"
#include "plan/planning_run.hpp"
#include "simulation/event_search.hpp"

namespace {

using namespace korva;
using namespace korva::plan;

// The whole text of an input file of the command line.
std::string read_input(const std::string& name, const char* what) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat s {};
  int error = fd < 0 ? errno : 0;
  if (fd >= 0 && ::fstat(fd, &s) == 0 && S_ISDIR(s.st_mode)) error = EISDIR;
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    throw PlanError(std::string("cannot read ") + what + " \"" + name + "\": " +
                    system_error_text(error));
  }
  FdReader buf(fd);
  std::istream in(&buf);
  std::ostringstream text;
  text << in.rdbuf();
  const bool bad = in.bad();
  ::close(fd);
  if (bad) throw PlanError(std::string("cannot read ") + what + " \"" + name + "\"");
  return text.str();
}

// The outputs asked for, staged: complete under their names or not at all,
// never over an input of the run or another output.
struct PlanOutput {
  const char* what;
  std::string name;
  StagedFile file;
};

void open_outputs(std::vector<std::unique_ptr<PlanOutput>>& outputs,
                  const std::vector<std::pair<std::string, const char*>>& inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    PlanOutput& o = *outputs[i];
    const FileId id = file_id(o.name);
    for (const auto& [name, what] : inputs) {
      if (!name.empty() && same_file(id, file_id(name))) {
        throw PlanError(std::string(o.what) + " \"" + o.name + "\" would overwrite " + what);
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (same_file(id, file_id(outputs[j]->name))) {
        throw PlanError(std::string(o.what) + " \"" + o.name + "\" is also " + outputs[j]->what);
      }
    }
  }
  for (auto& o : outputs) {
    if (!o->file.open(o->name)) {
      throw PlanError(std::string(o->what) + " \"" + o->name + "\" cannot be created: " +
                      o->file.error());
    }
  }
}

int run(const PlanCommand& cmd) {
  const std::string deck_text = with_radiation(read_input(cmd.deck, "the deck"), cmd.radiation);
  FileNames names;
  std::unique_ptr<RunState> st = read_plan_deck(deck_text, cmd.deck, names);
  const Deck& deck = st->deck;
  const std::array<int, 3> own{deck.hp, deck.kp, deck.lp};
  const bool map = cmd.mode == PlanCommand::Mode::map;

  // The map's primary; the windows' reflections.
  WindowsRequest windows = cmd.windows;
  WindowsChoice choice{cmd.hkl_file, cmd.dmin, 0};
  if (map) {
    const std::array<int, 3> hkl = cmd.hkl.value_or(own);
    const std::string why = set_primary(*st, hkl, own, deck.fpin, deck.phin);
    if (!why.empty()) {
      throw PlanError("the primary reflection " + std::to_string(hkl[0]) + " " +
                      std::to_string(hkl[1]) + " " + std::to_string(hkl[2]) + ": " + why);
    }
  } else if (!cmd.hkl_file.empty()) {
    std::istringstream in(read_input(cmd.hkl_file, "the reflection list"));
    windows.reflections = read_hkl_file(in, cmd.hkl_file);
  } else {
    windows.reflections = reflections_to(*st, cmd.dmin, choice.beyond);
  }

  std::vector<std::unique_ptr<PlanOutput>> outputs;
  for (const auto& [name, what] : {std::pair{cmd.results, "the results document"},
                                   std::pair{cmd.csv, "the CSV table"},
                                   std::pair{cmd.report, "the report"}}) {
    if (name.empty()) continue;
    outputs.push_back(std::make_unique<PlanOutput>());
    outputs.back()->what = what;
    outputs.back()->name = name;
  }
  open_outputs(outputs, {{cmd.deck, "the deck"},
                         {cmd.hkl_file, "the reflection list"},
                         {rec::file_name(names.measfile), "the measured-data file"}});

  // One table of structure factors for every primary and wavelength.
  Workers workers(cpu_count());
  float lambda_min = shortest_wavelength(st->radiation);
  if (map) {
    lambda_min = std::min(wavelength_of(cmd.map.from, cmd.map.energy),
                          wavelength_of(cmd.map.to, cmd.map.energy));
    for (double v : cmd.map.at) lambda_min = std::min(lambda_min, wavelength_of(v, cmd.map.energy));
  }
  const int items = map ? cmd.map.steps + 1 + static_cast<int>(cmd.map.at.size())
                        : static_cast<int>(windows.reflections.size());
  constexpr int kShownFrom = 200;  // items from which the progress is shown
  constexpr double kPerItem = 1000;
  std::unique_ptr<Progress> progress;
  if (items >= kShownFrom) {
    progress = std::make_unique<Progress>(std::cerr, ::isatty(STDERR_FILENO) == 1,
                                          (items + 1) * kPerItem, "korva-plan");
    progress->stage("structure factors");
  }
  SfTable table;
  const SfTable* shared = nullptr;
  if (index_limit(1.0f / lambda_min, std::max({st->lattice.a, st->lattice.b, st->lattice.c})) <
      kTableIndexLimit / 2) {
    fill_table(table, *st, lambda_min, workers);
    shared = &table;
  }
  if (progress) {
    progress->advance(kPerItem);
    progress->stage(map ? "map" : "windows");
  }
  const auto done = [&] {
    if (progress) progress->advance(kPerItem);
  };

  PlanRun about{st.get(), cmd.deck, deck.radline, workers.size()};
  std::ostringstream results;
  FdWriter out_buf(STDOUT_FILENO);
  std::ostream listing(&out_buf);
  std::string title = deck.title_line;
  const bool document = !cmd.results.empty() || !cmd.report.empty();
  if (map) {
    const PsiMap m = psi_map(*st, shared, cmd.map, workers);
    map_listing(listing, about, cmd.map, m);
    if (document) map_results(results, about, cmd.map, m);
    for (auto& o : outputs) {
      if (o->name == cmd.csv) map_csv(o->file.stream(), m);
    }
  } else {
    const std::vector<ReflectionWindows> w = psi_windows(*st, shared, windows, workers, done);
    windows_listing(listing, about, windows, choice, w);
    if (document) windows_results(results, about, windows, choice, w);
    for (auto& o : outputs) {
      if (o->name == cmd.csv) windows_csv(o->file.stream(), w);
    }
  }
  listing.flush();
  if (progress) progress->finish(static_cast<bool>(listing));
  if (!listing) {
    throw PlanError("could not write the listing (standard output): " +
                    stream_error_text(&out_buf));
  }
  for (auto& o : outputs) {
    if (o->name == cmd.results) o->file.stream() << results.view();
    if (o->name == cmd.report) write_plan_report(o->file.stream(), title, results.view());
  }
  for (auto& o : outputs) {
    if (!o->file.commit()) {
      throw PlanError("could not write " + std::string(o->what) + " \"" + o->name +
                      "\": " + o->file.error());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  PlanCommand cmd;
  if (auto done = parse_plan_command(argc, argv, cmd, std::cout, std::cerr)) {
    if (std::cout.flush()) return *done;
    std::cerr << "korva-plan: could not write to standard output\n";
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  install_cleanup_handlers();
  try {
    return run(cmd);
  } catch (const PlanError& e) {
    std::istringstream lines(e.what());
    for (std::string l; std::getline(lines, l);) std::cerr << "korva-plan: " << l << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "korva-plan: not enough memory\n";
    return 1;
  }
}
