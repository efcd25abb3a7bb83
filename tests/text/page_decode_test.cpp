// Page text decoding: which decoder the decision picks for an answer's
// Content-Type and body, what each decoder makes of the bytes, and the two
// readers underneath (CP932 and UTF-8), byte strings in, UTF-8 out.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <map>

#include "text/cp932.h"
#include "text/iconv_handle.h"
#include "text/page_decode.h"
#include "text/utf8.h"

namespace {

using namespace std::string_literals;
using tagloom::TEncoding;
using tagloom::TEncodingSource;

// Sjis, Euc and Jis are three byte spellings of the seven characters in Text. In Shift_JIS the
// second byte of a pair may be an ASCII sign: 0x96 with '{' is one kanji and 0x81 with '[' is the
// long vowel mark, so a reader that took those signs for ASCII would break the text.
const std::string Sjis = "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83y\x81[\x83W";
// In EUC-JP both bytes of each of these pairs are 0x80 or above, so no byte here can be mistaken
// for markup.
const std::string Euc = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xDA\xA1\xBC\xA5\xB8";
// ESC $ B switches to two-byte characters and ESC ( B back to ASCII. Each byte between them is the
// EUC-JP byte less 0x80 (0xC6 0xFC becomes 'F' '|'), so the whole string stays below 0x80 and
// passes as plain ASCII for a decoder that does not know the escapes.
const std::string Jis = "\x1B$BF|K\\8l$N%Z!<%8\x1B(B";
const std::string Text = "日本語のページ";
// Kana and kanji in EUC-JP whose bytes read as Shift_JIS too (half-width
// katakana): the Japanese code detection cannot tell which.
const std::string EucAlsoSjis = "\xA4\xB3\xA4\xEC\xA4\xCF\xA5\xA8\xA5\xF3\xA5\xB3\xA1\xBC\xA5\xC7\xA5\xA3\xA5\xF3\xA5\xB0\xC0\xEB\xB8\xC0\xA4\xCE\xA4\xCA\xA4\xA4\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xDA\xA1\xBC\xA5\xB8\xA4\xC7\xA4\xB9";
const std::string EucAlsoSjisText = "これはエンコーディング宣言のない日本語のページです";
// Sentences in legacy encodings other than the Japanese ones, declared nowhere.
const std::string Koi8R = "\363\305\307\317\304\316\321 \327 \355\317\323\313\327\305 \317\326\311\304\301\305\324\323\321 \324\243\320\314\301\321 \320\317\307\317\304\301, \302\305\332 \317\323\301\304\313\317\327. \356\317\327\317\323\324\311 \307\317\322\317\304\301 \311 \317\302\314\301\323\324\311 \313\301\326\304\331\312 \304\305\316\330.";  // Сегодня в Москве ожидается тёплая погода, ...
const std::string Gbk = "\275\361\314\354\265\304\314\354\306\370\272\334\272\303\243\254\316\322\303\307\310\245\271\253\324\260\311\242\262\275\260\311\241\243\326\320\271\372\326\306\324\354\265\304\301\354\276\374\325\337";  // 今天的天气很好，我们去公园散步吧。中国制造的领军者
// Octal escapes stop after three digits, so the letter in "\241A" stays a byte of its own. Written
// in hex, the 'A' would be taken as another digit of the escape.
const std::string Big5 = "\244\265\244\321\252\272\244\321\256\360\253\334\246n\241A\247\332\255\314\245h\244\275\266\351\264\262\250B\247a\241C\273O\306W\252\272\267s\273D";  // 今天的天氣很好，我們去公園散步吧。臺灣的新聞
const std::string EucKr = "\277\300\264\303 \263\257\276\276\260\241 \276\306\301\326 \301\301\275\300\264\317\264\331. \277\354\270\256\264\302 \260\370\277\370\277\241\274\255 \273\352\303\245\300\273 \307\337\275\300\264\317\264\331.";  // 오늘 날씨가 아주 좋습니다. ...
const std::string Windows1252 = "\334ber die Stra\337e gehen wir heute fr\374h, w\344hrend die B\344ume bl\374hen \226 sch\366n f\374r Gr\366\337e.";  // Über die Straße gehen wir heute früh, ...

// The name of the decoder a decision chose; "detection" for none.
std::string DecoderName(const tagloom::TPageEncoding& decision) {
  // An empty Encoding means that the decision left the choice to the Japanese code detection. The
  // explicit std::string gives both branches one type.
  return decision.Encoding ? std::string(tagloom::EncodingName(*decision.Encoding)) : "detection";
}

// --- The decision -------------------------------------------------------------

struct TDecisionCase {
  // Becomes the last part of the gtest name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* Name;
  // The header's value; empty stands for an answer that gives no content type.
  std::string ContentType;
  std::string Body;
  // The name as EncodingName spells it, not the label as the page wrote it: "latin1" is expected
  // as "windows-1252". "detection" stands for a decision without an encoding.
  const char* Decoder;
  // Which step of the decision must have settled it. This tells apart rows that end in the same
  // decoder, such as UTF-8 from a declaration and UTF-8 from the bytes.
  TEncodingSource Source;
};

// A <meta> with a hundred thousand attributes before its charset.
std::string ManyAttributes() {
  // The tag is left open and ends in a blank, so the caller appends the charset attribute and the
  // closing sign.
  std::string meta = "<meta ";
  // The numbers make each name different, so no attribute is dropped as a repeat. A prescan that
  // compared each name with all earlier ones would need about five billion comparisons here.
  for (int i = 0; i < 100000; ++i) meta += "a" + std::to_string(i) + "=x ";
  return meta;
}

// The numbered groups follow the order of precedence, and many rows set a stronger source against
// a weaker one: Utf8Bom has a mark and a header that disagree, Header has a header and a meta that
// disagree. A change to the order of the steps shows up in such rows.
std::vector<TDecisionCase> DecisionCases() {
  using enum TEncodingSource;
  // Bodies with zero bytes need the s suffix, since a plain literal would end at the first zero.
  // In UndeclaredUtf8CutAtEnd one whole character (E6 97 A5) and a cut one (E6 9C) at the very end
  // still count as UTF-8, while the same kind of cut before "<title>" does not. Pure ASCII proves
  // nothing, so it goes to detection.
  return {
      // 1. byte-order marks win over everything declared
      {"Utf8Bom", "text/html; charset=Shift_JIS", "\xEF\xBB\xBF<p>", "UTF-8", ByteOrderMark},
      {"Utf16LeBom", "text/html; charset=utf-8", "\xFF\xFE<\0p\0"s, "UTF-16LE", ByteOrderMark},
      {"Utf16BeBom", "", "\xFE\xFF\0<\0p"s, "UTF-16BE", ByteOrderMark},
      // 2. the header's charset
      {"Header", "text/html; charset=windows-1252", "<meta charset=utf-8>", "windows-1252", Header},
      {"HeaderQuoted", "text/html; charset=\"euc-kr\"", "", "EUC-KR", Header},
      {"HeaderBlanksAndCase", "text/html;Charset = ' KOI8-R ' ", "", "KOI8-R", Header},
      {"HeaderSecondParameter", "text/html; q=1; charset=gb2312", "", "GBK", Header},
      {"HeaderLatin1IsWindows1252", "text/html; charset=iso-8859-1", "", "windows-1252", Header},
      {"HeaderUtf16IsUtf16", "text/html; charset=utf-16", "", "UTF-16LE", Header},
      {"HeaderUnknownLabelPassedOver", "text/html; charset=bogus", "<meta charset=big5>", "Big5",
       Declaration},
      {"HeaderUnknownLabelWithOldWord", "text/html; charset=x-euc-tw", "<meta charset=big5>", "EUC-JP",
       Header},
      {"HeaderWithoutCharset", "text/html", "<meta charset=\"utf-8\">", "UTF-8", Declaration},
      // 3. the page's own declaration
      {"MetaCharset", "", "<head><meta charset=\"Shift_JIS\">", "Shift_JIS", Declaration},
      {"MetaHttpEquiv", "",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\">", "EUC-JP", Declaration},
      {"MetaContentFirst", "",
       "<meta content='text/html; charset=x-sjis' http-equiv='content-type'/>", "Shift_JIS", Declaration},
      {"MetaUnquoted", "", "<META HTTP-EQUIV=Content-Type CONTENT=text/html;charset=windows-1251>",
       "windows-1251", Declaration},
      {"MetaLabelUtf16MeansUtf8", "", "<meta charset=utf-16>", "UTF-8", Declaration},
      {"MetaAfterLongHead", "", "<head>" + std::string(5000, ' ') + "<meta charset=iso-8859-7>",
       "ISO-8859-7", Declaration},
      {"MetaInCommentSkipped", "", "<!-- <meta charset=koi8-r> --><meta charset=ibm866>", "IBM866",
       Declaration},
      {"MetaUnknownLabelPassedOver", "", "<meta charset=bogus><meta charset=latin1>", "windows-1252",
       Declaration},
      {"MetaFirstOfRepeatedAttributeCounts", "", "<meta charset=koi8-r charset=utf-8>", "KOI8-R", Declaration},
      {"MetaRepeatedHttpEquiv", "",
       "<meta http-equiv=content-type http-equiv=refresh content='text/html; charset=big5'>", "Big5",
       Declaration},
      {"MetaOfManyAttributes", "", ManyAttributes() + "charset=iso-8859-5>", "ISO-8859-5", Declaration},
      {"XmlDeclaration", "", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><rss>", "EUC-JP", Declaration},
      {"XmlDeclarationSingleQuotes", "", "<?xml version='1.0' encoding='koi8-r'?>", "KOI8-R",
       Declaration},
      {"XmlMediaTypeDeclarationFirst", "application/rss+xml",
       "<?xml version=\"1.0\" encoding=\"windows-1250\"?><x><meta charset=utf-8>", "windows-1250",
       Declaration},
      {"HtmlMetaBeforeXmlDeclaration", "text/html",
       "<?xml version=\"1.0\" encoding=\"windows-1250\"?><meta charset=utf-8>", "UTF-8", Declaration},
      {"XmlDeclarationWithoutEncoding", "", "<?xml version=\"1.0\"?><meta charset=gbk>", "GBK",
       Declaration},
      // 4. the retrieval's charset pattern where the prescan reads nothing
      {"PatternInComment", "", "<!-- ; charset=euc-kr -->", "EUC-KR", CharsetPattern},
      {"PatternOldWord", "", "<meta name=x content=\"a; charset=Shift_JIS_X0213\">", "Shift_JIS",
       CharsetPattern},
      {"PatternQuotedValueIsEmpty", "", "<p>; charset=\"utf-8\"</p>\xE3\x81\x82", "UTF-8", Utf8Bytes},
      // 5. nothing declared
      {"UndeclaredUtf8", "text/html", "<title>" + Text + "</title>", "UTF-8", Utf8Bytes},
      {"UndeclaredUtf8CutAtEnd", "", "<title>\xE6\x97\xA5\xE6\x9C", "UTF-8", Utf8Bytes},
      // Broken UTF-8 is not UTF-8; the detector reads it as what it looks like.
      {"UndeclaredUtf8BrokenInside", "", "\xE6\x97<title>", "windows-1252", Detector},
      {"UndeclaredAscii", "", "<title>plain</title>", "detection", Detection},
      {"UndeclaredShiftJis", "", "<title>" + Sjis + "</title>", "detection", Detection},
      {"UndeclaredEucJp", "", "<title>" + Euc + "</title>", "detection", Detection},
      {"UndeclaredJis", "", "<title>" + Jis + "</title>", "detection", Detection},
      {"UndeclaredEucJpThatReadsAsShiftJisToo", "", "<title>" + EucAlsoSjis + "</title>", "EUC-JP", Detector},
      // 6. the charset detector, where it names no Japanese code
      {"UndeclaredKoi8R", "", "<title>" + Koi8R + "</title><p>" + Koi8R, "KOI8-R", Detector},
      {"UndeclaredGbk", "", "<title>" + Gbk + "</title><p>" + Gbk, "gb18030", Detector},
      {"UndeclaredBig5", "", "<title>" + Big5 + "</title><p>" + Big5, "Big5", Detector},
      {"UndeclaredEucKr", "", "<title>" + EucKr + "</title><p>" + EucKr, "EUC-KR", Detector},
      {"UndeclaredWindows1252", "", "<title>" + Windows1252 + "</title><p>" + Windows1252, "windows-1252", Detector},
      // Of a few kanji the detector guesses windows-1252; whole Japanese
      // characters are left to the Japanese code detection.
      {"UndeclaredShortShiftJis", "", "<title>\x93\x8C\x8B\x9E</title>", "detection", Detection},
      {"UndeclaredShortEucJp", "", "<title>\xC5\xEC\xB5\xFE</title>", "detection", Detection},
      {"UndeclaredKanjiOnlyShiftJis", "", "<title>\x8A\xBF\x8E\x9A</title><p>\x8A\xBF\x8E\x9A", "detection",
       Detection},
  };
}

// The empty fixture only ties the row type to the suite; the tests read the row through
// GetParam().
class DecisionTable : public ::testing::TestWithParam<TDecisionCase> {};

// The decision is checked alone here, without decoding; DecodeTable below runs the decision and
// the decoder together.
TEST_P(DecisionTable, ChoosesTheDecoder) {
  const auto& c = GetParam();
  const tagloom::TPageEncoding decision = tagloom::DecidePageEncoding(c.ContentType, c.Body);
  // DecoderName returns a std::string, so the comparison with the row's const char* is by content
  // and not by pointer.
  EXPECT_EQ(DecoderName(decision), c.Decoder);
  EXPECT_EQ(decision.Source, c.Source);
}

// The last argument names each test after its row instead of its index, so a failure reads as
// Answers/DecisionTable.ChoosesTheDecoder/Utf8Bom and stays the same when rows are added or moved.
INSTANTIATE_TEST_SUITE_P(Answers, DecisionTable, ::testing::ValuesIn(DecisionCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// XmlEncoding is reported beside the decoder choice: it holds the label as the page spells it, or
// stays empty when there is none to report.
TEST(Decision, KeepsTheXmlEncodingAsWritten) {
  EXPECT_EQ(tagloom::DecidePageEncoding("", "<?xml version=\"1.0\" encoding='EUC-JP'?><rss>").XmlEncoding, "EUC-JP");
  // The label is kept although the header names another charset, and in the page's own letter
  // case, where the decoder's name would be KOI8-R.
  EXPECT_EQ(tagloom::DecidePageEncoding("text/xml; charset=utf-8", "<?xml version=\"1.0\" encoding=\"koi8-r\"?>")
                .XmlEncoding,
            "koi8-r");
  // A label that names no known encoding is reported as empty, the same as a declaration without
  // one on the next line.
  EXPECT_EQ(tagloom::DecidePageEncoding("", "<?xml version=\"1.0\" encoding=\"bogus\"?>").XmlEncoding, "");
  EXPECT_EQ(tagloom::DecidePageEncoding("", "<?xml version=\"1.0\"?><rss>").XmlEncoding, "");
  // The declaration counts only at the very start of the body; after "<p>" it is ignored.
  EXPECT_EQ(tagloom::DecidePageEncoding("", "<p><?xml version=\"1.0\" encoding=\"EUC-JP\"?>").XmlEncoding, "");
}

// MetaCharset follows the same idea for the meta element: the text of the attribute, whichever
// source decides the decoder.
TEST(Decision, KeepsTheMetaCharsetAsWritten) {
  // The leading blank stays in the reported value, though it does not keep the label from being
  // recognised.
  EXPECT_EQ(tagloom::DecidePageEncoding("", "<meta charset=\" UTF-8\">").MetaCharset, " UTF-8");
  EXPECT_EQ(tagloom::DecidePageEncoding("text/html; charset=latin1", "<meta charset=Shift_JIS>").MetaCharset,
            "Shift_JIS");
  // A byte-order mark settles the decoder before any declaration, yet the meta behind it is still
  // read and reported.
  EXPECT_EQ(tagloom::DecidePageEncoding("", "\xEF\xBB\xBF<meta charset='utf-8'>").MetaCharset, "utf-8");
  // Only the HTML5 form counts, and only a label that reads.
  EXPECT_EQ(tagloom::DecidePageEncoding(
                "", "<meta http-equiv=content-type content='text/html; charset=utf-8'>").MetaCharset,
            "");
  EXPECT_EQ(tagloom::DecidePageEncoding("", "<meta charset=bogus>").MetaCharset, "");
}

// --- The decoders ---------------------------------------------------------------

struct TDecodeCase {
  const char* Name;
  std::string ContentType;
  // The body alone; the test puts Head in front of it before decoding.
  std::string Body;
  std::string Expected;  // the decoded body
};

// Each answer is a head and a body; the head must come out as CP932 reads it
// whatever decodes the body.
const std::string Head = "HTTP/1.1 200 OK\r\nX-Note: \x83\x65\x83\x58\x83\x67\r\n\r\n";
// The three katakana grow from two bytes each to three, so the decoded head is three bytes longer
// than Head. After decoding, the body no longer starts at Head.size().
const std::string HeadRead = "HTTP/1.1 200 OK\r\nX-Note: テスト\r\n\r\n";

// Each row runs the decision as well as the decoder, so a row with an empty content type also
// depends on the byte-order mark or on what is found in the bytes. Literals such as "a\xFF" "b"
// are split because the 'b' would otherwise be read as a digit of the hex escape.
std::vector<TDecodeCase> DecodeCases() {
  // A character cut off at the end is dropped ("ab" E3 81 gives "ab"), while a bad byte inside
  // becomes U+FFFD. EucJpJisX0212BadBytesTakenTogether splits as 8F 8E, A4 A2, 8F B0 80, A4 A2,
  // which gives a replacement, a kana, a replacement and a kana. In
  // Windows1255LetterBeforeABadByteComesFirst the decoder may hold F9 back for a following mark,
  // and must still put it out before the replacement for D9.
  return {
      {"ShiftJis", "text/html; charset=Shift_JIS", "<title>" + Sjis + "</title>",
       "<title>" + Text + "</title>"},
      {"ShiftJisCp932Characters", "text/html; charset=windows-31j", "\x81\x60\x87\x40\xFA\x40\xB1\x83\x5C",
       "\uFF5E①ⅰｱソ"},
      {"Utf8", "text/html; charset=utf-8", Text + "😀", Text + "😀"},
      {"Utf8CutAtTheEnd", "text/html; charset=UTF-8", "ab\xE3\x81", "ab"},
      {"Utf8Repaired", "text/html; charset=utf8", "a\xFF" "b", "a\uFFFDb"},
      {"Utf8BomDropped", "", "\xEF\xBB\xBF" + Text, Text},
      {"Utf8LongWithBomCutAtTheEnd", "", "\xEF\xBB\xBF" + Text + Text + Text + Text + "\xF0\x9F\x98",
       Text + Text + Text + Text},
      {"Utf8LongRepairedAndCut", "text/html; charset=utf-8", Text + Text + "\xC0" + Text + Text + "\xE3\x81",
       Text + Text + "\uFFFD" + Text + Text},
      {"EucJp", "text/html; charset=EUC-JP", Euc, Text},
      {"UndeclaredEucJpThatReadsAsShiftJisToo", "", "<title>" + EucAlsoSjis + "</title>",
       "<title>" + EucAlsoSjisText + "</title>"},
      {"XEucJp", "text/html; charset=x-euc-jp", "\xA4\xA2\xA4\xA4\xA1\xC1", "あい\uFF5E"},
      // JIS X 0212 after 0x8F, as the Encoding Standard's EUC-JP reads it, and
      // bad sequences: one U+FFFD, never taking a byte below 0x80 with it.
      {"EucJpJisX0212", "text/html; charset=euc-jp", "A\x8F\xB0\xA1" "B \xF9\xA1 \xAD\xA1 \xA4\xA2",
       "A丂B 纊 ① あ"},
      {"EucJpJisX0212TildeIsFullWidth", "text/html; charset=euc-jp", "\x8F\xA2\xB7\x8F\xA2\xC3",
       "\uFF5E\u00A6"},
      {"EucJpJisX0212Unmapped", "text/html; charset=euc-jp", "\x8F\xA1\xA1" "B\x8F\xFE\xFE" "C",
       "\uFFFDB\uFFFDC"},
      {"EucJpJisX0212ShortBeforeAscii", "text/html; charset=euc-jp", "\x8F<b>\x8F\xB0</b>",
       "\uFFFD<b>\uFFFD</b>"},
      {"EucJpJisX0212BadBytesTakenTogether", "text/html; charset=euc-jp", "\x8F\x8E\xA4\xA2\x8F\xB0\x80\xA4\xA2",
       "\uFFFDあ\uFFFDあ"},
      {"EucJpBadTrailKeepsMarkup", "text/html; charset=euc-jp", "\xA4</title>\x8E<p>\xA4\x80\xA4\xA2",
       "\uFFFD</title>\uFFFD<p>\uFFFDあ"},
      {"EucJpKanaAndBadKana", "text/html; charset=euc-jp", "\x8E\xB1\x8E\xE0\xA4\xA2", "ｱ\uFFFDあ"},
      {"EucJpBytesThatStartNothing", "text/html; charset=euc-jp", "\x80\xA0\xFF" "a\x90", "\uFFFD\uFFFD\uFFFDa\uFFFD"},
      {"EucJpCutAtTheEnd", "text/html; charset=euc-jp", "a\x8F\xB0", "a"},
      {"EucJpCutAfter0x8F", "text/html; charset=euc-jp", "\xA4\xA2\x8F", "あ"},
      {"EucJpJisX0212Last", "text/html; charset=euc-jp", "a\x8F\xB0\xA1", "a丂"},
      {"UndeclaredEucWithJisX0212", "", Euc + Euc + "\x8F\xB0\xA1" + Euc, Text + Text + "丂" + Text},
      {"OtherEucNameSkipsDetection", "text/html; charset=x-euc-tw", Jis, Jis},
      {"XSjisIsShiftJis", "text/html; charset=x-sjis", Sjis, Text},
      {"Iso2022JpDetects", "text/html; charset=ISO-2022-JP", "<p>" + Jis, "<p>" + Text},
      {"UndeclaredJisDetected", "", Jis, Text},
      {"UndeclaredShiftJisDetected", "", "<title>" + Sjis + "</title>", "<title>" + Text + "</title>"},
      {"UndeclaredEucDetected", "", Euc + Euc, Text + Text},
      {"FirstOldWordWins", "text/html; charset=UTF-8, Shift_JIS", Sjis, Text},
      {"Windows1252", "text/html; charset=windows-1252", "Caf\xE9 cr\xE8me \x80\x93\x9F",
       "Café crème €“Ÿ"},
      {"Windows1252UnassignedBytesAreC1Controls", "text/html; charset=latin1", "a\x81\x8D\x8F\x90\x9D" "b",
       "a\u0081\u008D\u008F\u0090\u009Db"},
      {"EucKr", "text/html; charset=euc-kr", "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
      {"EucKrCutAtTheEnd", "text/html; charset=euc-kr", "\xC7\xD1\xB1", "한"},
      {"Koi8R", "text/html; charset=koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
      {"Gb18030FourBytes", "text/html; charset=gbk", "\xD6\xD0\x81\x30\x81\x30", "中\u0080"},
      {"Big5", "text/html; charset=big5", "\xA4\xA4\xA4\xE5", "中文"},
      {"Windows1251UnassignedByteIsAC1Control", "text/html; charset=cp1251", "\xCF\x98\xD0", "П\u0098Р"},
      {"Windows1253UnmappedByteIsReplaced", "text/html; charset=windows-1253", "\xC1\xAA\xC2", "Α\uFFFDΒ"},
      {"Windows1255LastLetterKept", "text/html; charset=windows-1255", "\xF9\xEC\xE5\xED", "שלום"},
      {"Windows1255LetterBeforeABadByteComesFirst", "text/html; charset=windows-1255", "\xF9\xD9\xE0",
       "ש\uFFFDא"},
      {"Windows1255HolamHaserAndC1Control", "text/html; charset=windows-1255", "\xE5\xCA\xE5\x81",
       "ו\u05BAו\u0081"},
      {"Windows1258UnassignedByteAfterALetter", "text/html; charset=windows-1258", "A\x81" "b",
       "A\u0081b"},
      {"Utf16LeBom", "", "\xFF\xFE<\0t\0>\0\xE5\x65\x2C\x67"s, "<t>日本"},
      {"Utf16BeHeaderOddByteDropped", "text/html; charset=utf-16be", "\0<\0a\0"s, "<a"},
      {"Utf16LoneSurrogate", "text/html; charset=utf-16le", "a\0\x00\xD8" "b\0"s, "a\uFFFDb"},
      {"XUserDefined", "text/html; charset=x-user-defined", "a\x80\xFF", "a\uF780\uF7FF"},
      {"Replacement", "text/html; charset=iso-2022-kr", "<title>x</title>", "\uFFFD"},
  };
}

class DecodeTable : public ::testing::TestWithParam<TDecodeCase> {};

// Covers the whole path for an answer: decide from the header value and body, decode head and body
// in one string, and compare both parts at once.
TEST_P(DecodeTable, GivesUtf8) {
  const auto& c = GetParam();
  std::string text = Head + c.Body;
  // The decision gets the body without the head, since a byte-order mark or an XML declaration
  // counts only at the body's first byte.
  const tagloom::TPageEncoding decision = tagloom::DecidePageEncoding(c.ContentType, c.Body);
  // Decoding rewrites text in place. The offset counts undecoded bytes, so it is taken from Head
  // and not from HeadRead.
  tagloom::DecodePageText(text, Head.size(), decision);
  // The decoder's name in the message shows whether a failure comes from a wrong decision or from
  // a wrong reading of the bytes.
  EXPECT_EQ(text, HeadRead + c.Expected) << "decoder " << DecoderName(decision);
}

INSTANTIATE_TEST_SUITE_P(Charsets, DecodeTable, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- The readers underneath -------------------------------------------------------

struct TReadCase {
  // These rows serve both Cp932Table and Utf8Table, which differ only in the function they call on
  // Input.
  const char* Name;
  std::string Input;
  std::string Expected;
};

class Cp932Table : public ::testing::TestWithParam<TReadCase> {};

// Called with one argument, Cp932ToUtf8 drops a character cut off at the end, as the row
// LeadCutOffAtEnd shows: the final 0x82 leaves no trace.
TEST_P(Cp932Table, ReadsOnPastBadBytes) {
  EXPECT_EQ(tagloom::Cp932ToUtf8(GetParam().Input), GetParam().Expected);
}

// What a bad sequence consumes matters most here. 85 40 is a well-formed pair without a mapping,
// so both bytes become one U+FFFD. 81 before '<' has no valid trail, so only 81 is replaced and
// the '<' survives as markup. In the last row E3 83 reads as a kanji, A0 alone is replaced, and
// the tag after it stays whole.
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

// The other way to treat a cut end: when the text is known to be whole, the lone lead byte is an
// error and not the start of something still to come.
TEST(Cp932, CutCharacterOfAWholeTextIsReplaced) {
  EXPECT_EQ(tagloom::Cp932ToUtf8("a\x82", tagloom::TCutCharacter::Replace), "a\uFFFD");
}

// Where a piece of the CP932 reading stands in the bytes: bytes and a length
// of the reading in, the count of bytes that give it out.
struct TBytesReadCase {
  const char* Name;
  std::string Bytes;
  // Counted in bytes of the UTF-8 reading, not in characters. It may lie past the end, but
  // otherwise has to fall between two characters for the second check of the test to hold.
  std::size_t Utf8Length;
  // Counted in bytes of the CP932 input.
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

// A replacement counts as three bytes of reading, however many input bytes it stands for: FF, a
// lone 81 and '<' make 3 + 3 + 1 = 7 from three bytes, while the pair 85 40 and 'x' make 3 + 1 = 4
// from three. In the last row each half-width kana gives three bytes, so 7500 of reading come from
// 2500 bytes.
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

// The result is the number of bytes at the end that begin a character which more bytes could still
// complete. It is 0 both for a finished text and for an end that nothing could complete.
TEST(Utf8, CutCharacterLength) {
  // ED A0 gives 0 because ED followed by A0 could only lead to a surrogate, which UTF-8 forbids.
  // 9F 98 gives 0 because no lead byte stands before it.
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},      {"a", 0},        {"a\xC3", 1},      {"a\xE3\x81", 2}, {"\xE3\x81\x82", 0},
      {"\xF0\x9F\x98", 3}, {"\x80", 0}, {"\xE3\x41", 0}, {"\xED\xA0", 0}, {"\x9F\x98", 0}};
  for (const auto& [bytes, length] : cases) {
    // PrintToString escapes the raw bytes, which would be unreadable in the failure message
    // otherwise.
    EXPECT_EQ(tagloom::CutCharacterLength(bytes), length) << ::testing::PrintToString(bytes);
  }
}

class Utf8Table : public ::testing::TestWithParam<TReadCase> {};

// RepairUtf8 keeps good characters, drops one cut off at the end and replaces the rest of what is
// malformed.
TEST_P(Utf8Table, KeepsEveryCharacter) {
  EXPECT_EQ(tagloom::RepairUtf8(GetParam().Input), GetParam().Expected);
}

// A sequence that starts well and then breaks is one replacement (E3 81 before 'x'), but where the
// second byte is already impossible, each byte is replaced alone: ED A0 80 gives three and F4 90
// 80 80 gives four. At the end, C3 is dropped since a character could follow from it, while FF is
// replaced since no character starts with it.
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

namespace {

// Whether every unit is well-formed, read one unit at a time.
bool WellFormedByUnits(std::string_view bytes) {
  // This slow reader is the yardstick for the fast check in both tests below. An empty text never
  // enters the loop and counts as well-formed.
  while (!bytes.empty()) {
    const tagloom::TUtf8Unit unit = tagloom::NextUtf8Unit(bytes);
    if (!unit.WellFormed) return false;
    // The loop ends only because a well-formed unit is at least one byte long.
    bytes.remove_prefix(unit.Length);
  }
  return true;
}

// The whole-text check takes long texts 32 bytes at a time where the
// processor can: every sequence of up to four bytes, good or bad, standing
// across and beside a block edge and at the end, must be judged as the
// unit reader judges it.
TEST(Utf8Check, LongTextsAgreeWithTheUnitReader) {
  // The values stand at the edges of the allowed second bytes, which depend on the lead: from A0
  // after E0, up to 9F after ED, from 90 after F0 and up to 8F after F4. The rest are ASCII and
  // bytes from C0 up, which can never continue a character.
  const std::uint8_t seconds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
  // Third and fourth bytes have one range for all leads, 80 to BF, so its two ends and one value
  // outside on each side are enough.
  const std::uint8_t others[] = {0x41, 0x80, 0xBF, 0xC0};
  int checked = 0;
  // At 28 the four bytes end just before the edge at 32, from 29 to 31 they cross it, and at 32
  // and 33 they lie behind it. At 60 they just fit into 64 bytes; from 61 on they are cut to
  // three, two and one.
  for (const std::size_t at : {28, 29, 30, 31, 32, 33, 60, 61, 62, 63}) {
    // The counter is wider than a byte on purpose: a std::uint8_t would wrap from 0xFF to 0 and
    // the loop would never end.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      for (const std::uint8_t second : seconds) {
        for (const std::uint8_t third : others) {
          for (const std::uint8_t fourth : others) {
            // 64 bytes are exactly two blocks of 32, so the shorter variant leaves no tail behind
            // the last block.
            std::string text(64, 'a');
            const char sequence[] = {static_cast<char>(lead), static_cast<char>(second),
                                     static_cast<char>(third), static_cast<char>(fourth)};
            // Both lengths are limited to the room that is left, so the text keeps its 64 bytes.
            // At 62 only the lead and the second byte go in.
            text.replace(at, std::min<std::size_t>(4, 64 - at), sequence, std::min<std::size_t>(4, 64 - at));
            // The longer variant puts ASCII where a cut sequence would need more bytes and leaves
            // a tail of three bytes after the second block. The shorter one ends right at the cut.
            text += "bcd";
            for (const std::string& variant : {text, text.substr(0, 64)}) {
              // ASSERT stops at the first disagreement; with EXPECT one mistake could print many
              // thousands of failures.
              ASSERT_EQ(tagloom::IsWellFormedUtf8(variant), WellFormedByUnits(variant))
                  << "lead " << lead << " then " << int(second) << ' ' << int(third) << ' ' << int(fourth)
                  << " at " << at << " of " << variant.size();
              ++checked;
            }
          }
        }
      }
    }
  }
  // Guards against a test that passes because its loops did nothing. A full run counts 10 * 128 *
  // 14 * 4 * 4 * 2 = 573440 checks.
  EXPECT_GT(checked, 0);
}

TEST(Utf8Check, RandomTextsAgreeWithTheUnitReader) {
  // The fixed start makes each run produce the same texts, so a failure can be repeated.
  std::uint32_t state = 12345;
  // Relies on unsigned overflow, which wraps modulo 2^32. Each call changes state and returns the
  // new value.
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  // Each piece is well-formed by itself, so a text is good until a byte is spoilt. ED 9F BF is the
  // last character before the surrogates and F4 8F BF BF the last of Unicode, so changing one byte
  // of them easily leads out of range.
  const std::string pieces[] = {"a", "<p>", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
                                "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // At least 64 and at most 263 bytes are asked for; the last piece may overshoot by up to
    // three. The varying length moves characters over the block edges.
    const std::size_t length = 64 + next() % 200;
    while (text.size() < length) text += pieces[next() % std::size(pieces)];
    // The new byte may equal the old one or be as good, such as one ASCII letter for another. So
    // an odd round is not certain to be malformed, and the test compares the two readers instead
    // of expecting false.
    if (round % 2 == 1) text[next() % text.size()] = static_cast<char>(next() >> 24);  // one byte spoilt
    ASSERT_EQ(tagloom::IsWellFormedUtf8(text), WellFormedByUnits(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace

namespace {

// iconv over all of `bytes` in one stream, each byte it cannot read as U+FFFD
// (or as `fills` has it), after what the decoder held back before it, and
// what it takes for a character cut off at the end as one U+FFFD.
std::string IconvReading(const std::string& bytes, const char* from,
                         const std::map<unsigned char, std::string>& fills = {}) {
  // The target encoding comes first and the source second, in the order of iconv_open.
  const tagloom::TIconv converter("UTF-8", from);
  const iconv_t cd = converter.Get();
  std::string out;
  // iconv takes a pointer to non-const input but only moves the pointer; the bytes are not written
  // to.
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char buffer[256];
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &next, &outLeft);
    // Appended before the result is examined, because iconv may have converted a good stretch
    // before it stopped. When it stopped only for a full buffer, neither branch below applies and
    // the loop goes on with an empty one.
    out.append(buffer, next - buffer);
    // On EILSEQ iconv leaves the input pointer at the sequence it refused, so *in below is the
    // byte to replace.
    if (rc == static_cast<std::size_t>(-1) && errno == EILSEQ) {
      next = buffer;
      outLeft = sizeof buffer;
      // A call without input writes out what the converter still holds and resets it. It has to
      // come before the replacement is added, or a letter held back for a combining mark would end
      // up behind the bad byte.
      iconv(cd, nullptr, nullptr, &next, &outLeft);
      out.append(buffer, next - buffer);
      // The cast matters where char is signed: 0x81 would otherwise be negative and no longer name
      // the byte.
      const auto fill = fills.find(static_cast<unsigned char>(*in));
      out += fill == fills.end() ? "\uFFFD" : fill->second;
      // Only one byte is skipped, so a refused sequence of several bytes is tried again from its
      // second byte and may give more than one character.
      ++in;
      --inLeft;
    } else if (rc == static_cast<std::size_t>(-1) && errno == EINVAL) {
      // EINVAL means that the input ends within a character. The remaining bytes would never be
      // consumed, so the loop has to be left here.
      out += "\uFFFD";
      break;
    }
  }
  char buffer[256];
  char* next = buffer;
  std::size_t outLeft = sizeof buffer;
  // The last flush brings out a letter still held when the input ends, such as a final Hebrew
  // letter in windows-1255.
  iconv(cd, nullptr, nullptr, &next, &outLeft);
  out.append(buffer, next - buffer);
  return out;
}

// The bytes that iconv's windows code pages refuse and the web's indexes
// map: each of these from 0x80 to 0x9F is the C1 control of its number.
const std::map<std::string, std::string> WebC1Bytes = {
    {"windows-874", "\x81\x82\x83\x84\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"},
    {"windows-1250", "\x81\x83\x88\x90\x98"},
    {"windows-1251", "\x98"},
    {"windows-1252", "\x81\x8D\x8F\x90\x9D"},
    {"windows-1253", "\x81\x88\x8A\x8C\x8D\x8E\x8F\x90\x98\x9A\x9C\x9D\x9E\x9F"},
    {"windows-1254", "\x81\x8D\x8E\x8F\x90\x9D\x9E"},
    {"windows-1255", "\x81\x8A\x8C\x8D\x8E\x8F\x90\x9A\x9C\x9D\x9E\x9F"},
    {"windows-1257", "\x81\x83\x88\x8A\x8C\x90\x98\x9A\x9C\x9F"},
    {"windows-1258", "\x81\x8A\x8D\x8E\x8F\x90\x9A\x9D\x9E"},
};

// The single-byte code pages (through a table iconv fills, or iconv itself
// for the two that combine marks): over every byte, between runs of ASCII of
// every length, the page must read as iconv reads it in one stream, but for
// the bytes iconv refuses that the web's indexes map.
TEST(SingleByteDecoders, ReadAsIconvReadsAndTheWebFills) {
  std::string body;
  // Byte b follows b % 11 letters: 0x81 (129) comes after eight, and 0x84 (132) after none,
  // directly behind 0x83. Appending a single char keeps the zero byte in the string.
  for (int b = 0; b < 256; ++b) body += std::string(b % 11, 'a') + static_cast<char>(b);
  for (const char* label : {"ibm866", "iso-8859-2", "iso-8859-3", "iso-8859-4", "iso-8859-5", "iso-8859-6",
                            "iso-8859-7", "iso-8859-8", "iso-8859-8-i", "iso-8859-10", "iso-8859-13",
                            "iso-8859-14", "iso-8859-15", "iso-8859-16", "koi8-r", "koi8-u", "macintosh",
                            "windows-874", "windows-1250", "windows-1251", "windows-1252", "windows-1253",
                            "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258",
                            "x-mac-cyrillic"}) {
    const auto encoding = tagloom::EncodingForLabel(label);
    // ASSERT, because the encoding is dereferenced further down.
    ASSERT_TRUE(encoding) << label;
    std::map<unsigned char, std::string> fills;
    // Pages without an entry keep an empty map, so whatever iconv refuses there is expected as
    // U+FFFD.
    if (const auto c1 = WebC1Bytes.find(label); c1 != WebC1Bytes.end()) {
      for (const char b : c1->second) {
        // In UTF-8 the characters U+0080 to U+009F are C2 followed by the byte of the same value,
        // so 0x81 becomes C2 81.
        fills[static_cast<unsigned char>(b)] = {'\xC2', b};  // U+0080..U+009F
      }
    }
    if (std::string_view(label) == "windows-1255") fills[0xCA] = "\u05BA";
    std::string text = body;
    // The decision is filled in by hand, so that only the decoder is tested and nothing in the
    // body can influence the choice.
    tagloom::TPageEncoding decision;
    decision.Encoding = encoding;
    decision.Source = TEncodingSource::Header;
    // Offset 0 means that there is no head and the whole string is decoded as the page.
    tagloom::DecodePageText(text, 0, decision);
    // The reference reads body, since text has been overwritten by now. The temporary std::string
    // behind c_str() lives until the end of this full expression, which covers the call.
    EXPECT_EQ(text, IconvReading(body, std::string(tagloom::IconvName(*encoding)).c_str(), fills)) << label;
  }
}

// Every cell of the JIS X 0212 plane, between ASCII and JIS X 0208 text, reads
// as iconv's EUC-JP reads that cell alone; a cell iconv does not map is one
// U+FFFD. iconv maps as many cells as the Encoding Standard's jis0212 index.
TEST(EucJp, JisX0212PlaneReadsAsIconvReads) {
  std::string body, expected;
  std::size_t mapped = 0;
  // Both loops run over 94 values, 8836 cells in all.
  for (int first = 0xA1; first <= 0xFE; ++first) {
    for (int second = 0xA1; second <= 0xFE; ++second) {
      const std::string cell = {'\x8F', static_cast<char>(first), static_cast<char>(second)};
      const std::string read = IconvReading(cell, "EUC-JP");
      // For an unmapped cell iconv refuses the first byte and IconvReading goes on with the next,
      // so more may follow the U+FFFD. Hence the test looks at the beginning and not at the whole
      // reading.
      const bool known = !read.starts_with("\uFFFD");
      mapped += known;
      // Cells are followed in turn by ASCII and by a two-byte kana. A decoder that took a byte too
      // many or too few would spoil the neighbour and with it the comparison.
      body += cell + (second % 2 ? "b" : "\xA4\xA2");
      // An unmapped cell counts as a single U+FFFD here, whatever else iconv made of its remaining
      // bytes.
      expected += (known ? read : "\uFFFD") + (second % 2 ? "b" : "あ");
    }
  }
  // Checks the reference itself: with an iconv that maps other cells, this count fails and shows
  // that the comparison below rests on a different table.
  EXPECT_EQ(mapped, 6067u);
  std::string text = body;
  tagloom::DecodePageText(text, 0, tagloom::DecidePageEncoding("text/html; charset=EUC-JP", body));
  EXPECT_EQ(text, expected);
}

}  // namespace
