#pragma once
// EUC-JP as a browser reads it: JIS X 0208 (with the NEC and IBM rows of
// CP932), half-width kana after 0x8E, and JIS X 0212 after 0x8F.

#include <cstddef>
#include <string>
#include <string_view>

namespace tagloom {

// Reads `bytes` as EUC-JP and appends the UTF-8 text to `out`. Two-byte
// characters and kana go through jconvert::EucToSjis and the CP932 reader;
// a JIS X 0212 character (0x8F and two bytes from 0xA1 to 0xFE) is read by
// iconv's EUC-JP. A sequence that starts no character becomes U+FFFD, and a
// byte below 0x80 that cuts it short is read on its own, so no markup after
// a bad byte is lost. A character cut off at the very end is dropped.
void ReadEucJp(std::string_view bytes, std::string& out);

// Reads the JIS X 0212 sequence at the start of `bytes` (0x8F first) as
// ReadEucJp does: appends its character, or U+FFFD for bytes that start
// none (never taking a byte below 0x80 after the 0x8F), and returns the
// count of bytes taken; 0, appending nothing, when `bytes` ends inside the
// character.
std::size_t ReadEucJpX0212(std::string_view bytes, std::string& out);

}  // namespace tagloom
