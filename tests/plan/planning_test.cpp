// A planning run's primaries and wavelengths against korva's own run of a
// deck: the reflection made the primary of a read deck searches exactly as
// a deck with it on line 10, the single pass at the deck's wavelength exactly
// as the deck's first pass, and the reflection list of a resolution is the
// one the extinction rules of the structure give; a listed reflection absent
// by the centring is not searched. And the command line: what it refuses and
// what it says then.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "output/run_state.hpp"
#include "core/workers.hpp"
#include "plan/command_line.hpp"
#include "plan/planning_run.hpp"
#include "plan/psi_windows.hpp"
#include "run/phase_inputs.hpp"

namespace korva::plan {
namespace {

std::string example(const std::string& name) {
  std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/examples/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The deck's text with the primary's line (deck line 10, the last that
// starts with h k l) in place of its own.
std::string with_primary(const std::string& text, const Hkl& own, const std::string& line) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
    std::istringstream f(*l);
    Hkl h{};
    if (f >> h[0] >> h[1] >> h[2] && h == own) {
      *l = line;
      break;
    }
  }
  std::ostringstream out;
  for (const std::string& l : lines) out << l << "\n";
  return out.str();
}

// The decks' measured-data files are named in the folder of the examples.
class Planning : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::current_path(std::string(KORVA_SOURCE_DIR) + "/examples");
  }
};

std::unique_ptr<RunState> state_of(const std::string& text) {
  FileNames names;
  auto st = read_plan_deck(text, "deck", names);
  const Hkl own{st->deck.hp, st->deck.kp, st->deck.lp};
  EXPECT_EQ(set_primary(*st, own, own, st->deck.fpin, st->deck.phin), "");
  return st;
}

// Bit for bit: positions, estimates, amplitudes and indices.
void expect_same(const TurnEvents& a, const TurnEvents& b, const char* what) {
  ASSERT_EQ(a.events.size(), b.events.size()) << what;
  EXPECT_EQ(a.points, b.points) << what;
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    const TurnEvent &x = a.events[i], &y = b.events[i];
    ASSERT_TRUE(x.hs == y.hs && x.isol == y.isol) << what << " event " << i;
    ASSERT_EQ(std::memcmp(&x.psi, &y.psi, sizeof x.psi), 0) << what << " psi " << i;
    ASSERT_EQ(std::memcmp(&x.estimate, &y.estimate, sizeof x.estimate), 0) << what << " E " << i;
    ASSERT_EQ(x.fs, y.fs) << what << " " << i;
  }
}

TEST_F(Planning, AnotherPrimarySearchesAsItsOwnDeck) {
  Workers workers(2);
  // The synchrotron deck with its UB matrix, without its measured data (whose
  // scale belongs to the deck's own primary).
  std::string sync = example("si222-sync.deck");
  sync = sync.substr(0, sync.find("si222-sync.fio"));
  for (const char* deck : {"si222-cu.deck", "quartz001-cu.deck", "sync"}) {
    const std::string text = std::strcmp(deck, "sync") == 0 ? sync : example(deck);
    auto made = state_of(text);
    const Hkl own{made->deck.hp, made->deck.kp, made->deck.lp};
    const Hkl other{1, 1, 1};
    ASSERT_EQ(set_primary(*made, other, own, made->deck.fpin, made->deck.phin), "") << deck;
    auto read = state_of(with_primary(text, own, "1 1 1 0. 0. -5. 5."));
    const std::vector<TurnPass> a = deck_passes(*made), b = deck_passes(*read);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t p = 0; p < a.size(); ++p) {
      EXPECT_EQ(a[p].prim.ipcalc, b[p].prim.ipcalc) << deck;
      expect_same(turn_events(search_input(*made), a[p], nullptr, 0, &workers),
                  turn_events(search_input(*read), b[p], nullptr, 0, nullptr), deck);
    }
  }
}

TEST_F(Planning, TheDecksWavelengthIsItsFirstPass) {
  Workers workers(2);
  for (const char* deck : {"si222-cu.deck", "si222-sync.deck", "nacl111-neutron.deck"}) {
    auto st = state_of(example(deck));
    TurnPass at;
    ASSERT_TRUE(pass_at(*st, st->radiation.lambda1, at)) << deck;
    const TurnPass first = deck_passes(*st).front();
    EXPECT_EQ(at.g.dlam, first.g.dlam) << deck;
    EXPECT_EQ(at.prim.ipcalc, first.prim.ipcalc) << deck;
    expect_same(turn_events(search_input(*st), at, nullptr, 0, &workers),
                turn_events(search_input(*st), first, nullptr, 0, &workers), deck);
  }
}

