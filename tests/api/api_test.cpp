// The public C++ API against the program: every example deck run by the
// library gives the program's listing, results document, diagram, profile
// file and events table; decks read and written back are the same bytes; a
// changed field runs like the edited deck file; a refused deck throws with
// the program's message and hint; runs in two threads at once give what
// they give one after the other; a cancelled run leaves nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/run_binary.hpp"
#include "../support/stamps.hpp"
#include "../support/text_files.hpp"
#include "korva/korva.hpp"

namespace {

namespace fs = std::filesystem;
using korva_test::mask_diagram;
using korva_test::mask_listing;
using korva_test::run_binary;
using korva_test::slurp;
using korva_test::WorkFolder;

const fs::path kExamples = fs::path(KORVA_SOURCE_DIR) / "examples";

// The working folder of the process for one scope: the library takes the
// names of lines 2 and 12 in it, as the program does.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path old_;
};

std::vector<std::string> example_decks() {
  std::vector<std::string> decks;
  for (const fs::directory_entry& e : fs::directory_iterator(kExamples)) {
    if (e.path().extension() == ".deck") decks.push_back(e.path().stem().string());
  }
  std::sort(decks.begin(), decks.end());
  return decks;
}

// A folder with the example's deck and every data file of the examples.
WorkFolder example_folder(const std::string& name) {
  WorkFolder w("api-" + name);
  for (const fs::directory_entry& e : fs::directory_iterator(kExamples)) {
    if (e.is_regular_file() && e.path().extension() != ".md") {
      fs::copy_file(e.path(), w.dir / e.path().filename());
    }
  }
  fs::copy_file(kExamples / (name + ".deck"), w.dir / "deck");
  return w;
}

