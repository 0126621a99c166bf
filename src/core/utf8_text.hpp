// Deck text as UTF-8 for the documents and pages. Decks are 8-bit text: a
// title or a file name may hold bytes of an older code page (ISO 8859-1,
// Latin-1: "ü" as the one byte 0xFC), which JSON and HTML in UTF-8 cannot
// carry as they are. Every well-formed UTF-8 sequence (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF) is kept; every
// other byte is taken as the Latin-1 character of its code, U+0080 to
// U+00FF, written as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace korva {

std::string utf8_text(std::string_view bytes);

}  // namespace korva
