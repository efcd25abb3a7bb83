#pragma once
// UTF-8 <-> UTF-16 for the version block, whose texts are UTF-16LE as in a
// Windows version resource while our own texts are UTF-8.

#include <string>
#include <string_view>

namespace info {

// Bytes that are not well-formed UTF-8 become U+FFFD each.
std::u16string Utf8ToUtf16(std::string_view utf8);

// A surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace info
