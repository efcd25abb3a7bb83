#include "text/utf8.h"

#include <cstdint>

namespace tagloom {

namespace {

constexpr std::string_view ReplacementBytes = "\xEF\xBF\xBD";  // U+FFFD
constexpr char32_t Replacement = 0xFFFD;

}  // namespace

TUtf8Unit NextUtf8Unit(std::string_view bytes) {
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

bool IsWellFormedUtf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Runs of ASCII are the common case in pages and settings files.
    if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const TUtf8Unit unit = NextUtf8Unit(bytes.substr(pos));
    if (!unit.WellFormed) return false;
    pos += unit.Length;
  }
  return true;
}

std::string RepairUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const TUtf8Unit unit = NextUtf8Unit(bytes.substr(pos));
    if (unit.CutOff) break;  // receiving stopped inside this character
    if (unit.WellFormed) {
      out.append(bytes.substr(pos, unit.Length));
    } else {
      out.append(ReplacementBytes);
    }
    pos += unit.Length;
  }
  return out;
}

char32_t DecodeUtf8At(std::string_view bytes, std::size_t& pos) {
  const TUtf8Unit unit = NextUtf8Unit(bytes.substr(pos));
  if (!unit.WellFormed) {
    ++pos;
    return Replacement;
  }
  const auto b0 = static_cast<std::uint8_t>(bytes[pos]);
  static constexpr std::uint8_t LeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = b0 & LeadMask[unit.Length];
  for (std::size_t i = 1; i < unit.Length; ++i)
    cp = (cp << 6) | (static_cast<std::uint8_t>(bytes[pos + i]) & 0x3F);
  pos += unit.Length;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace tagloom
