// korva-plan: planning measurements with korva's own event search and
// intensity model. "map" draws every event curve psi(energy) of a primary
// reflection over a band of energies; "windows" finds, for a list of
// reflections, the psi settings free of multiple diffraction.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <sstream>

#include "core/fd_stream.hpp"
#include "core/beam_energy.hpp"
#include "core/file_identity.hpp"
#include "core/input_file.hpp"
#include "core/output_collisions.hpp"
#include "core/progress.hpp"
#include "core/record.hpp"
#include "core/staged_file.hpp"
#include "core/version.hpp"
#include "core/workers.hpp"
#include "core/write_signals.hpp"
#include "crystal/sf_table.hpp"
#include "output/run_state.hpp"
#include "plan/checkpoint.hpp"
#include "run/deck.hpp"
#include "plan/command_line.hpp"
#include "plan/item_codec.hpp"
#include "plan/item_runner.hpp"
#include "plan/mpi_runner.hpp"
#include "plan/plan_items.hpp"
#include "plan/plan_outputs.hpp"
#include "plan/plan_report.hpp"
#include "plan/plan_setup.hpp"
#include "plan/planning_run.hpp"
#include "simulation/event_search.hpp"

namespace {

using namespace korva;
using namespace korva::plan;

// The FNV-1a sum of a file's bytes after h, read a piece at a time; h
// itself when the file cannot be read.
std::uint64_t file_sum(const std::string& name, std::uint64_t h) {
  std::string why;
  const int fd = open_regular_file(name, why);
  if (fd < 0) return h;
  std::array<char, 65536> buf{};
  for (ssize_t r; (r = ::read(fd, buf.data(), buf.size())) != 0;) {
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    h = fnv1a(std::string_view(buf.data(), static_cast<std::size_t>(r)), h);
  }
  ::close(fd);
  return h;
}

// The outputs asked for, staged: complete under their names or not at all,
// never over an input of the run or another output.
struct PlanOutput {
  const char* what;
  std::string name;
  StagedFile file;
};

// Refuses an output (or the checkpoint) that is an input of the run or
// another output, then opens the outputs.
void open_outputs(std::vector<std::unique_ptr<PlanOutput>>& outputs, const std::string& checkpoint,
                  const std::vector<RunFile>& inputs) {
  std::vector<RunFile> written;
  for (const auto& o : outputs) written.push_back({o->what, file_id(o->name), o->name});
  if (!checkpoint.empty()) written.push_back({"the checkpoint", file_id(checkpoint), checkpoint});
  if (const auto why = refused_output(written, inputs)) throw Failure(Phase::kOutputs, {}, *why);
  for (auto& o : outputs) {
    if (!o->file.open(o->name)) {
      throw Failure(
          Phase::kOutputs, {},
          std::string(o->what) + " \"" + o->name + "\" cannot be created: " + o->file.error());
    }
  }
}

// What the mode's items are called, and its stage of the progress.
struct ModeWords {
  const char* items;  // after a count
  const char* stage;
};

ModeWords mode_words(const PlanCommand& cmd) {
  return std::visit(ForMode{[](const MapCommand&) { return ModeWords{" wavelengths", "map"}; },
                            [](const WindowsCommand&) {
                              return ModeWords{" reflections", "windows"};
                            }},
                    cmd.request);
}

// The stream of the output named `name`, if it was asked for.
std::ostream* stream_of(std::vector<std::unique_ptr<PlanOutput>>& outputs, const std::string& name) {
  if (name.empty()) return nullptr;
  for (auto& o : outputs) {
    if (o->name == name) return &o->file.stream();
  }
  return nullptr;
}

// The listing on standard output and the files asked for, from the items'
// results; the files published together when all are complete.
void write_outputs(const PlanCommand& cmd, const PlanSetup& s, PlanResults& r,
                   std::vector<std::unique_ptr<PlanOutput>>& outputs) {
  const RunState& st = *s.st;
  std::ostringstream results;
  FdWriter out_buf(STDOUT_FILENO);
  std::ostream listing(&out_buf);
  const bool document = !cmd.results.empty() || !cmd.report.empty();
  const bool windows = std::holds_alternative<WindowsCommand>(cmd.request);
  write_documents(cmd, s, r, listing, document ? &results : nullptr,
                  windows ? stream_of(outputs, cmd.csv) : nullptr);
  listing.flush();
  if (!listing) {
    throw Failure(Phase::kWriting, {},
                  "could not write the listing (standard output): " + stream_error_text(&out_buf));
  }
  if (std::ostream* json = stream_of(outputs, cmd.results)) *json << results.view();
  if (std::ostream* html = stream_of(outputs, cmd.report)) {
    write_plan_report(*html, st.deck.title_line, results.view());
  }
  // One set: every file complete under its temporary name, then all renamed.
  for (auto& o : outputs) {
    if (!o->file.finish()) {
      throw Failure(
          Phase::kWriting, {},
          "could not write " + std::string(o->what) + " \"" + o->name + "\": " + o->file.error());
    }
  }
  for (auto& o : outputs) {
    if (!o->file.publish()) {
      throw Failure(Phase::kWriting, {},
                    "could not replace \"" + o->name + "\": " + o->file.error());
    }
  }
}

std::vector<std::unique_ptr<PlanOutput>> staged_outputs(const PlanCommand& cmd,
                                                        const PlanSetup& s) {
  std::vector<std::unique_ptr<PlanOutput>> outputs;
  for (const auto& [name, what] : {std::pair{cmd.results, "the results document"},
                                   std::pair{cmd.csv, "the CSV table"},
                                   std::pair{cmd.report, "the report"}}) {
    if (name.empty()) continue;
    outputs.push_back(std::make_unique<PlanOutput>());
    outputs.back()->what = what;
    outputs.back()->name = name;
  }
  std::vector<RunFile> inputs = {
      {"the deck", file_id(cmd.deck), cmd.deck},
      {"the listing (standard output)", descriptor_id(STDOUT_FILENO), ""}};
  if (const std::string& list = reflection_list(cmd); !list.empty()) {
    inputs.push_back({"the reflection list", file_id(list), list});
  }
  const std::string measured = rec::file_name(s.names.measfile);
  if (!measured.empty()) inputs.push_back({"the measured-data file", file_id(measured), measured});
  open_outputs(outputs, cmd.checkpoint, inputs);
  return outputs;
}

// Everything that shapes the items' results: the version, the command
// line, the deck, the measured-data file (the incident intensity) and the
// reflections of the list.
std::uint64_t fingerprint(const PlanCommand& cmd, const PlanSetup& s) {
  std::uint64_t h = fnv1a(std::string(kVersion));
  h = fnv1a(results_key(cmd), h);
  h = fnv1a(s.deck_text, h);
  const std::string measured = rec::file_name(s.names.measfile);
  h = fnv1a(measured, h);
  if (!measured.empty()) h = file_sum(measured, h);
  if (!reflection_list(cmd).empty()) {
    const auto& list = s.windows.reflections;
    h = fnv1a(std::string_view(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(Hkl)), h);
  }
  return h;
}

int run(const PlanCommand& cmd, const MpiContext& mpi) {
  PlanSetup s = set_up(cmd);
  // The outputs, the checkpoint and the progress are those of the writing
  // rank (the only one without MPI).
  std::vector<std::unique_ptr<PlanOutput>> outputs;
  if (mpi.writer()) outputs = staged_outputs(cmd, s);
  std::unique_ptr<Checkpoint> checkpoint;
  if (mpi.writer() && !cmd.checkpoint.empty()) {
    checkpoint = std::make_unique<Checkpoint>(cmd.checkpoint, fingerprint(cmd, s), s.items);
    if (checkpoint->kept() > 0) {
      std::cerr << "korva-plan: resuming from checkpoint \"" << cmd.checkpoint
                << "\": " << checkpoint->kept() << " of " << s.items
                << mode_words(cmd).items
                << " done\n";
    }
  }

  Workers workers(cpu_count());
  // The progress of a run that takes more than a second.
  constexpr double kPerItem = 1000;
  std::unique_ptr<Progress> progress;
  if (mpi.writer()) {
    progress = std::make_unique<Progress>(std::cerr, ::isatty(STDERR_FILENO) == 1,
                                          (s.items + 1) * kPerItem, "korva-plan");
    progress->stage("structure factors");
  }
  SfTable table;
  const SfTable* shared = nullptr;
  if (table_fits(*s.st, s.lambda_min)) {
#ifdef KORVA_MPI
    if (mpi.size > 1) {
      share_table(mpi, table, *s.st, s.lambda_min, workers);
    } else {
      fill_table(table, *s.st, s.lambda_min, workers);
    }
#else
    fill_table(table, *s.st, s.lambda_min, workers);
#endif
    shared = &table;
  }
  if (progress) {
    progress->advance(kPerItem * (1 + (checkpoint ? checkpoint->kept() : 0)));
    progress->stage(mode_words(cmd).stage);
  }
  std::vector<std::unique_ptr<RunState>> own(static_cast<std::size_t>(workers.size()));
  ItemRun job = item_run(cmd, s, shared, own);
  job.checkpoint = checkpoint.get();
  job.done = [&] {
    if (progress) progress->advance(kPerItem);
  };
  PlanResults results;
  start_results(cmd, s, results,
                std::holds_alternative<MapCommand>(cmd.request) ? stream_of(outputs, cmd.csv)
                                                                : nullptr);
  job.take = [&](int, std::string bytes) { take_item(cmd, results, bytes); };
#ifdef KORVA_MPI
  if (mpi.size > 1) {
    run_ranks(mpi, job, workers);
  } else {
    run_here(job, workers);
  }
#else
  run_here(job, workers);
#endif
  own.clear();
  if (!mpi.writer()) return 0;
  if (progress) progress->stage("outputs");
  write_outputs(cmd, s, results, outputs);
  if (checkpoint) checkpoint->remove();
  if (progress) progress->finish(true);
  return 0;
}

// The run's end: its status, after the message of a failure; in a job of
// several ranks a failure ends them all.
int finish(const MpiContext& mpi, int status, const std::string& failure) {
  if (!failure.empty()) {
#ifdef KORVA_MPI
    if (mpi.size > 1) mpi_fail(mpi, failure);
#endif
    std::istringstream lines(failure);
    for (std::string l; std::getline(lines, l);) std::cerr << "korva-plan: " << l << "\n";
  }
#ifdef KORVA_MPI
  mpi_finish(mpi);
#endif
  (void)mpi;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
#ifdef KORVA_MPI
  const MpiContext mpi = mpi_start(&argc, &argv);
#else
  const MpiContext mpi;
#endif
  PlanCommand cmd;
  // Help, the version and command-line mistakes are said once, by the writing rank.
  std::ostream quiet(nullptr);
  std::ostream& out = mpi.writer() ? std::cout : quiet;
  std::ostream& err = mpi.writer() ? std::cerr : quiet;
  if (auto done = parse_plan_command(argc, argv, cmd, out, err)) {
    if (std::cout.flush()) return finish(mpi, *done, "");
    return finish(mpi, 1, "could not write to standard output");
  }
  fail_writes_without_signals();
  install_cleanup_handlers();
  try {
    return finish(mpi, run(cmd, mpi), "");
  } catch (const Failure& f) {
    if (f.exit_status == kUsageStatus) {
      // A mistake of the command line, said as the parser says its mistakes;
      // in a job of several ranks it ends them all as a failure does.
      if (mpi.size > 1) return finish(mpi, kUsageStatus, f.what());
      return finish(mpi, refuse_command(err, f.what()), "");
    }
    // The reason, and the deck line at fault on a line of its own.
    return finish(mpi, f.exit_status, f.hint.empty() ? f.what() : f.what() + ("\n" + f.hint));
  } catch (const std::bad_alloc&) {
    return finish(mpi, 1, "not enough memory");
  }
}
