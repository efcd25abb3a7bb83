#pragma once
// Shift_JIS as Windows reads it (CP932) into UTF-8.

#include <string>
#include <string_view>

#include "text/iconv_reader.h"

namespace tagloom {

// Reads `bytes` as CP932 and gives the UTF-8 text. Reading never stops at a
// bad byte: a lead byte with a trail byte that the table does not map becomes
// one U+FFFD, any other byte that does not start or finish a character becomes
// U+FFFD on its own, and reading goes on with the next byte. A lead byte cut
// off at the very end is dropped by default (receiving stopped inside a
// character); in a text known to be whole (a file) it is a bad byte as well.
std::string Cp932ToUtf8(std::string_view bytes, TCutCharacter cut = TCutCharacter::Drop);

// How many leading bytes of `bytes` Cp932ToUtf8 reads to give the first
// `utf8Length` bytes of its result (a character boundary there): where a
// piece found in the reading stands in the bytes.
std::size_t Cp932BytesRead(std::string_view bytes, std::size_t utf8Length);

}  // namespace tagloom
