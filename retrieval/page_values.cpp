#include "retrieval/page_values.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "retrieval/answer_head.h"
#include "retrieval/page_meta.h"
#include "retrieval/regexp.h"
#include "text/cp932.h"
#include "text/ascii.h"
#include "text/page_decode.h"

namespace tagloom {

namespace {

// The patterns of the values. Each has one capturing group: the value.
constexpr const char* MediaTypePattern = R"~(^([^;\s]*))~";
constexpr const char* MetaContentTypePattern =
    R"~(http-equiv=["]?content-type"[\s]+content=["]?([^;"\s]*))~";
constexpr const char* CharsetPattern = R"~(;[\s]*charset[\s]*=[\s]*([^\s">]*))~";
}  // namespace

TBodyStartWatch::TBodyStartWatch() : FTokenizer(FSink, {.Attributes = false, .Text = false}) {}

bool TBodyStartWatch::Feed(std::string_view bytes) {
  if (FFound) return true;
  // The head, as BodyStart reads it: the first empty line after the status
  // line ends it.
  while (FInHead && !bytes.empty()) {
    const char c = bytes.front();
    bytes.remove_prefix(1);
    if (c == '\n') {
      const bool empty = FLineLength == 0 || (FLineLength == 1 && FLineStartsWithCr);
      if (FHeadLines > 0 && empty) FInHead = false;
      ++FHeadLines;
      FLineLength = 0;
      continue;
    }
    if (FLineLength == 0) FLineStartsWithCr = c == '\r';
    if (++FLineLength > 1 || !FLineStartsWithCr) {
      // This line is not empty: on to its end.
      const std::size_t end = bytes.find('\n');
      bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end);
      FLineLength = 2;
    }
  }
  if (!FInHead) FeedBody(bytes);
  return FFound;
}

// The body's bytes to the tokenizer, but for ISO-2022-JP's runs of JIS text.
void TBodyStartWatch::FeedBody(std::string_view bytes) {
  constexpr char Escape = '\x1B';
  while (!bytes.empty() && !FFound) {
    if (!FEscape.empty()) {
      // "ESC $" followed by a letter or "(" and one, or "ESC (" and a letter.
      FEscape += bytes.front();
      bytes.remove_prefix(1);
      const std::string_view escape = FEscape;
      if (escape.size() == 2 && escape[1] != '$' && escape[1] != '(') {
        FEscape.clear();
      } else if (escape.size() == 3 && (escape[1] == '(' || escape[2] != '(')) {
        // Half-width katakana (ESC ( I) are bytes of ASCII's range, too.
        FJisText = escape[1] == '$' || escape[2] == 'I';
        FEscape.clear();
      } else if (escape.size() == 4) {
        FJisText = true;
        FEscape.clear();
      }
      continue;
    }
    const std::size_t escape = bytes.find(Escape);
    const std::string_view text = bytes.substr(0, escape);
    if (!FJisText) FFound = !FTokenizer.Feed(text);
    if (escape == std::string_view::npos) break;
    FEscape = Escape;
    bytes.remove_prefix(escape + 1);
  }
}

void TakePageValues(TRegExp& regexp, std::string answer, std::size_t bodyStart, const std::string& answerUrl,
                    TPageInfo& info) {
  using enum TRegExp::TText;
  const std::string_view view(answer);
  const std::string_view contentType = HeaderValue(view.substr(0, bodyStart), "Content-Type");
  // Header values are read as the local code page reads them; the page's own
  // declarations only where the header has none.
  const std::string headerType = Cp932ToUtf8(contentType);
  std::optional<std::string> body;  // read only when the header lacks a value
  const auto bodyText = [&]() -> const std::string& {
    if (!body) body = Cp932ToUtf8(view.substr(bodyStart));
    return *body;
  };
  info.ContentType = regexp.FirstGroup(headerType, MediaTypePattern, ValidUtf8);
  if (info.ContentType.empty()) {
    info.ContentType = TrimControls(regexp.FirstGroup(bodyText(), MetaContentTypePattern, ValidUtf8));
  }
  info.Charset = TrimControls(regexp.FirstGroup(headerType, CharsetPattern, ValidUtf8));
  if (info.Charset.empty()) info.Charset = TrimControls(regexp.FirstGroup(bodyText(), CharsetPattern, ValidUtf8));
  const TPageEncoding encoding = DecidePageEncoding(contentType, view.substr(bodyStart));
  // A page that declares itself only the HTML5 way, or a feed only in its XML
  // declaration, still shows its charset.
  if (info.Charset.empty()) info.Charset = TrimControls(Cp932ToUtf8(encoding.MetaCharset));
  if (info.Charset.empty()) info.Charset = TrimControls(Cp932ToUtf8(encoding.XmlEncoding));
  DecodePageText(answer, bodyStart, encoding);
  // Title and description come from the page, never from the header lines.
  answer.erase(0, bodyStart);
  TakeDocumentValues(answer, answerUrl, info);
}

}  // namespace tagloom
