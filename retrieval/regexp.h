#pragma once
// The regular-expression object of a retriever: PCRE2 in UTF mode, caseless,
// without multi-line, so that a search is leftmost and greedy, "^" holds only
// at the start of the text, "\s" is exactly the six ASCII spaces and matching
// works on characters. Each pattern is compiled once and kept.

#include <memory>
#include <string>
#include <string_view>

namespace tagloom {

class TRegExp {
 public:
  TRegExp();
  ~TRegExp();
  TRegExp(const TRegExp&) = delete;
  TRegExp& operator=(const TRegExp&) = delete;

  // Whether the caller vouches that the text is valid UTF-8 (then it is not
  // checked again).
  enum class TText { Unchecked, ValidUtf8 };

  // The text of the first capturing group of the first match of `pattern` in
  // `text`; empty when there is no match or the group took no part. Raises
  // EGeneralError for a pattern that does not compile, a text that is not
  // UTF-8, or a search that exceeds the match limits.
  std::string FirstGroup(std::string_view text, const std::string& pattern,
                         TText kind = TText::Unchecked);

  // The first match that begins at or after `from` (a character boundary),
  // or, with `anchored`, only one that begins at `from`.
  struct TMatch {
    bool Found = false;
    std::size_t Start = 0;
    std::string Group;       // the first capturing group, or empty
    std::size_t GroupStart = 0;  // where Group stands in the text (Start when it took no part)
  };
  TMatch Search(std::string_view text, const std::string& pattern, std::size_t from,
                bool anchored, TText kind = TText::Unchecked);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// `value` := the first capturing group of the first match of `pattern` in
// `text`, or empty. `value` is emptied first, so that a failure (raised as
// EGeneralError) leaves it empty.
void FirstSubMatch(TRegExp& regexp, std::string_view text, const std::string& pattern,
                   std::string& value);

}  // namespace tagloom
