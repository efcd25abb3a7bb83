#pragma once
// From one page's information to one output line: the placeholders of the
// template, the fallback title, the safe form of every field and the date
// suffix.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "buildrun/date_format.h"
#include "retrieval/page_info.h"

namespace tagloom {

// The start templates of formats 1 to 4.
extern const std::array<std::string, 4> DefaultTemplates;

struct TOutputOptions {
  bool NotDate = false;           // no date suffix
  std::string LeftPar = ":[";
  std::string DateFormat = "YYYY/MM/DD";
  std::string RightPar = "]";
  bool OneLine = false;           // a line break in a field becomes one blank
};

// "&" to "&amp;", then "<" to "&lt;", then ">" to "&gt;".
std::string EscapeHtml(const std::string& text);

// One placeholder and the text it stands for.
struct TPlaceholder {
  std::string_view Name;
  std::string Value;
};

inline constexpr std::size_t PlaceholderCount = 10;

// The placeholders of a record, in the order of the legend, with their values
// as an output line takes them: the fallback title (the escaped address) for
// a missing title; in the address fields (#URL#, #HOST#, #PAGE#) blanks,
// controls, '"', '<' and '>' percent-encoded; in the fields an answer gave
// '<', '>' and '"' as entities and control characters dropped, line breaks
// kept (or, with `oneLine`, one blank each). So every value can stand in
// element text and in a double-quoted attribute.
std::array<TPlaceholder, PlaceholderCount> PlaceholderValues(const TPageInfo& info, bool oneLine = false);

// The template with every placeholder (letter case ignored) replaced by its
// value, in one pass: a value that holds a placeholder's name stays as it is.
std::string ExpandTemplate(const std::string& templ, const TPageInfo& info, bool oneLine = false);

// The whole output line: fallback title, expansion, date suffix.
std::string BuildOutputLine(const std::string& templ, const TPageInfo& info,
                            const TOutputOptions& options, const TDateTime& now,
                            const TLocaleInfo& locale);

// The address lines of a text: N lines, an empty last line after the final
// line break not counted, lines kept untrimmed ("\r\n" and "\n" both end a line).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace tagloom
