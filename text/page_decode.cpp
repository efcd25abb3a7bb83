#include "text/page_decode.h"

#include <algorithm>

#include "jconvert/jconvert.h"
#include "text/ascii.h"
#include "text/charset_detector.h"
#include "text/cp932.h"
#include "text/euc_jp.h"
#include "text/iconv_reader.h"
#include "text/prescan.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

using enum TEncoding;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The encoding of a byte-order mark at the start of `body`, and its length.
std::optional<TEncoding> ByteOrderMark(std::string_view body, std::size_t& length) {
  if (body.starts_with("\xEF\xBB\xBF")) {
    length = 3;
    return Utf8;
  }
  length = 2;
  if (body.starts_with("\xFE\xFF")) return Utf16Be;
  if (body.starts_with("\xFF\xFE")) return Utf16Le;
  length = 0;
  return std::nullopt;
}

// The first charset parameter of a Content-Type value, every quote and blank
// taken out of it.
std::string HeaderCharset(std::string_view contentType) {
  for (std::size_t semicolon = contentType.find(';'); semicolon != std::string_view::npos;) {
    const std::size_t next = contentType.find(';', semicolon + 1);
    const std::string_view parameter = contentType.substr(semicolon + 1, next - semicolon - 1);
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        EqualsIgnoreCase(TrimBlanks(parameter.substr(0, equals)), "charset")) {
      std::string value;
      for (const char c : parameter.substr(equals + 1)) {
        if (!IsBlank(c) && c != '"' && c != '\'') value += c;
      }
      return value;
    }
    semicolon = next;
  }
  return {};
}

// Whether the media type of a Content-Type value is an XML one.
bool IsXmlMediaType(std::string_view contentType) {
  const std::string_view type = TrimBlanks(contentType.substr(0, contentType.find(';')));
  return EqualsIgnoreCase(type, "text/xml") || EqualsIgnoreCase(type, "application/xml") ||
         (type.size() > 4 && EqualsIgnoreCase(type.substr(type.size() - 4), "+xml"));
}

// The six characters of the pattern's "\s".
bool IsPatternSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of the retrieval's charset pattern
// ";[\s]*charset[\s]*=[\s]*([^\s">]*)" in `bytes`: the first ";" from which
// it matches decides, even when its value is empty. ";" and the signs that
// end the value are never the second byte of a two-byte character, so the
// bytes give what the characters give.
std::string_view PatternCharset(std::string_view bytes) {
  for (std::size_t at = bytes.find(';'); at != std::string_view::npos; at = bytes.find(';', at + 1)) {
    std::size_t pos = at + 1;
    while (pos < bytes.size() && IsPatternSpace(bytes[pos])) ++pos;
    if (!MatchesAtIgnoreCase(bytes, pos, "charset")) continue;
    pos += 7;
    while (pos < bytes.size() && IsPatternSpace(bytes[pos])) ++pos;
    if (pos >= bytes.size() || bytes[pos] != '=') continue;
    ++pos;
    while (pos < bytes.size() && IsPatternSpace(bytes[pos])) ++pos;
    std::size_t end = pos;
    while (end < bytes.size() && !IsPatternSpace(bytes[end]) && bytes[end] != '"' && bytes[end] != '>') {
      ++end;
    }
    return bytes.substr(pos, end - pos);
  }
  return {};
}

// Whether `body` holds a byte above 0x7F and is well-formed UTF-8, a
// character cut off at its end aside.
bool LooksLikeUtf8(std::string_view body) {
  const bool high = std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return high && IsWellFormedUtf8(body.substr(0, body.size() - CutCharacterLength(body)));
}

// The bytes from 0x80 to 0x9F that Microsoft left unassigned in its code
// pages, which iconv's decoders refuse, are in the web's indexes the C1
// control of the same number (the field cleaner then drops it, as a browser
// shows nothing for it); windows-1255's 0xCA is U+05BA there.
TByteFill WindowsCodePageFill(TEncoding encoding) {
  TByteFill fill{};
  for (char32_t b = 0x80; b <= 0x9F; ++b) fill[b - 0x80] = b;
  if (encoding == Windows1255) fill[0xCA - 0x80] = 0x05BA;
  return fill;
}

// The fill of a windows code page (they stand together in TEncoding, from
// windows-874 to windows-1258); nothing for any other encoding.
const TByteFill* WebByteFill(TEncoding encoding) {
  static_assert(static_cast<int>(Windows1258) - static_cast<int>(Windows874) == 9);
  static const TByteFill windows = WindowsCodePageFill(Windows1252);
  static const TByteFill windows1255 = WindowsCodePageFill(Windows1255);
  if (encoding == Windows1255) return &windows1255;
  return encoding >= Windows874 && encoding <= Windows1258 ? &windows : nullptr;
}

