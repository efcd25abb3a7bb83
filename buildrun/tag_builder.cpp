#include "buildrun/tag_builder.h"

#include <cstddef>
#include <string_view>

#include "retrieval/address_line.h"
#include "text/ascii.h"

namespace tagloom {

const std::array<std::string, 4> DefaultTemplates = {
    "<li><a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#",
    "<br><a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#",
    "<a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#",
    "",
};

bool IsBlankLine(const TPageInfo& info) { return info.Url.empty() && TrimControls(info.Input).empty(); }

std::array<TPlaceholder, PlaceholderCount> PlaceholderValues(const TPageInfo& info, TFieldForm form, bool oneLine) {
  // A line that could run script keeps nothing of its address in a template.
  const bool script = HasScriptScheme(info.Url);
  std::array<TPlaceholder, PlaceholderCount> values;
  for (std::size_t i = 0; i < PlaceholderCount; ++i) {
    const TPlaceholderRow& row = Placeholders[i];
    const std::string& field = info.*row.Field;
    values[i].Name = row.Name;
    if (script && row.Kind == TFieldKind::LineAddress) continue;
    if (row.Field == &TPageInfo::Title && field.empty() && form != TFieldForm::Json) {
      // The address stands in for a missing title, as text.
      if (!script) values[i].Value = WriteField(info.Url, TFieldKind::Text, form, oneLine);
      continue;
    }
    values[i].Value = WriteField(field, row.Kind, form, oneLine);
  }
  return values;
}

std::string ExpandTemplate(const std::string& templ, const TPageInfo& info, bool oneLine, TFieldForm form) {
  const std::array<TPlaceholder, PlaceholderCount> placeholders = PlaceholderValues(info, form, oneLine);
  std::string result;
  result.reserve(templ.size());
  for (std::size_t pos = 0; pos < templ.size();) {
    const TPlaceholder* hit = nullptr;
    if (templ[pos] == '#') {
      for (const TPlaceholder& placeholder : placeholders) {
        if (MatchesAtIgnoreCase(templ, pos, placeholder.Name)) {
          hit = &placeholder;
          break;
        }
      }
    }
    if (hit != nullptr) {
      result += hit->Value;
      pos += hit->Name.size();
    } else {
      result += templ[pos++];
    }
  }
  return result;
}

std::string BuildOutputLine(const std::string& templ, const TPageInfo& info,
                            const TOutputOptions& options, const TDateTime& now,
                            const TLocaleInfo& locale) {
  if (IsBlankLine(info)) return {};
  std::string line = ExpandTemplate(templ, info, options.OneLine, options.Form);
  if (!options.NotDate) {
    line += options.LeftPar;
    line += FormatDateTime(options.DateFormat, now, locale);
    line += options.RightPar;
  }
  return line;
}

std::vector<std::string> SplitLines(const std::string& text) {
  // "\n" ends a line; a "\r" right before it belongs to the line break. A lone
  // "\r" is kept in its line, as every other character is (no trimming).
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t lineEnd = (end > start && text[end - 1] == '\r') ? end - 1 : end;
    lines.push_back(text.substr(start, lineEnd - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace tagloom
