// The whole deck on standard input: korva() in-process, the deck taken from
// the fuzz input. The run works in a private folder that starts empty except
// for copies of the test measured-data files. File names that could reach
// outside it (an absolute name, a name with '/' or "..") are replaced by a
// fixed name inside it: line 2 (the diagram) and every line from line 12 on,
// where the measured-data name stands (the profile file's name is derived
// from it).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.hpp"

namespace {

struct DataFile {
  const char* name;
  std::string content;
};

std::vector<DataFile>& data_files() {
  static std::vector<DataFile> files = {
      {"si222.dat", korva_fuzz::slurp(KORVA_E2E_DIR "/cad4-blocks/input.si222.dat")},
      {"si222.obs", korva_fuzz::slurp(KORVA_E2E_DIR "/cad4-list/input.si222.obs")},
      {"si222.fio", korva_fuzz::slurp(KORVA_E2E_DIR "/beamline-blocks/input.si222.fio")},
      {"si222.neu", korva_fuzz::slurp(KORVA_E2E_DIR "/neutron-list/input.si222.neu")},
  };
  return files;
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
  std::size_t end = line.find_last_not_of(" \t\r");
  if (end != std::string_view::npos && end >= 2) {
    const std::string_view ext = line.substr(end - 2, 3);
    bool alnum = true;
    for (char c : ext) alnum = alnum && std::isalnum(static_cast<unsigned char>(c));
    if (alnum) return "fz." + std::string(ext);
  }
  return fallback;
}

std::string confined(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  std::size_t pos = 0;
  for (int line = 1; pos <= input.size(); ++line) {
    std::size_t nl = input.find('\n', pos);
    const bool last = nl == std::string_view::npos;
    if (last) nl = input.size();
    std::string_view text = input.substr(pos, nl - pos);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string deck = confined(std::string_view(reinterpret_cast<const char*>(data), size));
  korva_fuzz::fresh_work_folder();
  for (const DataFile& f : data_files()) korva_fuzz::put_file(f.name, f.content);
  korva_fuzz::run_deck(deck);
  return 0;
}
