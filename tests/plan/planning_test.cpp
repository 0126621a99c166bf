// A planning run's primaries and wavelengths against korva's own run of a
// deck: the reflection made the primary of a read deck searches exactly as
// a deck with it on line 10, the single pass at the deck's wavelength exactly
// as the deck's first pass, and the reflection list of a resolution is the
// one the extinction rules of the structure give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/state.hpp"
#include "core/workers.hpp"
#include "plan/planning_run.hpp"
#include "plan/psi_windows.hpp"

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
      expect_same(turn_events(*made, a[p], nullptr, 0, &workers),
                  turn_events(*read, b[p], nullptr, 0, nullptr), deck);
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
    expect_same(turn_events(*st, at, nullptr, 0, &workers),
                turn_events(*st, first, nullptr, 0, &workers), deck);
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

}  // namespace
}  // namespace korva::plan
