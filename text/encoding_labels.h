#pragma once
// The encodings a web page can be in and the labels that name them, as
// browsers read them (the Encoding Standard's table): "latin1" and "ascii"
// name windows-1252, "x-sjis" Shift_JIS, "gb2312" GBK, and so on.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tagloom {

enum class TEncoding : std::uint8_t {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Replacement,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The encoding `label` names: ASCII blanks (tab, line feed, form feed,
// carriage return, space) around it are ignored and ASCII letters compared
// without case. Nothing for a label the table does not hold.
std::optional<TEncoding> EncodingForLabel(std::string_view label);

// How a page's charset label is read: by the table, and where the table does
// not hold it by the older rule of the first word it contains (letters
// compared without case): "Shift_JIS" or "xsjis" read as Shift_JIS, "UTF-8"
// as UTF-8, "euc" as EUC-JP, so that no label read before is read worse
// ("x-euc-tw" stays EUC-JP). Nothing for any other label.
std::optional<TEncoding> ReadCharsetLabel(std::string_view label);

// The encoding's name as the table writes it ("windows-1252", "Shift_JIS").
std::string_view EncodingName(TEncoding encoding);

// The name glibc iconv knows the encoding's decoder by; empty for the
// encodings decoded without iconv (UTF-8, the Japanese ones, replacement,
// x-user-defined).
std::string_view IconvName(TEncoding encoding);

}  // namespace tagloom
