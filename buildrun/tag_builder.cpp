#include "buildrun/tag_builder.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "http/url_resolve.h"
#include "text/ascii.h"

namespace tagloom {

const std::array<std::string, 4> DefaultTemplates = {
    "<li><a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#",
    "<br><a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#",
    "<a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#",
    "",
};

namespace {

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

// A C1 control (U+0080 to U+009F) starts at `pos`: its UTF-8 form, two bytes.
bool C1ControlAt(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]) == 0xC2 && pos + 1 < text.size() &&
         static_cast<unsigned char>(text[pos + 1]) >= 0x80 && static_cast<unsigned char>(text[pos + 1]) <= 0x9F;
}

bool IsControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

// An address as written, with what would end an attribute or a line (blanks,
// controls, '"', '<', '>') percent-encoded.
std::string SafeAddress(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (C1ControlAt(text, i)) {
      http::AppendPercentEncoded(out, b);
      http::AppendPercentEncoded(out, static_cast<unsigned char>(text[++i]));
    } else if (IsControl(b) || b == ' ' || b == '"' || b == '<' || b == '>') {
      http::AppendPercentEncoded(out, b);
    } else {
      out += text[i];
    }
  }
  return out;
}

// A text of the answer: markup signs as entities (entities already there stay
// as they are), control characters dropped, line breaks kept or, with
// `oneLine`, one blank each ("\r\n" is one break). A tab or form feed is white
// space to a browser, so it becomes a blank rather than gluing two words.
std::string SafeText(std::string_view text, bool oneLine) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (!oneLine) {
        out += c;
      } else if (!(c == '\n' && i > 0 && text[i - 1] == '\r')) {
        out += ' ';
      }
    } else if (c == '\t' || c == '\f') {
      out += ' ';
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (C1ControlAt(text, i)) {
      ++i;
    } else if (!IsControl(static_cast<unsigned char>(c))) {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
  std::string result = text;
  ReplaceAll(result, "&", "&amp;");  // first, so the entities below stay whole
  ReplaceAll(result, "<", "&lt;");
  ReplaceAll(result, ">", "&gt;");
  return result;
}

std::array<TPlaceholder, PlaceholderCount> PlaceholderValues(const TPageInfo& info, bool oneLine) {
  const std::string title = info.Title.empty() ? EscapeHtml(info.Url) : info.Title;
  return {{
      {"#URL#", SafeAddress(info.Url)},
      {"#HOST#", SafeAddress(info.Host)},
      {"#PAGE#", SafeAddress(info.Page)},
      {"#STATUS#", SafeText(info.Status, oneLine)},
      {"#CONTENTTYPE#", SafeText(info.ContentType, oneLine)},
      {"#CHARSET#", SafeText(info.Charset, oneLine)},
      {"#TITLE#", SafeText(title, oneLine)},
      {"#DESCRIPTION#", SafeText(info.Description, oneLine)},
      {"#IMAGE#", SafeAddress(info.Image)},
      {"#SITENAME#", SafeText(info.SiteName, oneLine)},
  }};
}

std::string ExpandTemplate(const std::string& templ, const TPageInfo& info, bool oneLine) {
  const std::array<TPlaceholder, PlaceholderCount> placeholders = PlaceholderValues(info, oneLine);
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
  std::string line = ExpandTemplate(templ, info, options.OneLine);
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
