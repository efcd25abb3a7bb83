#pragma once
// Text in any encoding glibc iconv knows, read into UTF-8 without ever
// stopping at a bad byte (iconv itself stops at the first one).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tagloom {

// What becomes of a character cut off at the very end: dropped (receiving
// stopped inside it) or, in a text known to be whole (a file), one U+FFFD.
enum class TCutCharacter { Drop, Replace };

// How many bytes at the start of `rest` (never empty), where iconv found a
// sequence it cannot read, make up that sequence; they become one U+FFFD.
using TInvalidLength = std::size_t (*)(std::string_view rest);

// The characters that another mapping of the same code page gives the bytes
// from 0x80 on which iconv's decoder refuses, by byte - 0x80; 0 where it has
// none either (the byte reads as U+FFFD).
using TByteFill = std::array<char32_t, 128>;

// Reads `bytes` in the encoding iconv names `from` and appends the UTF-8 text
// to `out`. A single byte the decoder refuses reads as `fill` has it, when
// given. Raises the general error when iconv has no decoder by that name.
void ReadWithIconv(std::string_view bytes, const char* from, TInvalidLength invalidLength, TCutCharacter cut,
                   std::string& out, const TByteFill* fill = nullptr);

// Reads `bytes` in a single-byte encoding iconv names `from` (one byte a
// character, nothing held back: the ISO-8859 and most windows code pages)
// and appends the UTF-8 text to `out`. The bytes from 0x80 on are looked up
// in a table that iconv fills once for each encoding (and fill); a byte it
// does not map reads as `fill` has it, else as U+FFFD. Raises the general
// error when iconv has no such decoder.
void ReadSingleByteWithIconv(std::string_view bytes, const char* from, std::string& out,
                             const TByteFill* fill = nullptr);

}  // namespace tagloom
