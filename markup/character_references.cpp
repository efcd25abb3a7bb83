#include "markup/character_references.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "markup/named_references.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

constexpr bool IsHexDigit(char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool IsAlphanumeric(char c) { return IsAsciiDigit(c) || IsAsciiLetter(c); }

// What a numeric reference of 0x80 to 0x9F stands for: the character of
// that byte in windows-1252 (0 where the byte is none, and the number stays).
constexpr std::array<char32_t, 32> Windows1252C1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The longest named reference at the start of `text` (what follows "&"):
// its length, 0 when none, and its entry.
std::size_t MatchNamed(std::string_view text, const detail::TNamedReference*& found) {
  std::size_t run = 0;
  // No name of the table is longer: a reference reads no further.
  while (run < text.size() && run < detail::LongestNamedReference && IsAlphanumeric(text[run])) ++run;
  if (run < text.size() && text[run] == ';') ++run;
  const detail::TNamedReference* begin = detail::NamedReferences;
  const detail::TNamedReference* end = begin + detail::NamedReferenceCount;
  for (std::size_t length = run; length > 0; --length) {
    const std::string_view candidate = text.substr(0, length);
    const auto* at = std::lower_bound(begin, end, candidate, [](const detail::TNamedReference& entry,
                                                                std::string_view name) {
      return std::string_view(entry.Name) < name;
    });
    if (at != end && std::string_view(at->Name) == candidate) {
      found = at;
      return length;
    }
  }
  return 0;
}

// A numeric reference at the start of `text` (what follows "&#"): its
// length, 0 when there are no digits, and its character.
std::size_t MatchNumeric(std::string_view text, char32_t& character) {
  const bool hex = !text.empty() && (text[0] == 'x' || text[0] == 'X');
  std::size_t pos = hex ? 1 : 0;
  const std::size_t digitsStart = pos;
  std::uint32_t value = 0;
  bool tooLarge = false;
  for (; pos < text.size() && (hex ? IsHexDigit(text[pos]) : IsAsciiDigit(text[pos])); ++pos) {
    const char c = text[pos];
    const std::uint32_t digit = IsAsciiDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * (hex ? 16 : 10) + digit;
    // Past the last code point it stays too large, and must not wrap.
    if (value > 0x10FFFF) {
      tooLarge = true;
      value = 0x110000;
    }
  }
  if (pos == digitsStart) return 0;
  if (pos < text.size() && text[pos] == ';') ++pos;
  if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
    character = 0xFFFD;
  } else if (value >= 0x80 && value <= 0x9F && Windows1252C1[value - 0x80] != 0) {
    character = Windows1252C1[value - 0x80];
  } else {
    character = value;
  }
  return pos;
}

}  // namespace

void AppendDecodedReferences(std::string_view raw, TReferenceContext context, std::string& out) {
  for (std::size_t pos = 0; pos < raw.size();) {
    const void* amp = std::memchr(raw.data() + pos, '&', raw.size() - pos);
    const std::size_t at = amp == nullptr ? raw.size() : static_cast<const char*>(amp) - raw.data();
    out.append(raw, pos, at - pos);
    if (at == raw.size()) break;
    pos = at + 1;
    const std::string_view rest = raw.substr(pos);
    if (!rest.empty() && rest[0] == '#') {
      char32_t character = 0;
      if (const std::size_t length = MatchNumeric(rest.substr(1), character)) {
        AppendUtf8(out, character);
        pos += 1 + length;
        continue;
      }
    } else {
      const detail::TNamedReference* entry = nullptr;
      if (const std::size_t length = MatchNamed(rest, entry)) {
        const bool open = rest[length - 1] != ';';
        const bool historical = open && context == TReferenceContext::AttributeValue && length < rest.size() &&
                                (rest[length] == '=' || IsAlphanumeric(rest[length]));
        if (!historical) {
          out += entry->Value;
          pos += length;
          continue;
        }
      }
    }
    out += '&';
  }
}

}  // namespace tagloom
