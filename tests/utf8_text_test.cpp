// Deck text as UTF-8: well-formed sequences kept, every other byte taken as
// its Latin-1 character.
#include <gtest/gtest.h>

#include <string>

#include "core/utf8_text.hpp"

namespace korva {
namespace {

TEST(Utf8Text, WellFormedKeptOtherBytesAsLatin1) {
  struct Case {
    const char* what;
    std::string in, out;
  } const cases[] = {
      {"ASCII", "Si 2 2 2, Cu", "Si 2 2 2, Cu"},
      {"two, three and four bytes", "\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a Latin-1 u umlaut", "\xfc" "ber", "\xc3\xbc" "ber"},
      {"a sequence cut short", "\xe2\x82 x", "\xc3\xa2\xc2\x82 x"},
      {"a sequence cut by the end", "a\xe2\x82", "a\xc3\xa2\xc2\x82"},
      {"an overlong form", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\xc3\xa0\xc2\x80\xc2\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
      {"a lone continuation byte", "\x80", "\xc2\x80"},
      {"NUL is a character", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_text(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace korva
