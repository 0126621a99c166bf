#include "fuzz_common.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/korva.hpp"
#include "run/state.hpp"
#include "run/zeit.hpp"

namespace fs = std::filesystem;

namespace korva_fuzz {

void fresh_work_folder() {
  static fs::path work;
  if (work.empty()) {
    std::string templ = (fs::temp_directory_path() / "korva-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    work = templ;
    fs::current_path(work);
    return;
  }
  fs::current_path(work);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(work, ec)) fs::remove_all(entry.path(), ec);
}

void put_file(const std::string& name, std::string_view content) {
  std::ofstream(name, std::ios::binary) << content;
}

void run_deck(const std::string& deck) {
  korva::Clock clock;
  clock.now = [] { return korva::DateTime{2024, 5, 17, 10, 30, 0}; };
  clock.millis = [] { return 37800000LL; };
  std::istringstream in(deck);
  std::ostringstream listing;
  korva::FileNames names;
  korva::korva(in, listing, names, clock);
}

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) std::abort();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace korva_fuzz
