// Nothing lost, no failure reported as success: the real binary on real
// decks in a fresh folder each, with the files of the folder compared byte
// for byte before and after the run. A run that fails must end with the
// status 1, its message and one line on standard error, and leave every
// input and every earlier output exactly as it was, with no temporary
// behind; a run that cannot be stopped by its input (a read error, a FIFO,
// an endless record) must end by itself (a hang guard kills it after a
// minute and the case fails).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/base_deck.hpp"
#include "support/run_binary.hpp"
#include "support/stamps.hpp"
#include "support/text_files.hpp"

namespace fs = std::filesystem;

namespace {

using korva_test::lines_of;
using korva_test::Outcome;
using korva_test::slurp;
using Work = korva_test::WorkFolder;

const fs::path kE2e = fs::path(KORVA_SOURCE_DIR) / "tests" / "e2e";

// The deck of an end-to-end case, its lines (numbered from 1) replaced as
// given, written as "deck" into the work folder with the case's input files.
void take_case(const Work& w, const std::string& name, const std::map<int, std::string>& lines = {}) {
  w.put("deck", korva_test::deck_text(lines_of(slurp(kE2e / name / "deck")), lines));
  for (const auto& entry : fs::directory_iterator(kE2e / name)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("input.", 0) == 0) {
      fs::copy_file(entry.path(), w.dir / file.substr(6), fs::copy_options::overwrite_existing);
    }
  }
}

// Every entry of the folder but the run's own listing and error files: a
// file by its content (a large one by its size), a link by its target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "listing.out" || name == "stderr.out") continue;
    if (entry.is_symlink()) {
      out[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file() && entry.file_size() > (1u << 20)) {
      out[name] = "file of " + std::to_string(entry.file_size()) + " bytes";
    } else if (entry.is_regular_file()) {
      out[name] = slurp(entry.path());
    } else {
      out[name] = "not a regular file";
    }
  }
  return out;
}

// A run of the deck "deck" of the folder, its listing to listing.out, killed
// by the hang guard after a minute.
korva_test::Run in(const Work& w) { return {.folder = w.dir, .kill_after_seconds = 60}; }

Outcome run(const Work& w) { return korva_test::run_binary(in(w)); }

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string padded(std::string name) {
  name.resize(72, ' ');
  return name;
}

// The end of the listing of a refused output, in the style of the file
// messages.
std::string same_file(const std::string& name, const std::string& out, const std::string& in) {
  return "\n\n     " + padded(name) + "\n the " + out + " and the " + in +
         " are the same file,\n check your input!\n";
}

// A failed run: status 1, the listing ending with `message`, its line on
// standard error (and a deck mistake's hint line; the work folder masked as
// <folder>), and the folder exactly as before.
void expect_failed_run(const Outcome& r, const std::map<std::string, std::string>& before,
                       const Work& w, const std::string& message, const std::string& error) {
  EXPECT_EQ(r.status, 1) << "signal " << r.signal;
  EXPECT_TRUE(ends_with(r.output, message)) << r.output;
  EXPECT_EQ(korva_test::mask_folder(korva_test::without_progress(r.errors), w.dir), error);
  EXPECT_EQ(snapshot(w.dir), before);
}

// An earlier diagram and profile file that a failed run must leave alone.
void earlier_outputs(const Work& w, const std::string& diagram, const std::string& profile) {
  w.put(diagram, "%!PS the diagram of an earlier run\n");
  w.put(profile, "    -5.000              1.0000\n");
}

// ---------------------------------------------------------------------------
// Outputs never touch inputs.

struct Collision {
  const char* name;
  std::map<int, std::string> lines;  // of the CAD-4 list case: 2 diagram, 14 data file
  std::string listing;               // standard output
  std::string message, error;
  std::vector<std::string> args = {};  // the command line
  std::string more_errors = "";        // standard error after the failure's line
};

void PrintTo(const Collision& c, std::ostream* os) { *os << c.name; }

class Collisions : public ::testing::TestWithParam<Collision> {};