std::vector<std::string> files_of(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Examples : public testing::TestWithParam<std::string> {};

TEST_P(Examples, LibraryWritesTheProgramsOutputs) {
  const std::string name = GetParam();
  const WorkFolder program = example_folder(name);
  const korva_test::Outcome o = run_binary(
      {.folder = program.dir,
       .args = {"--results", "r.json", "--events-csv", "e.csv", "--report", "r.html", "deck"},
       .input = ""});
  ASSERT_EQ(o.status, 0) << o.errors;

  const WorkFolder library = example_folder(name);
  const std::vector<std::string> before = files_of(library.dir);
  korva::api::Result r;
  {
    const InFolder here(library.dir);
    r = korva::api::simulate(korva::api::read_deck_file("deck"));
  }
  // The run itself writes nothing.
  EXPECT_EQ(files_of(library.dir), before);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(mask_listing(r.listing), mask_listing(o.output));
  EXPECT_EQ(korva::api::results_json(r), slurp(program.dir / "r.json"));
  EXPECT_EQ(korva::api::events_csv(r), slurp(program.dir / "e.csv"));

  const fs::path out = library.dir / "out";
  fs::create_directory(out);
  const std::string ps = *r.deck.diagram_file;
  std::string cal = ps.substr(0, ps.size() - 3) + ".cal";
  if (r.deck.measured_file) {
    const std::string& m = *r.deck.measured_file;
    cal = m.substr(0, m.size() - 4) + ".cal";
  }
  korva::api::write_diagram(r, (out / "d.ps").string());
  korva::api::write_profile(r, (out / "p.cal").string());
  korva::api::write_report(r, (out / "r.html").string());
  korva::api::write_listing(r, (out / "l.lst").string());
  EXPECT_EQ(mask_diagram(slurp(out / "d.ps")), mask_diagram(slurp(program.dir / ps)));
  EXPECT_EQ(slurp(out / "p.cal"), slurp(program.dir / cal));
  EXPECT_EQ(slurp(out / "r.html"), slurp(program.dir / "r.html"));
  EXPECT_EQ(slurp(out / "l.lst"), r.listing);
  EXPECT_EQ(files_of(out), (std::vector<std::string>{"d.ps", "l.lst", "p.cal", "r.html"}));
}

TEST_P(Examples, ReadAndWrittenBackIsTheSameBytes) {
  const std::string text = slurp(kExamples / (GetParam() + ".deck"));
  const korva::api::Deck d = korva::api::read_deck_text(text);
  EXPECT_EQ(korva::api::to_text(d), text);
  // A copy made field by field (no text kept) reads back as the same values.
  korva::api::Deck fresh = d;
  fresh.source = nullptr;
  const korva::api::Deck again = korva::api::read_deck_text(korva::api::to_text(fresh));
  EXPECT_EQ(again.cell, d.cell);
  EXPECT_EQ(again.atoms.size(), d.atoms.size());
  for (std::size_t j = 0; j < d.atoms.size(); ++j) {
    EXPECT_EQ(again.atoms[j].xyz, d.atoms[j].xyz);
    EXPECT_EQ(again.atoms[j].b, d.atoms[j].b);
    EXPECT_EQ(again.atoms[j].occupancy, d.atoms[j].occupancy);
  }
  EXPECT_EQ(again.primary.hkl, d.primary.hkl);
  EXPECT_EQ(again.ub, d.ub);
  EXPECT_EQ(again.measured_file, d.measured_file);
  EXPECT_EQ(korva::api::to_text(again), korva::api::to_text(fresh));
}

INSTANTIATE_TEST_SUITE_P(Api, Examples, testing::ValuesIn(example_decks()));

TEST(DeckText, OddRecordsKeptAsRead) {
  // Carriage returns, blank records before free lines, a line split over
  // two records, a missing last line end, text after the last line.
  const std::string text =
      "Silicon 222\r\nsi.ps\r\n\r\n5.4309 5.4309\n 5.4309 90. 90. 90.\nCu\n0.02,0.02 150. 5. "
      "0.003\n-180. 180. 20. 1 1.0 0.\n227 1 1\nSiv     0.        0.    0\n"
      "1 0.0416667 0.125 0.125 0.125 0.0039 0.0039 0.0039 0. 0. 0.\n2 2 2 0. 0. -5. 5.\n\n  ";
  korva::api::Deck d = korva::api::read_deck_text(text);
  EXPECT_EQ(korva::api::to_text(d), text);
  EXPECT_EQ(d.cell[2], 5.4309f);
  EXPECT_EQ(d.title, "Silicon 222");
  ASSERT_EQ(d.warnings.size(), 1u);  // the comma between digits of line 5
  // One value changed: only its line is written anew.
  d.threshold = 0.5f;
  const std::string changed = korva::api::to_text(d);
  EXPECT_NE(changed.find("\n-180. 180. 20. 1 0.5 0.\n"), std::string::npos) << changed;
  EXPECT_EQ(changed.substr(0, 80), text.substr(0, 80));
  EXPECT_EQ(korva::api::read_deck_text(changed).threshold, 0.5f);
}

TEST(DeckText, ChangedValuesReadBackAsTheSameFloats) {
  korva::api::Deck d = korva::api::read_deck_file((kExamples / "si222-cu.deck").string());
  // (a cell korva accepts with Cu radiation; any atom position)
  const float cells[] = {5.1f, 5.4309f, 7.1234567f, 10.0f, 3.3333333f, 100.00001f};
  const float values[] = {0.1f, 1e-7f, 123456.789f, -3.3333333f, 1e20f, 0.0f};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const float v = values[i];
    d.cell[0] = cells[i];
    d.atom_types[0].f_prime = std::fabs(v) < 1e5f && std::fabs(v) > 1e-3f ? v : 0.25f;
    d.atoms[0].xyz[1] = v;
    const korva::api::Deck back = korva::api::read_deck_text(korva::api::to_text(d));
    EXPECT_EQ(back.cell[0], d.cell[0]) << v;
    EXPECT_EQ(back.atom_types[0].f_prime, d.atom_types[0].f_prime) << v;
    EXPECT_EQ(back.atoms[0].xyz[1], v) << v;
  }
  d.diagram_file = std::string(73, 'x');
  EXPECT_THROW(korva::api::to_text(d), korva::api::RunError);
}

TEST(DeckText, ADeckThatCannotBeReadThrowsRunError) {
  try {
    korva::api::read_deck_file(kExamples.string());
    ADD_FAILURE();
  } catch (const korva::api::RunError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read the deck \"" + kExamples.string() + "\": is a folder");
  }
  EXPECT_THROW(korva::api::read_deck_file("/nonexistent/deck"), korva::api::RunError);
}

