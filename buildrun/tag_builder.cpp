#include "buildrun/tag_builder.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "text/ascii.h"

namespace tagloom {

const std::array<std::string, 4> DefaultTemplates = {
    "<li><a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#",
    "<br><a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#",
    "<a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#",
    "",
};

namespace {

// Every occurrence of `pattern`, scanned left to right without overlap; the
// inserted text is not scanned again by this call.
std::string ReplaceAllIgnoreCase(const std::string& text, std::string_view pattern,
                                 const std::string& value) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (MatchesAtIgnoreCase(text, pos, pattern)) {
      result += value;
      pos += pattern.size();
    } else {
      result += text[pos++];
    }
  }
  return result;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(what, pos)) != std::string::npos; pos = hit + what.size()) {
    result.append(text, pos, hit - pos);
    result += with;
  }
  result.append(text, pos, std::string::npos);
  text = std::move(result);
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
  std::string result = text;
  ReplaceAll(result, "&", "&amp;");  // first, so the entities below stay whole
  ReplaceAll(result, "<", "&lt;");
  ReplaceAll(result, ">", "&gt;");
  return result;
}

std::string ExpandTemplate(const std::string& templ, const TPageInfo& info) {
  // Table order matters: a field text holding a later placeholder is replaced
  // in its turn.
  const std::pair<std::string_view, const std::string*> placeholders[] = {
      {"#URL#", &info.Url},
      {"#HOST#", &info.Host},
      {"#PAGE#", &info.Page},
      {"#STATUS#", &info.Status},
      {"#CONTENTTYPE#", &info.ContentType},
      {"#CHARSET#", &info.Charset},
      {"#TITLE#", &info.Title},
      {"#DESCRIPTION#", &info.Description},
  };
  std::string result = templ;
  for (const auto& [placeholder, field] : placeholders) {
    result = ReplaceAllIgnoreCase(result, placeholder, *field);
  }
  return result;
}

std::string BuildOutputLine(const std::string& templ, const TPageInfo& info,
                            const TOutputOptions& options, const TDateTime& now,
                            const TLocaleInfo& locale) {
  std::string line;
  if (info.Title.empty()) {
    TPageInfo withTitle = info;
    withTitle.Title = EscapeHtml(info.Url);
    line = ExpandTemplate(templ, withTitle);
  } else {
    line = ExpandTemplate(templ, info);
  }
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
