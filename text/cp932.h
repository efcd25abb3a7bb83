#pragma once
// Shift_JIS as Windows reads and writes it (CP932), to and from UTF-8, whole
// or block by block. The mapping is iconv's CP932, read off it by the build.

#include <cstddef>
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

// Cp932ToUtf8 block by block: appends to `out` the reading of `block`, the
// piece of a text after the pieces read before, and returns the count of its
// bytes read. Unless `last` is set, a lead byte that ends the block is left
// for the caller to put before the next block; the last block is read whole.
std::size_t Cp932ToUtf8Block(std::string_view block, bool last, TCutCharacter cut, std::string& out);

// The geta mark 〓, written for a character that CP932 has no form for.
inline constexpr std::string_view Cp932GetaMark = "\x81\xAC";

// Writes the UTF-8 text `utf8` as CP932. A character that CP932 has no form
// for becomes the geta mark, and so does each maximal ill-formed subsequence
// (read as U+FFFD, which CP932 has no form for either), a character cut off
// at the very end included; `unmapped` grows by one for each.
std::string Utf8ToCp932(std::string_view utf8, std::size_t& unmapped);

// Utf8ToCp932 block by block, as Cp932ToUtf8Block: a character that the end
// of a block which is not the last cuts is left for the next block.
std::size_t Utf8ToCp932Block(std::string_view block, bool last, std::string& out, std::size_t& unmapped);

}  // namespace tagloom
