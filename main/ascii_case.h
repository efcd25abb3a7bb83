#pragma once
// Letter case of ASCII only: the placeholders and the letters of the date
// notation are ASCII, and the bytes of a UTF-8 sequence (all >= 0x80) never
// fold onto them.

#include <cstddef>
#include <string_view>

namespace tagloom {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `text` holds `pattern` at `pos`, ASCII letters compared without
// regard to case.
inline bool MatchesAtIgnoreCase(std::string_view text, std::size_t pos, std::string_view pattern) {
  if (pos > text.size() || text.size() - pos < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (AsciiUpper(text[pos + i]) != AsciiUpper(pattern[i])) return false;
  }
  return true;
}

}  // namespace tagloom
