#include "fuzz_common.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace korva_fuzz {

namespace {

fs::path g_work;

// The private folder goes when the fuzzer ends (libFuzzer leaves through
// exit at the end of its time and after a finding).
void remove_work_folder() {
  if (g_work.empty()) return;
  std::error_code ec;
  fs::current_path(g_work.parent_path(), ec);
  fs::remove_all(g_work, ec);
}

fs::path temporary_root() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
  const fs::path shm = "/dev/shm";
  if (fs::is_directory(shm) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
  return fs::temp_directory_path();
}

// A line that names a file outside the work folder: a blank-separated word
// that holds '/' next to other characters, or "..". A lone '/' (the end of a
// free-format list) is kept.
bool names_outside(std::string_view line) {
  if (line.find("..") != std::string_view::npos) return true;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    const std::string_view word = line.substr(start, i - start);
    if (word.size() > 1 && word.find('/') != std::string_view::npos) return true;
  }
  return false;
}

// The fixed name keeps the last three characters (the reader is chosen by
// them) when they are letters or digits.
std::string fixed_name(std::string_view line, const char* fallback) {
  const std::size_t end = line.find_last_not_of(" \t\r");
  if (end != std::string_view::npos && end >= 2) {
    const std::string_view ext = line.substr(end - 2, 3);
    bool alnum = true;
    for (char c : ext) alnum = alnum && std::isalnum(static_cast<unsigned char>(c));
    if (alnum) return "fz." + std::string(ext);
  }
  return fallback;
}

}  // namespace

void enter_work_folder() {
  if (!g_work.empty()) return;
  std::string templ = (temporary_root() / "korva-fuzz-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) std::abort();
  g_work = templ;
  std::atexit(remove_work_folder);
  fs::current_path(g_work);
}

void put_file(const std::string& name, std::string_view content) {
  std::ofstream out(name, std::ios::binary);
  out << content;
  if (!out.flush()) std::abort();
}

namespace {

struct DataFile {
  const char* name;
  std::string content;
};

const std::vector<DataFile>& measured_files() {
  static const std::vector<DataFile> files = {
      {"si222.dat", slurp(KORVA_E2E_DIR "/cad4-blocks/input.si222.dat")},
      {"si222.obs", slurp(KORVA_E2E_DIR "/cad4-list/input.si222.obs")},
      {"si222.fio", slurp(KORVA_E2E_DIR "/beamline-blocks/input.si222.fio")},
      {"si222-beam.obs", slurp(KORVA_E2E_DIR "/beamline-list/input.si222.obs")},
      {"si222.neu", slurp(KORVA_E2E_DIR "/neutron-list/input.si222.neu")},
  };
  return files;
}

}  // namespace

void put_measured_files() {
  for (const DataFile& f : measured_files()) put_file(f.name, f.content);
}

bool put_back_measured_file(const std::string& name) {
  for (const DataFile& f : measured_files()) {
    if (name == f.name) {
      put_file(f.name, f.content);
      return true;
    }
  }
  return false;
}

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) std::abort();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string confined_deck(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  std::size_t pos = 0;
  for (int line = 1; pos <= input.size(); ++line) {
    std::size_t nl = input.find('\n', pos);
    const bool last = nl == std::string_view::npos;
    if (last) nl = input.size();
    const std::string_view text = input.substr(pos, nl - pos);
    if (line == 2 && text.find('/') != std::string_view::npos) {
      out += "fz.ps";
    } else if (line >= 12 && names_outside(text)) {
      out += fixed_name(text, "fz.dat");
    } else {
      out += text;
    }
    if (last) break;
    out += '\n';
    pos = nl + 1;
  }
  return out;
}

korva::Clock fixed_clock() {
  korva::Clock clock;
  clock.now = [] { return korva::DateTime{2024, 5, 17, 10, 30, 0}; };
  clock.millis = [] { return 37800000LL; };
  return clock;
}

}  // namespace korva_fuzz
