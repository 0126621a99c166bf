// The event search and the profile run on as many threads as the process has
// CPUs. Their results are merged in the order of the enumeration and every
// profile point sums its events in that order, so a run on one CPU and a run
// on all CPUs write the same listing (date and time lines masked), the same
// profile file and the same diagram, byte for byte. Checked on every example
// deck and every end-to-end deck.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/deck_cases.hpp"
#include "support/run_binary.hpp"
#include "support/stamps.hpp"
#include "support/text_files.hpp"

namespace fs = std::filesystem;

namespace {

using korva_test::DeckCase;

// Runs the deck in a fresh folder, on one CPU or on every CPU, and returns
// the content of every file the run leaves there, its stamps masked.
std::map<std::string, std::string> run(const DeckCase& c, bool one_cpu) {
  const korva_test::WorkFolder work(std::string("threads-") + (one_cpu ? "one" : "all"));
  for (const auto& [from, name] : c.inputs) fs::copy_file(from, work.dir / name);
  const korva_test::Outcome o =
      korva_test::run_binary({.folder = work.dir, .input = c.deck.string(), .one_cpu = one_cpu});
  std::map<std::string, std::string> files;
  files["(exit status)"] = std::to_string(o.status);
  for (const auto& e : fs::directory_iterator(work.dir)) {
    const std::string n = e.path().filename().string();
    bool input = false;
    for (const auto& in : c.inputs) input = input || in.second == n;
    if (!input && e.is_regular_file()) {
      files[n] = korva_test::mask_folder(
          korva_test::mask_diagram(korva_test::mask_listing(korva_test::slurp(e.path()))),
          work.dir);
    }
  }
  return files;
}

TEST(Threads, OneCpuAndAllCpusWriteTheSameFiles) {
  const std::vector<DeckCase> all = korva_test::deck_cases();
  ASSERT_FALSE(all.empty());
  for (const DeckCase& c : all) {
    SCOPED_TRACE(c.name);
    const auto serial = run(c, true);
    const auto threaded = run(c, false);
    ASSERT_EQ(serial.size(), threaded.size());
    for (const auto& [name, text] : serial) {
      const auto it = threaded.find(name);
      ASSERT_TRUE(it != threaded.end()) << name << " not written on all CPUs";
      // (not EXPECT_EQ: gtest's diff of two large texts is slow)
      EXPECT_TRUE(it->second == text) << name << " differs between 1 and all CPUs";
    }
  }
}

}  // namespace
