#pragma once
// From one page's information to one output line: the placeholders of the
// template, the fallback title and the date suffix.

#include <array>
#include <string>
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
};

// "&" to "&amp;", then "<" to "&lt;", then ">" to "&gt;".
std::string EscapeHtml(const std::string& text);

// The eight placeholders, in table order, letter case ignored, each replacement
// working on the result of the one before.
std::string ExpandTemplate(const std::string& templ, const TPageInfo& info);

// The whole output line: fallback title, expansion, date suffix.
std::string BuildOutputLine(const std::string& templ, const TPageInfo& info,
                            const TOutputOptions& options, const TDateTime& now,
                            const TLocaleInfo& locale);

// The address lines of a text: N lines, an empty last line after the final
// line break not counted, lines kept untrimmed ("\r\n" and "\n" both end a line).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace tagloom
