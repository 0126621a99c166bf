// The work estimate of the progress against the runs it estimates: the
// items it counts before the passes (the index box's lines and points, the
// points that meet the sphere, the table's reflections, the grid, the fit's
// sums) against those the run treated, its growth with the index box as the
// search's items grow, the phases' shares on a short-wavelength run from the
// counted items against those from the run's, and the phases advancing the
// progress by the work of the estimate as the run revises it. No times: the
// bench (bench/estimate_report.cpp) compares the shares with measured ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "core/progress.hpp"
#include "core/record.hpp"
#include "core/workers.hpp"
#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "output/notes_listing.hpp"
#include "output/run_state.hpp"
#include "run/crystal_phase.hpp"
#include "run/deck.hpp"
#include "run/measured_phase.hpp"
#include "run/passes.hpp"
#include "run/work_estimate.hpp"
#include "support/base_deck.hpp"
#include "support/text_files.hpp"

namespace {

using namespace korva;
namespace fs = std::filesystem;

const fs::path kTmp = fs::temp_directory_path() / ("korva-estimate-" + std::to_string(::getpid()));

// The folder goes with the test process.
struct RemoveAtExit {
  ~RemoveAtExit() {
    std::error_code ec;
    fs::remove_all(kTmp, ec);
  }
} remove_at_exit;

constexpr int kCpus = 2;  // the team of the runs, and the estimate's CPUs

// An example deck, its diagram in the scratch folder (where its measured
// scan, a ".dat" file, is copied and named there), line 4 replaced when
// given.
std::string example(const std::string& name, const std::string& line4 = "") {
  fs::create_directories(kTmp);
  const fs::path examples = fs::path(KORVA_SOURCE_DIR) / "examples";
  std::istringstream in(korva_test::slurp(examples / (name + ".deck")));
  std::ostringstream out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == 2) line = (kTmp / (name + ".ps")).string();
    if (n == 4 && !line4.empty()) line = line4;
    const std::string named = line.substr(0, line.find_last_not_of(' ') + 1);
    if (n > 10 && fs::path(named).extension() == ".dat") {  // the measured scan
      fs::copy_file(examples / named, kTmp / named, fs::copy_options::overwrite_existing);
      line = (kTmp / named).string();
    }
    out << line << '\n';
  }
  return out.str();
}

// Silicon 222 behind a monochromator at a wavelength of lambda (one pass).
std::string silicon_at(double lambda) {
  return example("si222-cu", "1  " + std::to_string(lambda) + "  5.4309 1 1 1  60.04");
}

struct Counted {
  WorkCounts before, run;
  RunWork work;              // the estimate of the items counted before
  double total = 0, done = 0;  // the progress's revised total and its work done
};

// The deck through the phases up to the scan's books, with a progress that
// never shows (its threshold out of reach, the run over long before its
// clock would show it).
Counted run(const std::string& deck_text) {
  Counted c;
  auto st = std::make_unique<RunState>();
  chuk1(st->extinction);
  FileNames names;
  std::ostringstream listing, errors;
  std::istringstream deck(deck_text);
  rec::RecordFile in(deck);
  Workers workers(kCpus);
  write_notes(read_deck(in, *st, names), listing);
  Notes lattice_notes;
  const bool set_up = lattice_setup(st->lattice, st->deck.hp, st->deck.kp, st->deck.lp, lattice_notes);
  EXPECT_TRUE(set_up) << listing.str();
  if (!set_up) return c;
  c.before = count_work(*st);
  c.work = work_of(c.before, kCpus);
  st->control.work = c.work;
  Progress progress(errors, false, c.work.total(), "korva", 1e30);
  st->control.progress = &progress;
  crystal_phase(*st, listing);
  measured_phase(*st, names, in, listing);
  const bool ok = wavelength_passes(*st, listing, workers);
  EXPECT_TRUE(ok) << listing.str();
  c.run = counted_work(*st);
  c.total = progress.total();
  c.done = progress.done();
  progress.finish(false);
  return c;
}

