// Writes the seeds of the checkpoint target into the folder of its command
// line: checkpoints of the target's run written by plan/checkpoint with items
// encoded by plan/item_codec (map wavelengths and window-search reflections),
// whole, cut short and empty, each after the target's first byte.
//   fuzz_checkpoint_seeds <folder>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "checkpoint_fuzz.hpp"
#include "plan/checkpoint.hpp"
#include "plan/item_codec.hpp"

namespace {

using namespace korva::plan;

MapItem map_item(int i) {
  MapItem m;
  m.w = {1.5f + 0.1f * i, 8.27, 1200.0f, true};
  m.points.events.push_back({{1, 1, 1}, 1, -12.5f, 35.0f, 44.0f, 12.0f});
  m.points.events.push_back({{1, -1, 1}, 2, 60.25f, -8.0f, 44.0f, 12.0f});
  m.points.points = 2;
  if (i == 1) {
    korva::TurnEvent e;
    e.hs = {1, 1, 1};
    e.hc = {1, 1, 1};
    e.psi = -12.5f;
    e.estimate = 35.0f;
    m.found.events.push_back(e);
    m.found.points = 1;
    m.found.unusable = 1;
  }
  return m;
}

ReflectionWindows window_item(int i) {
  ReflectionWindows r;
  r.hkl = {2, 2, i};
  r.d = 1.57f;
  r.f = 0.5f;
  r.primary = 300.0f;
  r.threshold = 3.0f;
  r.events = 2;
  r.blocking = {{-40.0f, 5.0f}, {120.0f, -7.5f}};
  if (i == 1) {
    r.status = "cannot reflect";
    r.free.least = LeastContamination{10.0, 5.0f};
  } else {
    r.free.windows = {{-180.0, -40.5}, {-39.5, 119.5}, {120.5, 180.0}};
    r.free.free = 357.0;
    r.free.widest = r.free.windows[1];
  }
  return r;
}

// The checkpoint with items 0, 1 and 3 of the run.
std::string checkpoint(bool windows) {
  ::unlink(korva_fuzz::kCheckpointFile);
  {
    Checkpoint c(korva_fuzz::kCheckpointFile, korva_fuzz::kCheckpointFingerprint,
                 korva_fuzz::kCheckpointItems);
    for (int i : {0, 1, 3}) c.add(i, windows ? encode(window_item(i)) : encode(map_item(i)));
  }
  std::ifstream in(korva_fuzz::kCheckpointFile, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  ::unlink(korva_fuzz::kCheckpointFile);
  return s.str();
}

void seed(const std::string& folder, const std::string& name, unsigned flags,
          const std::string& file) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out << static_cast<char>(flags) << file;
  if (!out.flush()) {
    std::perror(name.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_checkpoint_seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string map = checkpoint(false), windows = checkpoint(true);
  const std::string head = map.substr(0, map.find('\n') + 1);
  using korva_fuzz::kSumsFixed;
  using korva_fuzz::kWindowItems;
  seed(folder, "map", 0, map);
  seed(folder, "map-sums-fixed", kSumsFixed, map);
  seed(folder, "map-cut", 0, map.substr(0, map.size() - 5));
  seed(folder, "windows", kWindowItems, windows);
  seed(folder, "windows-sums-fixed", kWindowItems | kSumsFixed, windows);
  seed(folder, "windows-cut", kWindowItems, windows.substr(0, windows.size() - 30));
  seed(folder, "heading-only", 0, head);
  seed(folder, "empty", 0, "");
  return 0;
}
