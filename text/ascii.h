#pragma once
// ASCII letters, white space and letter case, whatever the process locale
// says (Qt sets one; under tr_TR std::toupper('i') is not 'I', and a Latin-1
// locale folds bytes above 0x7F). Header names, labels, placeholders and INI names are ASCII, and
// the bytes of a UTF-8 sequence (all >= 0x80) never fold onto them.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tagloom {

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Tab, line feed, form feed, carriage return and space: the white space of
// HTML and of the Encoding Standard's labels.
constexpr bool IsAsciiWhitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// `text` without the bytes up to 32 (blanks and controls) at both ends.
inline std::string TrimControls(std::string_view text) {
  auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && low(text.front())) text.remove_prefix(1);
  while (!text.empty() && low(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// `text` without ASCII white space at both ends.
constexpr std::string_view TrimAsciiWhitespace(std::string_view text) {
  while (!text.empty() && IsAsciiWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

// `text` with ASCII white space stripped at both ends and every run of it
// inside made one space, as the DOM reads document.title.
inline std::string StripAndCollapseAsciiWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (const char c : TrimAsciiWhitespace(text)) {
    if (IsAsciiWhitespace(c)) {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

template <typename TChar>
constexpr TChar AsciiUpper(TChar c) {
  return (c >= 'a' && c <= 'z') ? static_cast<TChar>(c - 'a' + 'A') : c;
}

template <typename TChar>
constexpr TChar AsciiLower(TChar c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<TChar>(c - 'A' + 'a') : c;
}

inline std::string AsciiUpperCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

template <typename TChar>
constexpr bool EqualsIgnoreCase(std::basic_string_view<TChar> a, std::basic_string_view<TChar> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](TChar x, TChar y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return EqualsIgnoreCase<char>(a, b);
}

// True when `text` holds `pattern` at `pos`, ASCII letters compared without
// regard to case.
inline bool MatchesAtIgnoreCase(std::string_view text, std::size_t pos, std::string_view pattern) {
  return pos <= text.size() && text.size() - pos >= pattern.size() &&
         EqualsIgnoreCase(text.substr(pos, pattern.size()), pattern);
}

inline bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return MatchesAtIgnoreCase(text, 0, prefix);
}

inline bool ContainsIgnoreCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char t, char w) {
           return AsciiLower(t) == AsciiLower(w);
         }) != text.end();
}

}  // namespace tagloom