TEST_P(Collisions, AreRefusedWithEveryFileUntouched) {
  const Collision& c = GetParam();
  Work w(c.name);
  take_case(w, "cad4-list", c.lines);
  fs::copy_file(w.dir / "si222.obs", w.dir / "x.cal");
  fs::create_hard_link(w.dir / "si222.obs", w.dir / "hard.obs");
  earlier_outputs(w, "d.ps", "si222.cal");
  const auto before = snapshot(w.dir);
  korva_test::Run how = in(w);
  how.output = c.listing;
  how.args = c.args;
  const Outcome r = korva_test::run_binary(how);
  auto after = before;
  if (c.listing != "listing.out") after[c.listing] = r.output;  // the listing went there
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.output, c.message)) << r.output;
  EXPECT_EQ(r.errors, "korva: the run failed: " + c.error + ": refused, so that it is not overwritten\n" +
                          c.more_errors);
  EXPECT_EQ(snapshot(w.dir), after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Collisions,
    ::testing::Values(
        Collision{"diagram_is_the_data_file",
                  {{2, "si222.obs"}},
                  "listing.out",
                  same_file("si222.obs", "diagram file", "measured-data file"),
                  "the diagram file \"si222.obs\" is the measured-data file",
                  {},
                  "korva: deck line 2: \"si222.obs\": names the measured-data file\n"},
        Collision{"diagram_is_a_link_of_the_data_file",
                  {{2, "./hard.obs"}},
                  "listing.out",
                  same_file("./hard.obs", "diagram file", "measured-data file"),
                  "the diagram file \"./hard.obs\" is the measured-data file",
                  {},
                  "korva: deck line 2: \"./hard.obs\": names the measured-data file\n"},
        Collision{"diagram_is_the_deck",
                  {{2, "deck"}},
                  "listing.out",
                  same_file("deck", "diagram file", "deck (standard input)"),
                  "the diagram file \"deck\" is the deck (standard input)",
                  {},
                  "korva: deck line 2: \"deck\": names the deck (standard input)\n"},
        Collision{"diagram_is_the_listing",
                  {{2, "run.lst"}},
                  "run.lst",
                  same_file("run.lst", "diagram file", "listing (standard output)"),
                  "the diagram file \"run.lst\" is the listing (standard output)",
                  {},
                  "korva: deck line 2: \"run.lst\": names the listing (standard output)\n"},
        Collision{"data_file_ending_cal",
                  {{14, "x.cal"}},
                  "listing.out",
                  same_file("x.cal", "profile file", "measured-data file"),
                  "the profile file \"x.cal\" is the measured-data file",
                  {},
                  "korva: deck line 12 (line 14 of the file): \"x.cal\": names the profile file "
                  "as well\n"},
        Collision{"diagram_is_the_profile_file",
                  {{2, "si222.cal"}},
                  "listing.out",
                  same_file("si222.cal", "profile file", "diagram file"),
                  "the profile file \"si222.cal\" is the diagram file",
                  {},
                  "korva: deck line 2: \"si222.cal\": names the profile file as well\n"},
        // The results files of the command line: the document of a refused
        // run is not written either when it is the file at fault.
        Collision{"results_is_the_data_file",
                  {},
                  "listing.out",
                  same_file("si222.obs", "results document", "measured-data file"),
                  "the results document \"si222.obs\" is the measured-data file",
                  {"--results", "si222.obs"},
                  "korva: deck line 12 (line 14 of the file): \"si222.obs\": names the results "
                  "document of the command line as well\nkorva: the results document "
                  "\"si222.obs\" is not written: it is the measured-data file\n"},
        Collision{"results_is_the_named_deck",
                  {},
                  "listing.out",
                  same_file("deck", "results document", "deck"),
                  "the results document \"deck\" is the deck",
                  {"--results", "deck", "deck"},
                  "korva: the results document \"deck\" is not written: it is the deck\n"},
        Collision{"events_table_is_the_diagram",
                  {},
                  "listing.out",
                  same_file("d.ps", "events table", "diagram file"),
                  "the events table \"d.ps\" is the diagram file",
                  {"--events-csv", "d.ps"},
                  "korva: deck line 2: \"d.ps\": names the events table of the command line as "
                  "well\n"},
        Collision{"report_is_the_results_document",
                  {},
                  "listing.out",
                  same_file("r.json", "report", "results document"),
                  "the report \"r.json\" is the results document",
                  {"--results", "r.json", "--report", "r.json"},
                  "korva: the results document \"r.json\" is not written: it is the report\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Outputs appear complete or not at all; every write is checked.

TEST(CheckedWrites, ListingThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::string listing, error;
  };
  for (const Case& c : {Case{"full", "/dev/full", "No space left on device"},
                        Case{"closed", "", "Bad file descriptor"}}) {
    Work w(std::string("listing_") + c.name);
    take_case(w, "cad4-list");
    earlier_outputs(w, "d.ps", "si222.cal");
    const auto before = snapshot(w.dir);
    korva_test::Run how = in(w);
    how.output = c.listing;
    const Outcome r = korva_test::run_binary(how);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.errors, "korva: could not write the listing (standard output): " + c.error + "\n");
    EXPECT_EQ(snapshot(w.dir), before) << c.name;
  }
}

// The diagram as a link to a full device, and the diagram or the profile
// file on a disk that is full (a file-size limit: writes beyond it fail
// with EFBIG): the listing says which file could not be written.
TEST(CheckedWrites, DiagramOrProfileFileThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::map<int, std::string> lines;
    long long limit;
    std::string file, error;
  };
  const std::vector<Case> cases = {
      {"diagram_link_to_dev_full", {{2, "full.ps"}}, -1, "full.ps", "No space left on device"},
      // The diagram is 35 kB, the profile file 3 kB and the listing 9 kB.
      {"diagram_on_a_full_disk", {}, 20000, "d.ps", "File too large"},
      // 10 degrees at 10000 steps a degree: a diagram of 1.9 MB, a profile
      // file of 100001 records (3.1 MB).
      {"profile_on_a_full_disk", {{6, "-5. 5. 10000. 1 1.0 0."}}, 2500000, "si222.cal",
       "File too large"},
  };
  for (const Case& c : cases) {
    Work w(c.name);
    take_case(w, "cad4-list", c.lines);
    fs::create_symlink("/dev/full", w.dir / "full.ps");
    earlier_outputs(w, "d.ps", "si222.cal");
    const auto before = snapshot(w.dir);
    korva_test::Run how = in(w);
    how.file_limit = c.limit;
    const Outcome r = korva_test::run_binary(how);
    expect_failed_run(r, before, w, "\n\n     " + c.file + "\n could not be written: " + c.error + "\n",
                      "korva: the run failed: could not write \"" + c.file + "\": " + c.error + "\n");
  }
}

