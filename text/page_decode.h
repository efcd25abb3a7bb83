#pragma once
// Page text decoding: which decoder reads a page, decided as a browser
// decides it, and the text of the answer brought into UTF-8 by it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/encoding_labels.h"

namespace tagloom {

// The step of the decision that chose the decoder.
enum class TEncodingSource {
  ByteOrderMark,   // a byte-order mark at the start of the body
  Header,          // the charset parameter of the Content-Type header
  Declaration,     // the page's <meta> (the prescan), or its XML declaration
  CharsetPattern,  // the retrieval's charset pattern over the body
  Utf8Bytes,       // nothing declared; the body is well-formed UTF-8
  Detector,        // nothing declared; the charset detector named a non-Japanese encoding, or the
                   // Japanese code its detection could not tell
  Detection,       // nothing declared; the Japanese code detection decides
};

struct TPageEncoding {
  // The decoder; nothing when the Japanese code detection decides.
  std::optional<TEncoding> Encoding;
  TEncodingSource Source = TEncodingSource::Detection;
  // Bytes of the byte-order mark at the start of the body (0, 2 or 3).
  std::size_t BomLength = 0;
  // The value of the page's <meta charset> as written, when the prescan
  // read one (the body was not UTF-16): the charset a page declares the
  // HTML5 way.
  std::string MetaCharset;
  // The encoding label of the page's XML declaration as written, when it
  // names an encoding (the body was not UTF-16).
  std::string XmlEncoding;
};

// Decides the decoder of a page from the value of its answer's Content-Type
// header (empty when there is none) and the body as received. The first of
// these that applies decides:
// 1. a byte-order mark: UTF-8, UTF-16LE or UTF-16BE;
// 2. the header's charset parameter, quotes and blanks removed;
// 3. the page's own declaration: PrescanEncoding, and the XML declaration
//    (the XML declaration first when the header names an XML media type);
// 4. the retrieval's charset pattern (";", blanks, "charset", blanks, "=",
//    blanks, then the value up to a blank, '"' or '>') over the body;
// 5. a body that holds bytes above 0x7F and is well-formed UTF-8 (but for
//    a character cut off at the end) is UTF-8;
// 6. the charset detector's guess (DetectCharset) over the first 256 KiB of
//    the body, when it names an encoding of the web that is not a Japanese
//    one, and not a single-byte one for bytes that read as Japanese text
//    (whole Shift_JIS or EUC-JP characters, most of them kana and common
//    kanji); else the Japanese code detection decides.
// Labels are read by ReadCharsetLabel; one that reads as nothing is passed
// over and the next step decides.
TPageEncoding DecidePageEncoding(std::string_view contentType, std::string_view body);

// Replaces `text`, an answer whose body starts at `bodyStart`, by its UTF-8
// form: the head (status and header lines) read as CP932, the body after its
// byte-order mark by the decoder chosen. Shift_JIS is read as CP932 and
// UTF-8 kept (repaired); EUC-JP is read by ReadEucJp, ISO-2022-JP and the
// undecided go through jconvert::ConvertJapaneseCode to Shift_JIS and are
// then read as CP932 (but for what the detection takes for EUC-JP, which is
// read by ReadEucJp as well). Every other encoding is read
// through iconv: bytes its decoder cannot read become U+FFFD, a character cut
// off at the end is dropped.
void DecodePageText(std::string& text, std::size_t bodyStart, const TPageEncoding& encoding);

}  // namespace tagloom