// Silicon (F d -3 m): every reflection with h, k, l all odd or all even,
// one of each m-3m orbit (h >= k >= l >= 0), to d = 0.8 A, by d.
TEST_F(Planning, ReflectionsToAResolution) {
  auto st = state_of(example("si222-cu.deck"));
  int beyond = -1;
  const std::vector<Hkl> got = reflections_to(*st, 0.8f, beyond);
  std::vector<std::pair<int, Hkl>> want;
  const double a = 5.4309, limit = (a / 0.8) * (a / 0.8);
  for (int h = 0; h <= 7; ++h) {
    for (int k = 0; k <= h; ++k) {
      for (int l = 0; l <= k; ++l) {
        const int s = h * h + k * k + l * l;
        const bool odd = h % 2 == 1 && k % 2 == 1 && l % 2 == 1;
        const bool even = h % 2 == 0 && k % 2 == 0 && l % 2 == 0;
        if (s > 0 && s <= limit && (odd || even)) want.push_back({s, Hkl{h, k, l}});
      }
    }
  }
  std::sort(want.begin(), want.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : x.second > y.second;
  });
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i].second) << i;
  EXPECT_EQ(beyond, 0);
  // With Cu K-alpha (lambda / 2 = 0.77 A) 0.7 A reaches beyond the sphere.
  reflections_to(*st, 0.7f, beyond);
  EXPECT_GT(beyond, 0);
}

// Silicon is face-centred: a reflection of mixed parity is absent by the
// centring and not searched; one absent only by the diamond glide (2 0 0) is
// searched like any other.
TEST_F(Planning, AListedReflectionAbsentByTheCentring) {
  auto st = state_of(example("si222-cu.deck"));
  RunState own;
  copy_crystal(*st, own);
  Workers workers(2);
  WindowsRequest req;
  req.threshold = 1;
  const struct {
    Hkl hkl;
    const char* status;
  } cases[] = {{{1, 1, 0}, "absent by the lattice centring"},
               {{1, 0, 0}, "absent by the lattice centring"},
               {{-2, 1, 0}, "absent by the lattice centring"},
               {{0, 0, 0}, "not a reflection"},
               {{2, 0, 0}, ""},
               {{1, 1, 1}, ""}};
  for (const auto& c : cases) {
    const ReflectionWindows r = reflection_windows(*st, own, nullptr, req, c.hkl, &workers);
    EXPECT_EQ(r.status, c.status) << c.hkl[0] << " " << c.hkl[1] << " " << c.hkl[2];
    // Searched: its spacing, and events at 1 cps; else neither.
    EXPECT_EQ(r.d > 0, r.status.empty());
    EXPECT_EQ(r.events > 0, r.status.empty());
  }
}

struct CommandCase {
  std::vector<const char*> args;
  std::optional<int> status;  // nullopt: a command to run
  std::string says;           // on standard error when refused, else on standard output
};

