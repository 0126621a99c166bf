#include "run/korva.hpp"
#include "run/passes.hpp"
#include "run/result_files.hpp"

#include <istream>
#include <memory>
#include <ostream>

#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "crystal/report.hpp"
#include "measured/scale.hpp"
#include "output/diagram.hpp"
#include "output/listing.hpp"
#include "run/deck.hpp"
#include "core/fd_stream.hpp"
#include "core/listing_tail.hpp"
#include "core/record.hpp"
#include "core/progress.hpp"
#include "simulation/event_search.hpp"
#include "run/work_estimate.hpp"
#include "core/workers.hpp"

namespace korva {

namespace {

void banner(std::ostream& listing) {
  static const rec::Layout k(R"(( 30X, "****  KORVA-99  ****", /, 22X, A, / ))");
  listing << k("multiple diffraction in psi scans");
}

// The phases after the deck. Each returns false after writing the message
// that ends the run; a listing that can no longer be written ends it too.
bool run_phases(RunState& st, FileNames& names, rec::RecordFile& deck, std::ostream& listing,
                Workers& workers, const RunStreams& io, std::unique_ptr<Progress>& progress) {
  if (!lattice_setup(st.lattice, st.deck.hp, st.deck.kp, st.deck.lp, listing)) return false;
  // A long run shows its progress on the error stream: one estimated long
  // (or revised long by its phases) from its first second, any other once it
  // has run a few seconds.
  st.control.work = estimate_work(st, workers.size());
  progress = std::make_unique<Progress>(io.errors, io.errors_terminal, st.control.work.total(),
                                        "korva", kLongRun);
  progress->stage("crystal report");
  st.control.progress = progress.get();
  if (!crystal_report(st, listing) || !listing) return false;
  progress->stage("measured data");
  if (!measured_data(st, names, deck, listing) || !listing) return false;
  if (!wavelength_passes(st, listing, workers) || !listing) return false;
  scan_summary(st, names, listing);
  if (st.simulation.nevt > 0 && st.simulation.icmax > st.simulation.icmin) {
    uplot(st, listing);
  }
  return true;
}

// The diagram and the profile file, complete: each flushed, synced and
// closed, then both renamed over their final names. Returns false after
// the listing's message and the summary when one could not be written.
bool publish_outputs(Output& out, Control& control, std::ostream& listing) {
  for (StagedFile* f : {&out.ps, &out.cal}) {
    if (f->is_open() && !f->finish()) {
      static const rec::Layout k(R"(( /, /, 5X, A, /, " could not be written: ", A ))");
      listing << k(f->name(), f->error());
      control.failure = "could not write \"" + f->name() + "\": " + f->error();
      return false;
    }
  }
  for (StagedFile* f : {&out.cal, &out.ps}) {
    if (!f->publish()) {
      control.failure = "could not replace \"" + f->name() + "\": " + f->error();
      return false;
    }
  }
  return true;
}

}  // namespace

int korva(const RunStreams& io, FileNames& names, const Clock& clock) {
  // Everything goes to the listing through its tail, which a failed run
  // names on the error stream.
  ListingTail tail(io.listing.rdbuf());
  std::ostream listing(&tail);
  // The run state lives for this call only; leaving releases all of it,
  // and removes the temporaries of the outputs that were not published.
  auto st = std::make_unique<RunState>();
  st->control.timer.clock = clock;
  st->control.timer.zstarted = 0;
  // The threads of the passes, one per CPU the process may use, started now
  // so that they have their CPUs when the passes begin.
  Workers workers(cpu_count());
  ResultOutputs results;
  if (!open_result_files(io.results, results, io.errors)) return 1;

  chuk1(st->extinction);
  banner(listing);
  zeit(st->control.timer, listing);

  rec::RecordFile in(io.deck);
  std::unique_ptr<Progress> progress;
  bool ok = read_deck(in, *st, names, listing) &&
            prepare_outputs(*st, names, io.files, io.results, listing) &&
            run_phases(*st, names, in, listing, workers, io, progress);
  if (ok) zeit(st->control.timer, listing);
  // The outputs replace earlier ones only when the whole run, its listing
  // included, has been written.
  listing.flush();
  ok = ok && listing && publish_outputs(st->output, st->control, listing);
  listing.flush();
  if (progress) progress->finish(ok && listing);
  RunOutcome outcome;
  if (!listing) {
    outcome.failure =
        "could not write the listing (standard output): " + stream_error_text(io.listing.rdbuf());
    io.errors << "korva: " << outcome.failure << "\n";
    ok = false;
  } else if (!ok) {
    const std::string& why = st->control.failure;
    outcome.failure = why.empty() ? tail.last_message() : why;
    io.errors << "korva: the run failed: " << outcome.failure << "\n";
    // A deck mistake gets a second line: the line at fault and what was found there.
    if (!st->control.deck_hint.empty()) io.errors << "korva: " << st->control.deck_hint << "\n";
  }
  outcome.exit_status = ok ? 0 : 1;
  ok = publish_result_files(results, io.results, *st, names, io.files, outcome, io.errors) && ok;
  io.errors.flush();
  return ok ? 0 : 1;
}

}  // namespace korva
