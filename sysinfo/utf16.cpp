/*
 * Converts text between UTF-8 and UTF-16, one code point at a time. Code points from 0x10000 up
 * become surrogate pairs and back, and a surrogate without its partner turns into U+FFFD.
 */
#include "sysinfo/utf16.h"

#include <cstdint>

#include "text/utf8.h"

namespace info {

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    // Moves i past the bytes it read; the loop has no other step.
    const char32_t cp = tagloom::DecodeUtf8At(utf8, i);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (IsHighSurrogate(u) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      tagloom::AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
      // The low half is already used up.
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      tagloom::AppendUtf8(out, Replacement);
    } else {
      tagloom::AppendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace info