std::size_t OneByte(std::string_view) { return 1; }
std::size_t OneUnit(std::string_view) { return 2; }

// Appends the body (after its byte-order mark) read by the decoder chosen.
void DecodeBody(std::string_view body, const std::optional<TEncoding>& encoding, std::string& out) {
  if (!encoding || *encoding == Iso2022Jp) {
    // What the detection takes for EUC-JP is read as a declared EUC-JP page
    // is (the conversion to Shift_JIS knows no JIS X 0212); the rest as the
    // conversion makes it.
    if (jconvert::DetectJapaneseCode(body) == jconvert::jcEuc) {
      ReadEucJp(body, out);
    } else {
      out += Cp932ToUtf8(jconvert::ConvertJapaneseCode(body, jconvert::jcSjis));
    }
    return;
  }
  switch (*encoding) {
    case ShiftJis:
      out += Cp932ToUtf8(body);
      return;
    case EucJp:
      ReadEucJp(body, out);
      return;
    case Utf8:
      out += RepairUtf8(body);
      return;
    case Replacement:
      // The browsers' guard against encodings that hide markup in escapes.
      if (!body.empty()) out += Utf8Replacement;
      return;
    case XUserDefined:
      out.reserve(out.size() + body.size() + body.size() / 2);
      for (const char c : body) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
          out += c;
        } else {
          AppendUtf8(out, 0xF780 + b - 0x80);
        }
      }
      return;
    case Ibm866:
    case Iso8859_2:
    case Iso8859_3:
    case Iso8859_4:
    case Iso8859_5:
    case Iso8859_6:
    case Iso8859_7:
    case Iso8859_8:
    case Iso8859_8I:
    case Iso8859_10:
    case Iso8859_13:
    case Iso8859_14:
    case Iso8859_15:
    case Iso8859_16:
    case Koi8R:
    case Koi8U:
    case Macintosh:
    case Windows874:
    case Windows1250:
    case Windows1251:
    case Windows1252:
    case Windows1253:
    case Windows1254:
    case Windows1256:
    case Windows1257:
    case XMacCyrillic:
      // One byte a character and no state (windows-1255 and -1258 combine
      // marks, so they take the general path).
      ReadSingleByteWithIconv(body, std::string(IconvName(*encoding)).c_str(), out, WebByteFill(*encoding));
      return;
    default: {
      out.reserve(out.size() + body.size() + body.size() / 2);
      const std::string name(IconvName(*encoding));
      const bool utf16 = *encoding == Utf16Be || *encoding == Utf16Le;
      ReadWithIconv(body, name.c_str(), utf16 ? OneUnit : OneByte, TCutCharacter::Drop, out, WebByteFill(*encoding));
      return;
    }
  }
}

// What the charset detector reads of a page at most: its single-byte
// models take some 57 ms for 1 MiB of Latin text, 14 ms for this much.
constexpr std::size_t DetectorBytes = 256 * 1024;

bool IsSingleByte(TEncoding encoding) {
  using enum TEncoding;
  return encoding != Gbk && encoding != Gb18030 && encoding != Big5 && encoding != EucKr;
}

// The rows of JIS X 0208 that Japanese text is mostly made of: punctuation,
// hiragana, katakana and the first level of kanji.
constexpr bool IsCommonJisRow(int row) { return row == 1 || row == 4 || row == 5 || (row >= 16 && row <= 47); }

// How `page` reads as Shift_JIS (`sjis`) or EUC-JP: false when a byte above
// 0x7F is no part of a character, else whether most of its characters are
// of the common rows (half-width katakana, the second level of kanji and
// the other rows count against). A character cut off at the end is left out.
bool ReadsAsJapaneseText(std::string_view page, bool sjis) {
  std::size_t common = 0, other = 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(page[i]); };
  for (std::size_t i = 0; i < page.size(); ++i) {
    const unsigned char b = byte(i);
    if (b < 0x80) continue;
    const bool last = i + 1 >= page.size();
    if (sjis) {
      if (b >= 0xA1 && b <= 0xDF) {
        ++other;
        continue;
      }
      if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF))) return false;
      if (last) break;
      const unsigned char t = byte(++i);
      if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
      const int row = (b < 0xA0 ? b - 0x81 : b - 0xC1) * 2 + 1 + (t >= 0x9F ? 1 : 0);
      ++(IsCommonJisRow(row) ? common : other);
    } else {
      if (b == 0x8E || b == 0x8F) {
        // Half-width katakana, and JIS X 0212.
        const std::size_t length = b == 0x8E ? 1 : 2;
        if (i + length >= page.size()) break;
        for (std::size_t k = 1; k <= length; ++k) {
          if (byte(i + k) < 0xA1 || byte(i + k) > 0xFE) return false;
        }
        i += length;
        ++other;
        continue;
      }
      if (b < 0xA1 || b > 0xFE) return false;
      if (last) break;
      const unsigned char t = byte(++i);
      if (t < 0xA1 || t > 0xFE) return false;
      ++(IsCommonJisRow(b - 0xA0) ? common : other);
    }
  }
  return common > other;
}

