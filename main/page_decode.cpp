#include "main/page_decode.h"

#include <algorithm>
#include <cstdint>

#include "jconvert/jconvert.h"
#include "common/cp932.h"

namespace tagloom {

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `text` contains `word` (given in capitals), ASCII letters compared
// without case.
bool ContainsNoCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char t, char w) { return AsciiUpper(t) == w; }) != text.end();
}

// What stands at the start of `bytes`: a well-formed character of `Length`
// bytes (1..4), or else the maximal subpart of `Length` bytes that could begin
// one; `CutOff` when that subpart is a well-formed start ended by the text.
struct TUtf8Unit {
  std::size_t Length;
  bool WellFormed;
  bool CutOff;
};

TUtf8Unit NextUnit(std::string_view bytes) {
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  if (b0 < 0x80) return {1, true, false};
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {i, false, true};
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    const bool fits = i == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
    if (!fits) return {i, false, false};
  }
  return {length, true, false};
}

}  // namespace

std::string RepairUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const TUtf8Unit unit = NextUnit(bytes.substr(pos));
    if (unit.CutOff) break;  // receiving stopped inside this character
    if (unit.WellFormed) {
      out.append(bytes.substr(pos, unit.Length));
    } else {
      out.append(Replacement);
    }
    pos += unit.Length;
  }
  return out;
}

bool IsWellFormedUtf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const TUtf8Unit unit = NextUnit(bytes.substr(pos));
    if (!unit.WellFormed) return false;
    pos += unit.Length;
  }
  return true;
}

void DecodePageText(std::string& text, const std::string& charset) {
  if (ContainsNoCase(charset, "SHIFT_JIS") || ContainsNoCase(charset, "XSJIS")) {
    text = Cp932ToUtf8(text);
  } else if (ContainsNoCase(charset, "UTF-8")) {
    text = RepairUtf8(text);
  } else if (ContainsNoCase(charset, "EUC")) {
    text = Cp932ToUtf8(jconvert::EucToSjis(text));
  } else {
    text = Cp932ToUtf8(jconvert::ConvertJapaneseCode(text, jconvert::jcSjis));
  }
}

}  // namespace tagloom
