// Page text decoding: which conversion a declared charset picks, and the two
// readers underneath (CP932 and UTF-8), byte strings in, UTF-8 out.

#include <gtest/gtest.h>

#include "text/cp932.h"
#include "text/page_decode.h"
#include "text/utf8.h"

namespace {

using namespace std::string_literals;

const std::string Sjis = "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83y\x81[\x83W";
const std::string Euc = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xDA\xA1\xBC\xA5\xB8";
const std::string Jis = "\x1B$BF|K\\8l$N%Z!<%8\x1B(B";
const std::string Text = "日本語のページ";

struct TDecodeCase {
  const char* Name;
  std::string Charset;
  std::string Input;
  std::string Expected;
};

std::vector<TDecodeCase> DecodeCases() {
  return {
      {"ShiftJisReadAsIs", "Shift_JIS", "<title>" + Sjis + "</title>", "<title>" + Text + "</title>"},
      {"ShiftJisLowerCase", "shift_jis", Sjis, Text},
      {"ShiftJisNameLeavesJisAlone", "SHIFT_JIS", Jis, Jis},
      {"XsjisLeavesJisAlone", "xsjis", Jis, Jis},
      {"XHyphenSjisGoesToDetection", "x-sjis", Jis, Text},
      {"ShiftJisCp932Characters", "Shift_JIS", "\x81\x60\x87\x40\xFA\x40\xB1\x83\x5C",
       "\uFF5E①ⅰｱソ"},
      {"Utf8", "utf-8", Text + "😀", Text + "😀"},
      {"Utf8CutAtTheEnd", "UTF-8", "ab\xE3\x81", "ab"},
      {"Utf8WithoutHyphenGoesToDetection", "UTF8", "\xE3\x81\x82\xE3\x81\x84", "縺ゅ＞"},
      {"EucJp", "EUC-JP", Euc, Text},
      {"XEucJp", "x-euc-jp", "\xA4\xA2\xA4\xA4\xA1\xC1", "あい\uFF5E"},
      {"AnyEucNameSkipsDetection", "euc-kr", Jis, Jis},
      {"EmptyNameDetectsJis", "", Jis, Text},
      {"Iso2022JpNameDetects", "ISO-2022-JP", "<p>" + Jis, "<p>" + Text},
      {"FirstWordWins", "UTF-8, Shift_JIS", Sjis, Text},
      {"AsciiUnchanged", "", "plain <title>text</title>", "plain <title>text</title>"},
  };
}

class DecodeTable : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(DecodeTable, GivesUtf8) {
  const auto& c = GetParam();
  std::string text = c.Input;
  tagloom::DecodePageText(text, c.Charset);
  EXPECT_EQ(text, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Charsets, DecodeTable, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TReadCase {
  const char* Name;
  std::string Input;
  std::string Expected;
};

class Cp932Table : public ::testing::TestWithParam<TReadCase> {};

TEST_P(Cp932Table, ReadsOnPastBadBytes) {
  EXPECT_EQ(tagloom::Cp932ToUtf8(GetParam().Input), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Cp932Table,
    ::testing::Values(
        TReadCase{"Empty", "", ""},
        TReadCase{"AsciiWithZeroByte", "a\0b\\~"s, "a\0b\\~"s},
        TReadCase{"SingleBytesOutsideTable", "\x80.\xA0.\xFD\xFE\xFF", "\uFFFD.\uFFFD.\uFFFD\uFFFD\uFFFD"},
        TReadCase{"UnmappedPairIsOneCharacter", "\x85\x40<", "\uFFFD<"},
        TReadCase{"LeadWithoutTrailKeepsNextByte", "\x81\x7F\x81<\x81\r\n", "\uFFFD\x7F\uFFFD<\uFFFD\r\n"},
        TReadCase{"LeadCutOffAtEnd", "a\x82\xA0\x82", "aあ"},
        TReadCase{"TrailByteLooksLikeSign", "\x83\x5C\x95\x5C", "ソ表"},
        TReadCase{"UserDefinedArea", "\xF0\x40", "\uE000"},
        TReadCase{"Utf8BytesDoNotStopReading", "\xE3\x83\xA0<meta charset=x>", "繝\uFFFD<meta charset=x>"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Where a piece of the CP932 reading stands in the bytes: bytes and a length
// of the reading in, the count of bytes that give it out.
struct TBytesReadCase {
  const char* Name;
  std::string Bytes;
  std::size_t Utf8Length;
  std::size_t Expected;
};

class Cp932BytesReadTable : public ::testing::TestWithParam<TBytesReadCase> {};

TEST_P(Cp932BytesReadTable, CountsTheBytesOfThePiece) {
  const auto& c = GetParam();
  EXPECT_EQ(tagloom::Cp932BytesRead(c.Bytes, c.Utf8Length), c.Expected);
  // The bytes counted read as that piece.
  EXPECT_EQ(tagloom::Cp932ToUtf8(std::string_view(c.Bytes).substr(0, c.Expected)),
            tagloom::Cp932ToUtf8(c.Bytes).substr(0, c.Utf8Length));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Cp932BytesReadTable,
    ::testing::Values(
        TBytesReadCase{"Nothing", "ab", 0, 0},
        TBytesReadCase{"Ascii", "abc", 2, 2},
        TBytesReadCase{"TwoByteCharacters", "a\x82\xA0\x82\xA2z", 7, 5},  // "aあい"
        TBytesReadCase{"HalfWidthKana", "\xB1\xB2z", 6, 2},
        TBytesReadCase{"UnmappedPairIsTwoBytes", "\x85\x40x", 4, 3},
        TBytesReadCase{"BadSingleByteIsOne", "\xFF\x81<x", 7, 3},
        TBytesReadCase{"PastTheEndReadsAllButACutCharacter", "ab\x82", 99, 2},
        TBytesReadCase{"LongerThanOneBuffer", std::string(5000, '\xB1') + "x", 7500, 2500}),
    [](const auto& info) { return std::string(info.param.Name); });

class Utf8Table : public ::testing::TestWithParam<TReadCase> {};

TEST_P(Utf8Table, KeepsEveryCharacter) {
  EXPECT_EQ(tagloom::RepairUtf8(GetParam().Input), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Table,
    ::testing::Values(
        TReadCase{"Empty", "", ""},
        TReadCase{"AllLengths", "a\0ñ日𠮷"s, "a\0ñ日𠮷"s},
        TReadCase{"TwoOfThreeAtEnd", "x\xE3\x81", "x"},
        TReadCase{"ThreeOfFourAtEnd", "x\xF0\x9F\x98", "x"},
        TReadCase{"LeadAloneAtEnd", "x\xC3", "x"},
        TReadCase{"StrayContinuation", "\x80x\xBF", "\uFFFDx\uFFFD"},
        TReadCase{"CutInsideButNotAtEnd", "\xE3\x81x", "\uFFFDx"},
        TReadCase{"Overlong", "\xC0\xAF\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        TReadCase{"Surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        TReadCase{"AboveUnicode", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        TReadCase{"NeverALead", "\xF5\xFF", "\uFFFD\uFFFD"},
        TReadCase{"InvalidLastByteIsReplacedNotDropped", "x\xFF", "x\uFFFD"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