// Of a few kanji the detector guesses a single-byte encoding (windows-1252
// mostly). Text in such an encoding is hardly ever all Japanese characters,
// most of them hiragana, katakana or common kanji: such bytes are left to
// the Japanese code detection.
bool ReadsAsJapanese(std::string_view page) {
  return ReadsAsJapaneseText(page, true) || ReadsAsJapaneseText(page, false);
}

}  // namespace

TPageEncoding DecidePageEncoding(std::string_view contentType, std::string_view body) {
  TPageEncoding decision;
  const std::optional<TEncoding> bom = ByteOrderMark(body, decision.BomLength);
  if (bom == Utf16Be || bom == Utf16Le) {
    decision.Encoding = bom;
    decision.Source = TEncodingSource::ByteOrderMark;
    return decision;
  }
  const std::string_view page = body.substr(decision.BomLength);
  const TPrescan prescan = PrescanEncoding(page);
  decision.MetaCharset = prescan.CharsetAttribute;
  const TXmlDeclaration xmlDeclaration = XmlDeclarationEncoding(page);
  decision.XmlEncoding = xmlDeclaration.Label;
  auto decide = [&decision](std::optional<TEncoding> encoding, TEncodingSource source) {
    if (!encoding) return false;
    decision.Encoding = encoding;
    decision.Source = source;
    return true;
  };
  if (decide(bom, TEncodingSource::ByteOrderMark)) return decision;
  if (decide(ReadCharsetLabel(HeaderCharset(contentType)), TEncodingSource::Header)) return decision;
  const bool xml = IsXmlMediaType(contentType);
  if (xml && decide(xmlDeclaration.Encoding, TEncodingSource::Declaration)) return decision;
  if (decide(prescan.Encoding, TEncodingSource::Declaration)) return decision;
  if (!xml && decide(xmlDeclaration.Encoding, TEncodingSource::Declaration)) return decision;
  if (decide(ReadCharsetLabel(PatternCharset(page)), TEncodingSource::CharsetPattern)) return decision;
  if (decide(LooksLikeUtf8(page) ? std::optional(Utf8) : std::nullopt, TEncodingSource::Utf8Bytes)) {
    return decision;
  }
  // The Japanese code detection knows its codes better than the detector,
  // and reads as before where the detector has no usable guess.
  const TDetectedCharset detected = DetectCharset(page.substr(0, DetectorBytes));
  if (detected.Answer == TDetectorAnswer::Encoding && !(IsSingleByte(*detected.Encoding) && ReadsAsJapanese(page)) &&
      decide(detected.Encoding, TEncodingSource::Detector)) {
    return decision;
  }
  // Kana and kanji whose bytes read as EUC-JP and as Shift_JIS alike leave
  // the Japanese code detection undecided (its conversion would take them
  // for Shift_JIS, half-width katakana mostly); the detector's Japanese code
  // tells them apart.
  if (detected.Answer == TDetectorAnswer::Japanese && detected.Encoding != Iso2022Jp &&
      jconvert::DetectJapaneseCode(page) == jconvert::jcEucOrSjis &&
      decide(detected.Encoding, TEncodingSource::Detector)) {
    return decision;
  }
  decision.Source = TEncodingSource::Detection;
  return decision;
}

void DecodePageText(std::string& text, std::size_t bodyStart, const TPageEncoding& encoding) {
  const std::string_view answer(text);
  const std::string_view head = answer.substr(0, std::min(bodyStart, answer.size()));
  const std::string_view body = answer.substr(head.size());
  const std::size_t bom = std::min(encoding.BomLength, body.size());
  std::string headText = Cp932ToUtf8(head);
  const std::size_t cut = std::min(CutCharacterLength(body), body.size() - bom);
  if (encoding.Encoding == Utf8 && IsWellFormedUtf8(body.substr(bom, body.size() - bom - cut))) {
    // The usual page: its bytes are its text, and stay where they are (but
    // for a character that receiving cut off at the end).
    const std::size_t headSize = head.size();
    text.resize(text.size() - cut);
    text.erase(headSize, bom);
    text.replace(0, headSize, headText);
    return;
  }
  DecodeBody(body.substr(bom), encoding.Encoding, headText);
  text = std::move(headText);
}

}  // namespace tagloom