TEST(PlanCommandLine, RefusesWhatCannotBeMeant) {
  const CommandCase cases[] = {
      // A band has two ends; STEPS 0 would map one energy.
      {{"map", "d", "--energy", "7:12:0"}, 2, "STEPS is a whole number from 1 to 100000"},
      {{"map", "d", "--wavelength", "1:1.5:0"}, 2, "STEPS is a whole number from 1"},
      {{"map", "d", "--energy", "7:12:1"}, std::nullopt, ""},
      // A crossing lies within the band, either way round, ends included.
      {{"map", "d", "--energy", "7:12", "--at", "12", "--at", "7"}, std::nullopt, ""},
      {{"map", "d", "--energy", "12:7", "--at", "8.04778"}, std::nullopt, ""},
      {{"map", "d", "--energy", "7:12", "--at", "20"}, 2, "--at 20 is outside the band, 7 to 12"},
      {{"map", "d", "--energy", "12:7", "--at", "6.99"}, 2, "--at 6.99 is outside the band"},
      {{"map", "d", "--wavelength", "1:1.5", "--at", "8"}, 2, "1 to 1.5 angstrom"},
      // A mode mistyped, cut short or run on is named; another word is not.
      {{"window", "d", "--dmin", "1"}, 2, "unknown mode \"window\": did you mean windows?"},
      {{"mpa", "d"}, 2, "did you mean map?"},
      {{"win", "d"}, 2, "did you mean windows?"},
      {{"mapping", "d"}, 2, "did you mean map?"},
      {{"fly", "d"}, 2, "unknown mode \"fly\": the modes are map and windows"},
      // A mode's help names the program.
      {{"map", "--help"}, 0, "Usage: korva-plan map [OPTIONS] DECK"},
      {{"windows", "--help"}, 0, "Usage: korva-plan windows [OPTIONS] DECK"},
  };
  for (const CommandCase& c : cases) {
    std::vector<const char*> argv{"korva-plan"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const char* a : c.args) line += std::string(" ") + a;
    PlanCommand cmd;
    std::ostringstream out, err;
    const std::optional<int> status =
        parse_plan_command(static_cast<int>(argv.size()), argv.data(), cmd, out, err);
    EXPECT_EQ(status, c.status) << line << "\n" << err.str();
    if (c.status == kUsageStatus) {
      const std::string said = err.str();
      EXPECT_EQ(said.rfind("korva-plan: ", 0), 0u) << line << "\n" << said;
      const std::string reason = said.substr(0, said.find('\n'));
      EXPECT_NE(reason.find(c.says), std::string::npos) << line << "\n" << said;
      EXPECT_NE(said.find("\nusage: korva-plan map DECK"), std::string::npos) << line;
    } else {
      EXPECT_EQ(err.str(), "") << line;
      EXPECT_NE(out.str().find(c.says), std::string::npos) << line << "\n" << out.str();
    }
  }
}

// The mode is the request's alternative, with what the mode asks for.
TEST(PlanCommandLine, TheModeIsTheRequest) {
  const auto parsed = [](std::vector<const char*> args) {
    args.insert(args.begin(), "korva-plan");
    PlanCommand cmd;
    std::ostringstream out, err;
    EXPECT_EQ(parse_plan_command(static_cast<int>(args.size()), args.data(), cmd, out, err),
              std::nullopt)
        << err.str();
    return cmd;
  };
  const PlanCommand map = parsed({"map", "d", "--energy", "7:12:5", "--hkl", "1", "1", "1"});
  ASSERT_TRUE(std::holds_alternative<MapCommand>(map.request));
  const MapCommand& m = std::get<MapCommand>(map.request);
  EXPECT_EQ(m.map.steps, 5);
  EXPECT_EQ(m.hkl, (std::array<int, 3>{1, 1, 1}));
  EXPECT_EQ(reflection_list(map), "");
  const PlanCommand windows = parsed({"windows", "d", "--hkl-file", "l.hkl", "--width", "2"});
  ASSERT_TRUE(std::holds_alternative<WindowsCommand>(windows.request));
  const WindowsCommand& w = std::get<WindowsCommand>(windows.request);
  EXPECT_EQ(w.windows.width, 2.0);
  EXPECT_FLOAT_EQ(w.windows.threshold, 1.0f);  // 1% by default
  EXPECT_TRUE(w.windows.percent);
  EXPECT_EQ(reflection_list(windows), "l.hkl");
  EXPECT_EQ(results_key(windows).find("windows dmin 0 file 1 threshold 1% width 2"),
            std::string("radiation \n").size());
}

// A reflection list without reflections is a mistake of the command line.
TEST(PlanCommandLine, AReflectionListWithoutReflections) {
  for (const char* text : {"", "\n", "# only comments\n\n  \t\n# 1 1 1\n"}) {
    std::istringstream in(text);
    try {
      read_hkl_file(in, "list.hkl");
      ADD_FAILURE() << "accepted \"" << text << "\"";
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), "no reflections in \"list.hkl\"");
      EXPECT_EQ(e.exit_status, kUsageStatus);
    }
  }
  std::istringstream one("# the one\n1 1 0  # absent\n");
  EXPECT_EQ(read_hkl_file(one, "list.hkl"), (std::vector<Hkl>{{1, 1, 0}}));
  std::ostringstream err;
  EXPECT_EQ(refuse_command(err, "no reflections in \"list.hkl\""), kUsageStatus);
  EXPECT_EQ(err.str().rfind("korva-plan: no reflections in \"list.hkl\"\nusage: ", 0), 0u);
}

}  // namespace
}  // namespace korva::plan
