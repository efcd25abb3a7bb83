#include "retrieval/page_values.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

bool TBodyStartWatch::Feed(std::string_view answer) {
  if (FFound) return true;
  if (FInHead) {
    ReadHead(answer.substr(FRead));
    FRead = answer.size();
    if (FInHead) return false;
    FTokenized = FSearched = FBodyStart;
  }
  // A tag the bytes ended in may be the body's: it is read on at once.
  if (FTokenizer.InTag()) CatchUp(answer);
  // Else the tokenizer is needed only where a body start tag may begin, in
  // bytes it has not read.
  if (!FFound && FindPossibleBodyTag(answer, std::max(FSearched, FTokenized)) != std::string_view::npos) {
    CatchUp(answer);
  }
  // The last byte may be the "<" of one.
  FSearched = std::max(FSearched, answer.size() - std::min<std::size_t>(answer.size(), 1));
  return FFound;
}

// The head, as BodyStart reads it: the first empty line after the status
// line ends it.
void TBodyStartWatch::ReadHead(std::string_view bytes) {
  for (std::size_t pos = 0; FInHead && pos < bytes.size();) {
    const char c = bytes[pos++];
    if (c == '\n') {
      const bool empty = FLineLength == 0 || (FLineLength == 1 && FLineStartsWithCr);
      if (FHeadLines > 0 && empty) {
        FInHead = false;
        FBodyStart = FRead + pos;
      }
      ++FHeadLines;
      FLineLength = 0;
      continue;
    }
    if (FLineLength == 0) FLineStartsWithCr = c == '\r';
    if (++FLineLength > 1 || !FLineStartsWithCr) {
      // This line is not empty: on to its end.
      pos = std::min(bytes.find('\n', pos), bytes.size());
      FLineLength = 2;
    }
  }
}

// Where "<" and "b" or "B" stand together from `from` on, or an escape
// (whose sequence, passed over, may join a "<" and a "b"); npos when
// nowhere. Eight bytes are looked at a time for a "<" or an escape (the
// word's bytes that are one made zero, found by the carry of the
// subtraction); markup has a few "<" in every line, prose none.
std::size_t TBodyStartWatch::FindPossibleBodyTag(std::string_view text, std::size_t from) {
  constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = Ones * 0x80;
  constexpr std::uint64_t LessThans = Ones * '<', Escapes = Ones * 0x1B;
  auto at = [&](std::size_t i) { return text[i] == '\x1B' || (text[i] == '<' && (text[i + 1] | 0x20) == 'b'); };
  auto hasZero = [&](std::uint64_t x) { return ((x - Ones) & ~x & Highs) != 0; };
  std::size_t i = from;
  for (; i + 9 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (!hasZero(word ^ LessThans) && !hasZero(word ^ Escapes)) continue;
    for (std::size_t k = 0; k < 8; ++k) {
      if (at(i + k)) return i + k;
    }
  }
  for (; i + 1 < text.size(); ++i) {
    if (at(i)) return i;
  }
  return std::string_view::npos;
}

// Hands the tokenizer every byte of the answer it has not yet read.
void TBodyStartWatch::CatchUp(std::string_view answer) {
  FeedBody(answer.substr(FTokenized));
  FTokenized = answer.size();
}

// The body's bytes to the tokenizer, but for ISO-2022-JP's runs of JIS text.
void TBodyStartWatch::FeedBody(std::string_view bytes) {
  constexpr char Escape = '\x1B';
  while (!bytes.empty() && !FFound) {
    if (!FEscape.empty()) {
      // "ESC $" and "@", "B" or "(D" turn JIS characters on, "ESC (" and "B"
      // or "J" off, "ESC ( I" (half-width katakana, bytes of ASCII's range
      // too) on. Any other byte ends the sequence, and is read again.
      const char c = bytes.front();
      FEscape += c;
      const std::string_view sequence = FEscape;
      std::optional<bool> jis;
      bool other = false;
      if (sequence.size() == 2) {
        other = c != '$' && c != '(';
      } else if (sequence.size() == 3 && sequence[1] == '(') {
        if (c == 'B' || c == 'J' || c == 'I') jis = c == 'I';
        else other = true;
      } else if (sequence.size() == 3) {
        if (c == '@' || c == 'B') jis = true;
        else other = c != '(';
      } else {
        if (c == 'D') jis = true;
        else other = true;
      }
      if (other) {
        FEscape.clear();
        continue;
      }
      bytes.remove_prefix(1);
      if (jis) {
        FJisText = *jis;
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