// A field changed in the library runs as the deck file edited by hand.
TEST(DeckText, ChangedFieldRunsLikeTheEditedFile) {
  std::string text = slurp(kExamples / "si222-cu.deck");
  const std::string line6 = "-180. 180. 20. 1 1.0 0.\n";
  const std::string line10 = "2 2 2 0. 0. -5. 5.\n";
  text.replace(text.find(line6), line6.size(), "-90. 90. 20. 1 2.5 0.\n");
  text.replace(text.find(line10), line10.size(), "2 2 2 0. 0. -3. 3.\n");
  const WorkFolder w("api-edited");
  w.put("deck", text);
  const korva_test::Outcome o =
      run_binary({.folder = w.dir, .args = {"--results", "r.json", "deck"}, .input = ""});
  ASSERT_EQ(o.status, 0) << o.errors;

  korva::api::Deck d = korva::api::read_deck_file((kExamples / "si222-cu.deck").string());
  d.psi_range = {-90.0f, 90.0f};
  d.threshold = 2.5f;
  d.primary.psi_interval = {-3.0f, 3.0f};
  const korva::api::Result r = korva::api::simulate(d);
  EXPECT_EQ(mask_listing(r.listing), mask_listing(o.output));
  EXPECT_EQ(korva::api::results_json(r), slurp(w.dir / "r.json"));
}

// Every end-to-end case that the program refuses with a deck line named on
// standard error: the library throws DeckError with the same message, line
// and hint. (A diagram that cannot be created is no failure of the
// library, which writes it only when asked to.)
TEST(DeckErrors, CarryTheProgramsMessageAndHint) {
  const fs::path e2e = fs::path(KORVA_SOURCE_DIR) / "tests" / "e2e";
  int cases = 0;
  for (const fs::directory_entry& c : fs::directory_iterator(e2e)) {
    if (c.path().filename() == "diagram-unwritable") continue;
    if (!fs::exists(c.path() / "stderr") || slurp(c.path() / "status") != "1\n") continue;
    const std::vector<std::string> lines = korva_test::lines_of(slurp(c.path() / "stderr"));
    const std::string failed = "korva: the run failed: ";
    std::string message, hint;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(failed, 0) != 0) continue;
      message = lines[i].substr(failed.size());
      if (i + 1 < lines.size() && lines[i + 1].rfind("korva: deck line ", 0) == 0) {
        hint = lines[i + 1].substr(7);
      }
    }
    if (hint.empty()) continue;
    SCOPED_TRACE(c.path().filename().string());
    const WorkFolder w("api-e2e");
    for (const fs::directory_entry& f : fs::directory_iterator(c.path())) {
      fs::copy(f.path(), w.dir / f.path().filename(), fs::copy_options::recursive);
    }
    const InFolder here(w.dir);
    try {
      korva::api::simulate(korva::api::read_deck_file("deck"));
      ADD_FAILURE() << "no error";
    } catch (const korva::api::DeckError& e) {
      EXPECT_EQ(e.what(), message);
      EXPECT_EQ(korva_test::mask_folder(e.hint, w.dir), hint);
      EXPECT_EQ(hint.rfind("deck line " + e.line, 0), 0u) << e.line;
      if (e.result) {
        EXPECT_EQ(e.result->status.failure, message);
        EXPECT_EQ(mask_listing(e.result->listing),
                  mask_listing(slurp(c.path() / "listing")));
      }
    }
    ++cases;
  }
  EXPECT_GE(cases, 5);
}

// A run refused after its deck was read: the error holds the failed run,
// whose document is the program's.
TEST(DeckErrors, HoldTheFailedRunsDocument) {
  const fs::path deck = fs::path(KORVA_SOURCE_DIR) / "tests" / "e2e" / "absent-primary" / "deck";
  const WorkFolder w("api-failed");
  fs::copy_file(deck, w.dir / "deck");
  const korva_test::Outcome o =
      run_binary({.folder = w.dir, .args = {"--results", "r.json", "deck"}, .input = ""});
  ASSERT_EQ(o.status, 1);
  try {
    korva::api::simulate(korva::api::read_deck_file(deck.string()));
    ADD_FAILURE() << "no error";
  } catch (const korva::api::DeckError& e) {
    ASSERT_TRUE(e.result);
    EXPECT_EQ(e.line, "10");
    EXPECT_EQ(e.result->exit_status, 1);
    EXPECT_FALSE(e.result->status.complete);
    EXPECT_FALSE(e.result->profile);
    EXPECT_EQ(korva::api::results_json(*e.result), slurp(w.dir / "r.json"));
    EXPECT_THROW(korva::api::write_diagram(*e.result, (w.dir / "d.ps").string()),
                 korva::api::RunError);
  }
}