// Within a relative tolerance.
::testing::AssertionResult near(double estimate, double actual, double tolerance) {
  if (std::fabs(estimate - actual) <= tolerance * std::fabs(actual)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << estimate << " against " << actual << " (tolerance "
                                       << tolerance << ")";
}

struct CountCase {
  const char* name;
  std::string deck;
  bool one_line;       // one pass: the box is the run's exactly
  double meeting;      // relative tolerance of the points that meet the sphere
  double reflections;  // of the table's reflections (0: not compared, a handful)
};

TEST(WorkEstimate, CountsTheItemsTheRunTreats) {
  // A small box has many reflections on the cubic group's mirrors and axes,
  // whose orbits are smaller: silicon at 0.3 A has a third more orbits than
  // the general ones the estimate counts.
  const CountCase cases[] = {
      {"silicon, Cu K-alpha doublet, the whole turn", example("si222-cu"), false, 0.1, 0},
      {"silicon at 0.3 A, one line", silicon_at(0.3), true, 0.05, 0.4},
      {"silicon at 0.15 A, one line", silicon_at(0.15), true, 0.05, 0.25},
      {"paracetamol, monoclinic, 20 atoms", example("paracetamol030-cu"), false, 0.05, 0.25},
      {"alpha-quartz, trigonal, acentric with f''", example("quartz001-cu"), false, 0.1, 0.25},
      {"silicon 200 with its measured scan", example("si200-cu"), false, 0.1, 0},
  };
  for (const CountCase& k : cases) {
    SCOPED_TRACE(k.name);
    const Counted c = run(k.deck);
    const WorkCounts& b = c.before;
    const WorkCounts& r = c.run;
    EXPECT_EQ(b.passes, r.passes);
    EXPECT_TRUE(b.table && r.table);
    // The box of the first line's wavelength; a doublet's second line is
    // within one index of it on each axis.
    if (k.one_line) {
      EXPECT_EQ(b.lines, r.lines);
      EXPECT_EQ(b.visited, r.visited);
    } else {
      EXPECT_TRUE(near(b.lines, r.lines, 0.1));
      EXPECT_TRUE(near(b.visited, r.visited, 0.1));
    }
    EXPECT_TRUE(near(b.meeting, r.meeting, k.meeting));
    EXPECT_EQ(b.images, r.images);
    if (k.reflections > 0) {
      EXPECT_TRUE(near(b.reflections, r.reflections, k.reflections));
    }
    EXPECT_EQ(b.terms, r.terms);
    EXPECT_EQ(b.grid, r.grid);
    EXPECT_EQ(b.fit_points, r.fit_points);
    // The profile's lines lie between the listing's bound and the points.
    EXPECT_LE(r.profile_lines, r.meeting);
    EXPECT_LE(b.profile_lines, b.meeting);
  }
}

// The search's work grows with the index box as the points it treats do:
// eight times the box and the sphere's points for half the wavelength.
TEST(WorkEstimate, GrowsWithTheIndexBoxAsTheSearch) {
  const double lambdas[] = {0.6, 0.3, 0.15};
  Counted c[3];
  for (int i = 0; i < 3; ++i) c[i] = run(silicon_at(lambdas[i]));
  const auto walks = [](const RunWork& w) { return w.passes * (w.orbits + w.search); };
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(lambdas[i]);
    const double estimated = walks(c[i].work) / walks(c[i - 1].work);
    const double counted = walks(work_of(c[i].run, kCpus)) / walks(work_of(c[i - 1].run, kCpus));
    EXPECT_TRUE(near(estimated, counted, 0.1));
    EXPECT_TRUE(near(c[i].before.visited / c[i - 1].before.visited,
                     c[i].run.visited / c[i - 1].run.visited, 0.02));
    EXPECT_TRUE(near(c[i].run.meeting / c[i - 1].run.meeting, 8.0, 0.2));
    EXPECT_TRUE(near(estimated, 8.0, 0.2));
  }
  // And so the table's reflections, one orbit of the cubic group each.
  EXPECT_TRUE(near(c[2].run.reflections / c[1].run.reflections, 8.0, 0.2));
}

// A short wavelength (silicon at 0.12 A on the base deck's short scan: a
// box of 181^3 points, 1.8 million of them meeting the sphere): the walk for
// the table's orbits and the event search hold the run, in the estimate as
// in the work of the run's own items, and each phase of the pass has the
// share of the pass's work there that the run's items give it.
TEST(WorkEstimate, ShortWavelengthSharesAreThoseOfTheRunsItems) {
  fs::create_directories(kTmp);
  const Counted c = run(korva_test::base_deck(
      {{2, (kTmp / "d.ps").string()}, {4, "1  0.12  5.4309 1 1 1  60.04"}}, 10));
  const RunWork e = c.work;
  const RunWork r = work_of(c.run, kCpus);
  const auto shares = [](const RunWork& w) {
    const double pass = w.structure_factors + w.passes * (w.orbits + w.search + w.profile);
    return std::array<double, 4>{w.passes * w.orbits / pass, w.structure_factors / pass,
                                 w.passes * w.search / pass, w.passes * w.profile / pass};
  };
  const std::array<double, 4> se = shares(e), sr = shares(r);
  const char* names[] = {"orbits walk", "table", "search", "profile"};
  for (std::size_t i = 0; i < se.size(); ++i) EXPECT_NEAR(se[i], sr[i], 0.05) << names[i];
  const auto walks = [](const RunWork& w) { return w.passes * (w.orbits + w.search) / w.total(); };
  EXPECT_GT(walks(e), 0.8);
  EXPECT_GT(walks(r), 0.8);
  EXPECT_GT(c.run.meeting, 1e6);
}

// The phases replace the estimate's counts with the run's own (the lines
// and points of the walks, the table's reflections, the profile's lines)
// and advance the progress by the work of every phase up to the files: at
// the end of the scan's books the work done is the revised total less the
// files' share.
TEST(WorkEstimate, PhasesAdvanceTheProgressByTheirRevisedWork) {
  const std::string decks[] = {example("si222-cu"), silicon_at(0.3), example("paracetamol030-cu"),
                               example("si200-cu")};
  for (const std::string& deck : decks) {
    const Counted c = run(deck);
    WorkCounts revised = c.before;
    revised.lines = c.run.lines;
    revised.visited = c.run.visited;
    revised.meeting = c.run.meeting;
    revised.reflections = c.run.reflections;
    revised.profile_lines = c.run.profile_lines;
    const RunWork w = work_of(revised, kCpus);
    // Each revision and advance rounds to whole units.
    const double rounding = 1e-6 * w.total() + 1e5;
    EXPECT_NEAR(c.total, w.total(), rounding);
    EXPECT_NEAR(c.done, w.total() - w.files, rounding);
  }
}

TEST(Progress, RevisionsReplaceAShareOfTheTotal) {
  std::ostringstream errors;
  Progress p(errors, false, 1000.0, "korva", 1e30);
  p.revise(400.0, 100.0);
  EXPECT_EQ(p.total(), 700.0);
  p.revise(0.0, 300.0);
  EXPECT_EQ(p.total(), 1000.0);
  p.advance(250.0);
  p.advance(250.0);
  EXPECT_EQ(p.done(), 500.0);
  p.finish(true);
  EXPECT_EQ(errors.str(), "");  // a run over at once shows nothing
}

}  // namespace
