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
constexpr const char* TitlePattern = R"~(<title[^>]*>([^<]*)</title>)~";
constexpr const char* TitleStartPattern = "<title";

// The title pattern's value, found as a plain search finds it. A title match
// that fails at one "<title" fails the same way at every "<title" before the
// first ">" after it (all reach that ">" and what follows), so the search
// goes on after that ">". Text with many "<title" and few ">" then costs
// linear time instead of quadratic.
std::string FindTitle(TRegExp& regexp, std::string_view text) {
  using enum TRegExp::TText;
  for (std::size_t from = 0; from < text.size();) {
    const TRegExp::TMatch start = regexp.Search(text, TitleStartPattern, from, false, ValidUtf8);
    if (!start.Found) break;
    const TRegExp::TMatch title = regexp.Search(text, TitlePattern, start.Start, true, ValidUtf8);
    if (title.Found) return title.Group;
    const std::size_t close = text.find('>', start.Start);
    if (close == std::string_view::npos) break;
    from = close + 1;
  }
  return {};
}

void RemoveAll(std::string& text, char c) { text.erase(std::remove(text.begin(), text.end(), c), text.end()); }

}  // namespace

// A Horspool search: the
// byte under the tag's last letter says how far the tag can move on, mostly by
// its whole length.
bool ContainsBodyTag(std::string_view text) {
  static constexpr std::string_view Tag = "<body";
  static const auto Shifts = [] {
    std::array<std::uint8_t, 256> shifts;
    shifts.fill(Tag.size());
    for (std::size_t i = 0; i + 1 < Tag.size(); ++i) {
      const auto c = static_cast<unsigned char>(Tag[i]);
      shifts[c] = shifts[c >= 'a' && c <= 'z' ? c - 0x20 : c] = Tag.size() - 1 - i;
    }
    return shifts;
  }();
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c); };
  for (std::size_t pos = 0; pos + Tag.size() <= text.size();) {
    const char last = text[pos + Tag.size() - 1];
    if (lower(last) == 'y' && text[pos] == '<' && lower(text[pos + 1]) == 'b' &&
        lower(text[pos + 2]) == 'o' && lower(text[pos + 3]) == 'd') {
      return true;
    }
    pos += Shifts[static_cast<unsigned char>(last)];
  }
  return false;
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
  info.Title = FindTitle(regexp, answer);
  if (info.Title.empty()) {
    RemoveAll(answer, '\r');
    RemoveAll(answer, '\n');
    info.Title = FindTitle(regexp, answer);
  }
  TakeMetaValues(answer, answerUrl, info);
}

}  // namespace tagloom
