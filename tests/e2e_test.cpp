// End-to-end runs of the real binary. Every folder under tests/e2e holds one
// case:
//   deck            the input deck (standard input)
//   listing         the expected listing, date, time and elapsed-time lines
//                   masked as <date>, <time>, <elapsed>
//   status          the expected exit status (0 when absent)
//   stderr          the expected standard error (empty when absent; the work
//                   folder, which a message may name, masked as <folder>)
//   expect.<name>   the expected content of the file <name> the run writes
//                   (expect.<name>.gz: the same, compressed with gzip; in a
//                   diagram the date and time strings are masked as <date>)
//   absent.<name>   the file <name> must not exist after the run
//   input.<name>    copied into the work folder as <name> before the run
//                   (a measured-data file named on the deck, for example)
// The decks of examples/ are cases too: the expectations of examples/<name>.deck
// are in tests/examples/<name>/, and the data files of examples/ (every file
// that is not a deck or a README) are copied into the work folder.
// The binary runs in a fresh temporary folder, so the file names of a deck
// are relative to it. KORVA_E2E_UPDATE=1 rewrites listing and status from
// the run, and every expect. file from the file the run wrote (review the
// result by hand before committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/deck_cases.hpp"
#include "support/run_binary.hpp"
#include "support/stamps.hpp"
#include "support/text_files.hpp"

namespace fs = std::filesystem;

namespace {

using korva_test::DeckCase;
using korva_test::lines_of;
using korva_test::mask_diagram;
using korva_test::mask_folder;
using korva_test::mask_listing;
using korva_test::slurp;

// Runs a shell command and returns its standard output.
std::string command_output(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The differing lines of two texts, at most 20.
std::string diff(const std::string& expected, const std::string& actual) {
  const auto e = lines_of(expected), a = lines_of(actual);
  std::ostringstream out;
  int shown = 0;
  for (std::size_t i = 0; i < std::max(e.size(), a.size()) && shown < 20; ++i) {
    const std::string el = i < e.size() ? e[i] : "<missing>";
    const std::string al = i < a.size() ? a[i] : "<missing>";
    if (el != al) {
      out << "line " << i + 1 << "\n  expected: |" << el << "|\n  actual:   |" << al << "|\n";
      ++shown;
    }
  }
  return out.str();
}

class EndToEnd : public ::testing::TestWithParam<DeckCase> {};

TEST_P(EndToEnd, ListingAndFiles) {
  const DeckCase& c = GetParam();
  const fs::path& dir = c.expected;
  const korva_test::WorkFolder folder("e2e-" + c.name);
  const fs::path& work = folder.dir;
  if (std::getenv("KORVA_E2E_UPDATE") != nullptr) fs::create_directories(dir);
  for (const auto& [from, name] : c.inputs) fs::copy_file(from, work / name);
  const korva_test::Outcome run = korva_test::run_binary({.folder = work, .input = c.deck.string()});
  ASSERT_EQ(run.signal, 0) << "the program did not exit normally";
  const int status = run.status;
  const std::string listing = mask_listing(run.output);
  const std::string errors = mask_folder(run.errors, work);

  if (std::getenv("KORVA_E2E_UPDATE") != nullptr) {
    std::ofstream(dir / "listing", std::ios::binary) << listing;
    if (status != 0) {
      std::ofstream(dir / "status") << status << "\n";
    } else {
      fs::remove(dir / "status");
    }
    if (!errors.empty()) {
      std::ofstream(dir / "stderr", std::ios::binary) << errors;
    } else {
      fs::remove(dir / "stderr");
    }
  }

  const int expected_status = fs::exists(dir / "status") ? std::stoi(slurp(dir / "status")) : 0;
  EXPECT_EQ(status, expected_status);
  const std::string expected = slurp(dir / "listing");
  EXPECT_TRUE(listing == expected) << "listing differs:\n" << diff(expected, listing);
  EXPECT_EQ(errors, fs::exists(dir / "stderr") ? slurp(dir / "stderr") : "");
  // No temporary of an output is left behind, whatever the outcome.
  for (const auto& entry : fs::directory_iterator(work)) {
    EXPECT_EQ(entry.path().filename().string().find(".korva-"), std::string::npos)
        << entry.path() << " was left behind";
  }

  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("expect.", 0) == 0) {
      const bool gz = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
      const std::string file = name.substr(7, name.size() - 7 - (gz ? 3 : 0));
      const fs::path produced = work / file;
      ASSERT_TRUE(fs::exists(produced)) << produced << " was not written";
      std::string got = slurp(produced);
      if (file.size() > 3 && file.compare(file.size() - 3, 3, ".ps") == 0) got = mask_diagram(got);
      if (std::getenv("KORVA_E2E_UPDATE") != nullptr) {
        std::ofstream(work / "update.tmp", std::ios::binary) << got;
        const std::string to = entry.path().string();
        const std::string cmd =
            gz ? "gzip -9n -c '" + (work / "update.tmp").string() + "' > '" + to + "'"
               : "cp '" + (work / "update.tmp").string() + "' '" + to + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
      }
      const std::string want =
          gz ? command_output("gzip -dc '" + entry.path().string() + "'") : slurp(entry.path());
      // (not EXPECT_EQ: gtest's own diff of two large texts is quadratic)
      EXPECT_TRUE(got == want) << file << " differs:\n" << diff(want, got);
    } else if (name.rfind("absent.", 0) == 0) {
      EXPECT_FALSE(fs::exists(work / name.substr(7))) << name.substr(7) << " was written";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, EndToEnd, ::testing::ValuesIn(korva_test::deck_cases()),
                         [](const auto& info) {
  std::string n = info.param.name;
  std::replace_if(
      n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
  return n;
});

}  // namespace