// A complete run replaces the earlier files; a later run that fails (a
// chemical symbol mistyped) leaves them as the complete run wrote them.
TEST(CompleteOrNotAtAll, FailedRunKeepsTheEarlierOutputs) {
  Work w("earlier_outputs");
  take_case(w, "cad4-list");
  ASSERT_EQ(run(w).status, 0);
  const auto good = snapshot(w.dir);
  ASSERT_GT(good.at("d.ps").size(), 1000u);
  ASSERT_GT(good.at("si222.cal").size(), 1000u);
  take_case(w, "cad4-list", {{8, "Six       0.0       0.0 0"}});  // rewrites the deck
  auto before = snapshot(w.dir);
  const Outcome r = run(w);
  expect_failed_run(r, before, w, " Vol. C, p. 500 - 502\n",
                    "korva: the run failed: the chemical symbol \"Six\" is not in the table of "
                    "X-ray scattering factors\nkorva: deck line 8: \"Six       0.0       0.0 "
                    "0\": nearest symbols of the X-ray table: Siv\n");
  before.erase("deck");
  auto earlier = good;
  earlier.erase("deck");
  EXPECT_EQ(before, earlier);
}

// The outputs are one set: when one of them cannot be written (the events
// table on a full disk), none replaces its earlier file; only the results
// document goes in place, saying that the run failed.
TEST(CompleteOrNotAtAll, OneOutputThatFailsKeepsTheWholeEarlierSet) {
  Work w("one_set");
  take_case(w, "cad4-list");
  earlier_outputs(w, "d.ps", "si222.cal");
  w.put("r.html", "an earlier report\n");
  w.put("r.json", "an earlier document\n");
  fs::create_symlink("/dev/full", w.dir / "full.csv");
  auto before = snapshot(w.dir);
  korva_test::Run how = in(w);
  how.args = {"--events-csv", "full.csv", "--report", "r.html", "--results", "r.json"};
  const Outcome r = korva_test::run_binary(how);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "korva: could not write the events table \"full.csv\": No space left on device\n");
  auto after = snapshot(w.dir);
  EXPECT_NE(after.at("r.json").find("\"exit_status\":1"), std::string::npos) << after.at("r.json");
  after.erase("r.json");
  before.erase("r.json");
  EXPECT_EQ(after, before);
}

