// The event search and the profile run on as many threads as the process has
// CPUs. Their results are merged in the order of the enumeration and every
// profile point sums its events in that order, so a run on one CPU and a run
// on all CPUs write the same listing (date and time lines masked), the same
// profile file and the same diagram, byte for byte. Checked on every example
// deck and every end-to-end deck.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "text_files.hpp"

namespace fs = std::filesystem;

namespace {

using korva_test::slurp;

const fs::path kSource(KORVA_SOURCE_DIR);

// Date, time and elapsed-time lines of the listing, date stamp of a diagram.
std::string masked(const std::string& text) {
  static const std::regex stamp(
      "^( {31}Date: .*| {31}Time: .*| CPU-time since program start:.*|"
      "\\( *[0-9]+ \\. *[0-9]+ \\. *[0-9]+\\) s)$");
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    out += std::regex_match(line, stamp) ? std::string("<masked>") : line;
    out += "\n";
  }
  return out;
}

struct Case {
  std::string name;
  fs::path deck;
  std::vector<std::pair<fs::path, std::string>> inputs;  // file, name in the work folder
};

// The example decks (with the measured-data files beside them; not the
// README, nor the diagram and profile file of the README) and the end-to-end
// decks (with their input. files).
std::vector<Case> cases() {
  std::vector<Case> out;
  const fs::path examples = kSource / "examples";
  std::vector<fs::path> data;
  if (fs::is_directory(examples)) {
    for (const auto& e : fs::directory_iterator(examples)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && ext != ".deck" && ext != ".md" && ext != ".ps" && ext != ".cal") {
        data.push_back(e.path());
      }
    }
    for (const auto& e : fs::directory_iterator(examples)) {
      if (e.path().extension() != ".deck") continue;
      Case c{"examples/" + e.path().filename().string(), e.path(), {}};
      for (const fs::path& d : data) c.inputs.emplace_back(d, d.filename().string());
      out.push_back(c);
    }
  }
  const fs::path e2e = kSource / "tests" / "e2e";
  if (fs::is_directory(e2e)) {
    for (const auto& dir : fs::recursive_directory_iterator(e2e)) {
      if (!dir.is_directory() || !fs::exists(dir.path() / "deck")) continue;
      Case c{"e2e/" + fs::relative(dir.path(), e2e).string(), dir.path() / "deck", {}};
      for (const auto& f : fs::directory_iterator(dir.path())) {
        const std::string n = f.path().filename().string();
        if (n.rfind("input.", 0) == 0) c.inputs.emplace_back(f.path(), n.substr(6));
      }
      out.push_back(c);
    }
  }
  std::sort(out.begin(), out.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
  return out;
}

// Runs the deck in a fresh folder, under `taskset -c 0` or on every CPU, and
// returns the masked content of every file the run leaves there.
std::map<std::string, std::string> run(const Case& c, bool one_cpu, const std::string& tag) {
  const fs::path work =
      fs::temp_directory_path() / ("korva-threads-" + std::to_string(::getpid()) + "-" + tag);
  fs::remove_all(work);
  fs::create_directories(work);
  for (const auto& [from, name] : c.inputs) fs::copy_file(from, work / name);
  const std::string cmd = "cd '" + work.string() + "' && " + (one_cpu ? "taskset -c 0 " : "") +
                          "'" + KORVA_BINARY + "' < '" + c.deck.string() +
                          "' > listing.out 2> stderr.out";
  const int raw = std::system(cmd.c_str());
  std::map<std::string, std::string> files;
  files["(exit status)"] = std::to_string(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
  for (const auto& e : fs::directory_iterator(work)) {
    const std::string n = e.path().filename().string();
    bool input = false;
    for (const auto& in : c.inputs) input = input || in.second == n;
    if (!input && e.is_regular_file()) files[n] = masked(slurp(e.path()));
  }
  fs::remove_all(work);
  return files;
}

TEST(Threads, OneCpuAndAllCpusWriteTheSameFiles) {
  ASSERT_EQ(std::system("taskset -c 0 true"), 0) << "taskset is needed for this test";
  const std::vector<Case> all = cases();
  ASSERT_FALSE(all.empty());
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    const auto serial = run(c, true, "one");
    const auto threaded = run(c, false, "all");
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