TEST(Threads, TwoRunsAtOnceGiveWhatTheyGiveAlone) {
  const korva::api::Deck decks[2] = {
      korva::api::read_deck_file((kExamples / "si222-cu.deck").string()),
      korva::api::read_deck_file((kExamples / "diamond222-cu.deck").string())};
  const korva::api::RunOptions two{.cpus = 2};
  const WorkFolder w("api-threads");
  // What a run leaves: its document, listing, diagram and profile file.
  const auto outputs = [&](const korva::api::Result& r, const std::string& tag) {
    const fs::path ps = w.dir / (tag + ".ps"), cal = w.dir / (tag + ".cal");
    korva::api::write_diagram(r, ps.string());
    korva::api::write_profile(r, cal.string());
    return std::vector<std::string>{korva::api::results_json(r), mask_listing(r.listing),
                                    mask_diagram(slurp(ps)), slurp(cal)};
  };
  std::vector<std::string> alone[2], together[2];
  for (int i = 0; i < 2; ++i) {
    alone[i] = outputs(korva::api::simulate(decks[i], two), "alone" + std::to_string(i));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      together[i] = outputs(korva::api::simulate(decks[i], two), "together" + std::to_string(i));
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(together[i], alone[i]) << i;
  EXPECT_NE(alone[0], alone[1]);
}

TEST(Cancel, ACancelledRunThrowsAndLeavesNothing) {
  const WorkFolder w("api-cancel");
  const InFolder here(w.dir);
  const korva::api::Deck d = korva::api::read_deck_file((kExamples / "si222-cu.deck").string());
  std::atomic<bool> cancel{true};
  EXPECT_THROW(korva::api::simulate(d, {.cpus = 1, .cancel = &cancel}), korva::api::Cancelled);
  // Cancelled from another thread while it runs (or just before it ends).
  cancel = false;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel = true;
  });
  try {
    korva::api::simulate(d, {.cpus = 1, .cancel = &cancel});
  } catch (const korva::api::Cancelled&) {
  }
  stopper.join();
  EXPECT_TRUE(files_of(w.dir).empty());
}

// A long event search (a 60 A cell: some 14000 lines of the index box)
// stops within its lines, not at its end.
TEST(Cancel, ALongSearchStopsWithinItsLines) {
  korva::api::Deck d = korva::api::read_deck_file((kExamples / "si222-cu.deck").string());
  d.cell = {60.0f, 60.0f, 60.0f, 90.0f, 90.0f, 90.0f};
  d.threshold = 1e5f;
  std::atomic<bool> cancel{false};
  std::chrono::steady_clock::time_point set;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    set = std::chrono::steady_clock::now();
    cancel = true;
  });
  EXPECT_THROW(korva::api::simulate(d, {.cpus = 1, .cancel = &cancel}), korva::api::Cancelled);
  const auto stopped = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_LT(std::chrono::duration<double>(stopped - set).count(), 1.0);
}

TEST(Writers, AFileThatCannotBeWrittenThrowsRunError) {
  const korva::api::Result r =
      korva::api::simulate(korva::api::read_deck_file((kExamples / "si222-cu.deck").string()));
  const WorkFolder w("api-writers");
  EXPECT_THROW(korva::api::write_diagram(r, (w.dir / "no" / "d.ps").string()),
               korva::api::RunError);
  EXPECT_THROW(korva::api::write_profile(r, w.dir.string()), korva::api::RunError);
  EXPECT_TRUE(files_of(w.dir).empty());
  EXPECT_THROW(korva::api::write_diagram(korva::api::Result{}, "x.ps"), korva::api::RunError);
}

}  // namespace
