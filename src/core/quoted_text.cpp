#include "core/quoted_text.hpp"

#include <algorithm>

namespace korva {

namespace {

constexpr std::size_t kQuoteWidth = 80;

}  // namespace

std::string quoted_text(std::string_view text) {
  const std::size_t end = text.find_last_not_of(" \t");
  // No more of the line is looked at than is shown.
  std::string s(text.substr(0, end == std::string_view::npos ? 0 : std::min(end + 1, kQuoteWidth + 4)));
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  if (s.size() > kQuoteWidth) {
    std::size_t cut = kQuoteWidth;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s = s.substr(0, cut) + "...";
  }
  return "\"" + s + "\"";
}

}  // namespace korva
