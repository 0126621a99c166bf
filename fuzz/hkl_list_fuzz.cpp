// korva-plan's reflection list: the fuzz input is the list, read line by line
// by read_hkl_file. A list it refuses is refused with one line that names
// the line at fault and quotes it safely: no control character of the input
// (which would act on a terminal or cut the message) and no more than the
// quote's bound of an enormous line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "plan/command_line.hpp"

namespace {

// The longest message: its words, the name and a quote of at most 80
// characters (each at most 4 bytes of UTF-8) and "...".
constexpr std::size_t kLongestMessage = 512;

void check_message(const std::string& what) {
  bool safe = what.size() <= kLongestMessage;
  for (unsigned char c : what) safe = safe && c >= 0x20 && c != 0x7f;
  if (!safe) {
    std::fprintf(stderr, "unsafe message (%zu bytes)\n", what.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const auto list = korva::plan::read_hkl_file(in, "list.hkl");
    if (list.empty()) std::abort();  // a list without reflections is refused
  } catch (const korva::Failure& e) {
    check_message(e.what());
  }
  return 0;
}