// Blanks before and after the diagram's name belong to neither output name.
TEST(CompleteOrNotAtAll, BlanksAroundTheDiagramName) {
  Work w("blanks");
  take_case(w, "si222-cu", {{2, "   d.ps   "}});
  const Outcome r = run(w);
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> names;
  for (const auto& [name, content] : snapshot(w.dir)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"d.cal", "d.ps", "deck"}));
}

// ---------------------------------------------------------------------------
// The measured-data readers.

// A read error of the system (a link to /proc/self/mem: reading it at
// offset 0 fails with EIO) in every reader and form ends the run.
TEST(DataFileReaders, ReadErrorEndsEveryReader) {
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"cad4-list", "si222.obs"},     {"cad4-blocks", "si222.dat"},
      {"beamline-list", "si222.obs"}, {"beamline-blocks", "si222.fio"},
      {"neutron-list", "si222.neu"},
  };
  for (const auto& [form, data] : forms) {
    Work w("read_error_" + form);
    take_case(w, form);
    fs::remove(w.dir / data);
    fs::create_symlink("/proc/self/mem", w.dir / data);
    const auto before = snapshot(w.dir);
    const Outcome r = run(w);
    expect_failed_run(r, before, w,
                      "\n\n     " + padded(data) +
                          "\n read error in the measured-data file: Input/output error,\n check "
                          "your input!\n",
                      "korva: the run failed: read error in the measured-data file \"" + data +
                          "\": Input/output error\n");
  }
}

// Only a regular file is a data file: a FIFO without a writer, an endless
// device and a folder get the file message at once.
TEST(DataFileReaders, OnlyRegularFilesAreOpened) {
  struct Case {
    const char* name;
    std::string why;
  };
  for (const Case& c : {Case{"fifo", "is not a regular file"}, Case{"dev_zero", "is not a regular file"},
                        Case{"folder", "is a folder"}}) {
    Work w(std::string("not_regular_") + c.name);
    take_case(w, "neutron-list");
    fs::remove(w.dir / "si222.neu");
    const fs::path data = w.dir / "si222.neu";
    if (std::string(c.name) == "fifo") {
      ASSERT_EQ(::mkfifo(data.c_str(), 0644), 0);
    }
    if (std::string(c.name) == "dev_zero") fs::create_symlink("/dev/zero", data);
    if (std::string(c.name) == "folder") fs::create_directory(data);
    const auto before = snapshot(w.dir);
    const Outcome r = run(w);
    expect_failed_run(
        r, before, w,
        "\n\n     " + padded("si222.neu") +
            "\n there is no such file or directory, or the file is empty,\n check "
            "your input!\n",
        "korva: the run failed: the measured-data file \"si222.neu\" cannot be "
        "read: " +
            c.why +
            "\nkorva: deck line 12 (line 14 of the file): "
            "\"si222.neu\": opened in the current folder, <folder> (the names of deck "
            "lines 2 and 12 are taken there, not in the deck's folder)\n");
  }
}

// A deck that names itself as its measured-data file is read as one, finds
// no primary scan there, and the run goes on without the comparison,
// saying so on standard error; whether the deck comes on standard input or
// is named on the command line.
TEST(DataFileReaders, TheDeckAsItsDataFileIsSaidNotUsed) {
  const std::string kNotUsed =
      "korva: warning: the measured data of \"deck\" (deck line 12) were not used: the file is "
      "the deck";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> args;
    std::string errors;
  };
  for (const Case& c : {Case{"stdin", "deck", {}, kNotUsed + " (standard input)\n"},
                        Case{"named", "", {"deck"}, kNotUsed + "\n"}}) {
    Work w(std::string("deck_as_data_") + c.name);
    take_case(w, "cad4-blocks", {{14, "deck"}});
    korva_test::Run how = in(w);
    how.input = c.input;
    how.args = c.args;
    const Outcome r = korva_test::run_binary(how);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    EXPECT_NE(r.output.find(" The scan file is missing, or"), std::string::npos) << c.name;
  }
}

// A record of 300 MB without a line end (a sparse file: no disk space) is
// refused at 64 KiB, with the run's memory far below the record's size.
TEST(DataFileReaders, EndlessRecordIsRefusedWithinItsBound) {
  Work w("endless_record");
  take_case(w, "neutron-list");
  fs::remove(w.dir / "si222.neu");
  w.put("si222.neu", "");
  ASSERT_EQ(::truncate((w.dir / "si222.neu").c_str(), 300LL << 20), 0);
  const auto before = snapshot(w.dir);
  const Outcome r = run(w);
  expect_failed_run(r, before, w,
                    "\n read error in the measured-data file: line 1 is longer than 65536 "
                    "characters,\n check your input!\n",
                    "korva: the run failed: read error in the measured-data file \"si222.neu\": "
                    "line 1 is longer than 65536 characters\n");
  EXPECT_LT(r.max_rss_kb, 100 * 1024);
}

