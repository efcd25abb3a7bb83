#pragma once
// From one page's information to one output line: the placeholders of the
// template (buildrun/placeholders.h), the fallback title, each field in the
// output's form (buildrun/field_forms.h) and the date suffix.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "buildrun/date_format.h"
#include "buildrun/field_forms.h"
#include "buildrun/placeholders.h"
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
  TFieldForm Form = TFieldForm::Html;  // how the fields are written into the template
};

// One placeholder and the text it stands for.
struct TPlaceholder {
  std::string_view Name;
  std::string Value;
};

// Whether the record is that of a blank line: nothing to write for it.
bool IsBlankLine(const TPageInfo& info);

// The placeholders of a record, in the order of the table, each value in
// `form`. A missing title lends the address (#URL#) as text. A record whose
// address has a scheme that can run script gives no #URL#, #HOST#, #PAGE#
// nor a title in its stead.
std::array<TPlaceholder, PlaceholderCount> PlaceholderValues(const TPageInfo& info, TFieldForm form = TFieldForm::Html,
                                                             bool oneLine = false);

// The template with every placeholder (letter case ignored) replaced by its
// value, in one pass: a value that holds a placeholder's name stays as it is.
// The template's own text is never escaped.
std::string ExpandTemplate(const std::string& templ, const TPageInfo& info, bool oneLine = false,
                           TFieldForm form = TFieldForm::Html);

// The whole output line: fallback title, expansion, date suffix; empty for a
// blank line.
std::string BuildOutputLine(const std::string& templ, const TPageInfo& info,
                            const TOutputOptions& options, const TDateTime& now,
                            const TLocaleInfo& locale);

// The address lines of a text: N lines, an empty last line after the final
// line break not counted, lines kept untrimmed ("\r\n" and "\n" both end a line).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace tagloom