// ---------------------------------------------------------------------------
// Names longer than their field are read errors, never cut.

TEST(FileNames, LongerThanTheFieldIsAReadError) {
  const std::string name72 = std::string(69, 'a') + ".ps";  // 72 characters: accepted
  const std::string name75 = std::string(72, 'b') + ".ps";  // cut, it would be 72 b's
  struct Case {
    int line;
    std::string text, message, hint;
  };
  for (const Case& c :
       {Case{2, name75, "read-error in the second line of the input-file",
             "deck line 2: \"" + name75 + "\": the name must end by column 72 (it ends in column 75)"},
        Case{14, std::string(76, 'c') + ".obs",
             "read-error in the measured-data file name line of the input-file",
             "deck line 12 (line 14 of the file): \"" + std::string(76, 'c') +
                 ".obs\": the name must end by column 72 (it ends in column 80)"}}) {
    Work w("long_name_" + std::to_string(c.line));
    take_case(w, "cad4-list", {{c.line, c.text}});
    const auto before = snapshot(w.dir);
    const Outcome r = run(w);
    expect_failed_run(r, before, w, "\n\n" + c.message + "\n",
                      "korva: the run failed: " + c.message + "\nkorva: " + c.hint + "\n");
  }
  Work w("name_of_72");
  take_case(w, "cad4-list", {{2, name72}});
  EXPECT_EQ(run(w).status, 0);
  EXPECT_TRUE(fs::exists(w.dir / name72));
}

// ---------------------------------------------------------------------------
// Long runs: progress within seconds, and an interrupted run removes its
// temporaries and leaves the earlier files alone.

// A P 1 cell of 80 A with 20000 carbon atoms: the event search alone takes
// minutes of CPU.
std::string long_deck() {
  std::ostringstream d;
  d << "Long run: P 1, 80 A cell, 20000 C atoms\nd.ps\n80. 80. 80. 90. 90. 90.\nCu K-alpha\n"
       "0.02 0.02 150. 5. 0.003\n-180. 180. 10. 1 1.0 0.\n1 20000 1\nC          0.0       0.0 1\n";
  unsigned x = 12345;
  const auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return static_cast<double>((x >> 8) % 100000) / 100000.0;
  };
  for (int j = 0; j < 20000; ++j) {
    d << "1 1.0 " << next() << ' ' << next() << ' ' << next() << " 0.05 0.05 0.05 0. 0. 0.\n";
  }
  d << "2 0 0 0. 0. -3. 3.\n";
  return d.str();
}

TEST(LongRuns, ShowProgressAndRemoveTheirTemporariesWhenInterrupted) {
  for (const int sig : {SIGTERM, SIGINT}) {
    Work w("interrupted_" + std::to_string(sig));
    w.put("deck", long_deck());
    earlier_outputs(w, "d.ps", "d.cal");
    const auto before = snapshot(w.dir);
    const korva_test::Run how = in(w);
    const pid_t pid = korva_test::start(how);
    // The first progress line comes after a second.
    bool progress = false;
    for (int i = 0; i < 600 && !progress; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      progress = slurp(w.dir / "stderr.out").find("% of the run") != std::string::npos;
    }
    EXPECT_TRUE(progress) << "no progress line";
    // While it runs, the temporaries are there beside the earlier files.
    int temporaries = 0;
    for (const auto& entry : fs::directory_iterator(w.dir)) {
      temporaries += entry.path().filename().string().find(".korva-") != std::string::npos;
    }
    EXPECT_EQ(temporaries, 2);
    ::kill(pid, sig);
    const Outcome r = korva_test::finish(how, pid);
    EXPECT_EQ(r.signal, sig);
    const std::string first = lines_of(r.errors).at(0);
    EXPECT_EQ(first.rfind("korva: ", 0), 0u) << first;
    EXPECT_NE(first.find("% of the run, "), std::string::npos) << first;
    EXPECT_EQ(snapshot(w.dir), before);
  }
}

}  // namespace
