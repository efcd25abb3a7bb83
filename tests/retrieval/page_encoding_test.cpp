// Which encoding a page is read in, through GetPageInfo over scripted
// answers: one row a case, the raw answer in, the charset and title out.
// Texts are written here as the bytes their encoding gives them.

#include <gtest/gtest.h>

#include "retrieval/page_info.h"
#include "tests/retrieval/scripted_exchange.h"

namespace {

using namespace std::string_literals;

struct TCase {
  const char* Name;
  // The whole answer as raw bytes: status line, headers, blank line and page.
  std::string Answer;
  // The label as it was declared, in its own case, not the encoding that was used: "x-unknown"
  // stays here although the meta's UTF-8 decodes the title. Empty when nothing is declared.
  std::string Charset;
  std::string Title;
};

// Names no charset, so the page has to decide. The blank line is included: whatever a row appends
// is already body.
const std::string Html = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

// Puts the value in as given; a row that wants quotes around it passes them itself.
std::string WithCharset(const std::string& charset) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=" + charset + "\r\n\r\n";
}

// Closes a head that the row may not have opened. The title goes in as raw bytes, so it must be in
// the encoding the row is about.
std::string Titled(const std::string& title) { return "<title>" + title + "</title></head><body>"; }

// 日本語のタイトル
const std::string Utf8Title = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4"
                              "\xE3\x83\x88\xE3\x83\xAB";
// Several trail bytes are ASCII characters, such as "{" after 0x96. The literal is split before
// "C" because C is a hex digit and would be taken into the \x83 escape; "^" and "g" are not and
// need no split.
const std::string SjisTitle = "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83^\x83" "C\x83g\x83\x8B";
// Two bytes for each of the eight characters, all with the high bit set, so no byte can be
// mistaken for markup.
const std::string EucTitle = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xBF\xA5\xA4\xA5\xC8\xA5\xEB";
// The EUC-JP bytes with the high bit cleared, between the escapes that enter and leave the
// two-byte set: 0xC6 0xFC becomes 0x46 0x7C, "F|". All bytes are ASCII, so this is well-formed
// UTF-8 too, and without a declaration just the escapes tell it apart.
const std::string JisTitle = "\x1B$BF|K\\8l$N%?%$%H%k\x1B(B";
const std::string Japanese = "日本語のタイトル";
// 한국어 제목 in EUC-KR
const std::string KoreanEuc = "\xC7\xD1\xB1\xB9\xBE\xEE \xC1\xA6\xB8\xF1";
// Café crème in windows-1252, and “quoted” – €9 with bytes from 0x80 to 0x9F
const std::string CafeLatin = "Caf\xE9 cr\xE8me";
// In ISO-8859-1 proper these bytes are control characters, so the title shows which table was
// used. The 9 stands in its own literal because it would extend the \x80 escape.
const std::string Quotes1252 = "\x93quoted\x94 \x96 \x80" "9";
// Привет in KOI8-R and windows-1251
const std::string HelloKoi8 = "\xF0\xD2\xC9\xD7\xC5\xD4";
// The same word as HelloKoi8 in other bytes. Read as windows-1251, the KOI8-R bytes would give
// "рТЙЧЕФ", so a title tells which of two competing declarations was followed.
const std::string Hello1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";

// Declarations are set against each other in the order they should win: a byte-order mark over the
// header, a known header label over the page, a meta charset over the XML encoding, and detection
// last. An unknown header label passes the decision on, yet "x-euc-jp-2004" is still read as
// EUC-JP.
std::vector<TCase> Cases() {
  // The UTF-16 row needs the s suffix: its text holds zero bytes, and as a plain literal it would
  // end after "\xFF\xFE<". In HeaderEucJpBadByteBeforeTheTitleEnd a lone lead byte stands before
  // "</title>"; it must become one U+FFFD without taking the "<" with it, or the title would have
  // no end.
  return {
      // the header's charset
      {"HeaderWindows1252", WithCharset("windows-1252") + Titled(CafeLatin), "windows-1252", "Café crème"},
      {"HeaderLatin1ReadsC1BytesAsWindows1252", WithCharset("ISO-8859-1") + Titled(Quotes1252),
       "ISO-8859-1", "“quoted” – €9"},
      {"HeaderEucKr", WithCharset("euc-kr") + Titled(KoreanEuc), "euc-kr", "한국어 제목"},
      {"HeaderQuotedValue", WithCharset("\"windows-1251\"") + Titled(Hello1251), "", "Привет"},
      {"HeaderWinsOverMeta", WithCharset("koi8-r") + "<meta charset=windows-1251>" + Titled(HelloKoi8),
       "koi8-r", "Привет"},
      {"HeaderUnknownLabelLeavesItToTheMeta",
       WithCharset("x-unknown") + "<meta charset=\"utf-8\">" + Titled(Utf8Title), "x-unknown", Japanese},
      // the page's declaration under a bare header
      {"MetaCharsetUtf8", Html + "<head><meta charset=\"utf-8\">" + Titled(Utf8Title), "utf-8", Japanese},
      {"MetaCharsetAfterTheTitle", Html + "<head><title>" + Utf8Title + "</title><meta charset=UTF-8><body>",
       "UTF-8", Japanese},
      {"MetaCharsetEucKr", Html + "<meta charset='euc-kr'>" + Titled(KoreanEuc), "euc-kr", "한국어 제목"},
      {"MetaCharsetLatin1", Html + "<meta charset=latin1>" + Titled(CafeLatin), "latin1", "Café crème"},
      {"MetaCharsetXSjis", Html + "<meta charset=\"x-sjis\">" + Titled(SjisTitle), "x-sjis", Japanese},
      {"MetaHttpEquivFirst",
       Html + "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">" +
           Titled(Hello1251),
       "windows-1251", "Привет"},
      {"MetaContentFirstSingleQuotes",
       Html + "<meta content='text/html; charset=koi8-r' http-equiv='content-type' />" + Titled(HelloKoi8),
       "koi8-r'", "Привет"},  // the charset pattern stops at a double quote only
      {"MetaUnquotedUpperCase",
       Html + "<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML; CHARSET=EUC-KR\">" + Titled(KoreanEuc),
       "EUC-KR", "한국어 제목"},
      {"MetaAfterTheFirstKilobyte",
       Html + "<head><!--" + std::string(3000, '-') + "-->\n<meta charset=\"windows-1252\">" +
           Titled(CafeLatin),
       "windows-1252", "Café crème"},
      {"MetaInCommentIsNoDeclaration",
       Html + "<!-- <meta charset=koi8-r> --><meta charset=windows-1251>" + Titled(Hello1251),
       "windows-1251", "Привет"},
      {"MetaXUserDefinedIsWindows1252WithItsC1Bytes",
       Html + "<meta charset=\"x-user-defined\">" + Titled("Te\xE9st \x80\x81"), "x-user-defined",
       "Teést €\u0081"},  // the tag building drops the control
      {"HeaderWindows1255LetterBeforeABadByte", WithCharset("windows-1255") + Titled("\xF9\xD9\xE0"),
       "windows-1255", "ש\uFFFDא"},
      {"XmlDeclarationOfAFeed",
       Html + "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<rss><channel>" + Titled(HelloKoi8), "KOI8-R",
       "Привет"},
      {"XmlDeclarationOfAnEucJpFeed",
       "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<rss>" +
           Titled(EucTitle),
       "EUC-JP", Japanese},
      {"MetaCharsetBeforeTheXmlEncoding",
       Html + "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><meta charset=\"windows-1251\">" + Titled(Hello1251),
       "windows-1251", "Привет"},
      // byte-order marks
      {"Utf8ByteOrderMarkUndeclared", Html + "\xEF\xBB\xBF<html>" + Titled(Utf8Title), "", Japanese},
      {"Utf8ByteOrderMarkOverHeader", WithCharset("Shift_JIS") + "\xEF\xBB\xBF" + Titled(Utf8Title),
       "Shift_JIS", Japanese},
      {"Utf16LeByteOrderMark", Html + "\xFF\xFE<\0t\0i\0t\0l\0e\0>\0\xE5\x65\x2C\x67<\0/\0t\0i\0t\0l\0e\0>\0"s,
       "", "日本"},
      // nothing declared
      {"UndeclaredUtf8", Html + Titled(Utf8Title), "", Japanese},
      {"UndeclaredShiftJis", Html + Titled(SjisTitle), "", Japanese},
      {"UndeclaredEucJp", Html + Titled(EucTitle), "", Japanese},
      {"UndeclaredIso2022Jp", Html + Titled(JisTitle), "", Japanese},
      // Japanese declarations keep their reading
      {"MetaShiftJisHttpEquiv",
       Html + "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">" + Titled(SjisTitle),
       "Shift_JIS", Japanese},
      {"HeaderIso2022Jp", WithCharset("ISO-2022-JP") + Titled(JisTitle), "ISO-2022-JP", Japanese},
      {"MetaEucJpWithJisX0212",
       Html + "<meta charset=\"euc-jp\"><title>A\x8F\xB0\xA1" "B \xF9\xA1 \xAD\xA1 \xA4\xA2</title>", "euc-jp",
       "A丂B 纊 ① あ"},
      {"HeaderEucJpBadByteBeforeTheTitleEnd", WithCharset("EUC-JP") + Titled(EucTitle + "\xA4"), "EUC-JP",
       Japanese + "\uFFFD"},
      {"OldWordInAnUnknownLabel", WithCharset("x-euc-jp-2004") + Titled(EucTitle), "x-euc-jp-2004", Japanese},
  };
}

class PageEncodingTable : public ::testing::TestWithParam<TCase> {};

TEST_P(PageEncodingTable, GivesCharsetAndTitle) {
  const TCase& c = GetParam();
  // Holds a single answer, which is enough because no row redirects. Declared before the retriever
  // so that it outlives it.
  retrievaltest::TScriptedExchange exchange({c.Answer});
  tagloom::TPageRetriever retriever({}, exchange.Exchange());
  tagloom::TPageInfo info;
  retriever.GetPageInfo("http://pages.test/", info);
  // Not an ASSERT, so a row that fails here still shows its charset and title.
  EXPECT_EQ(info.StatusCode, 200);
  EXPECT_EQ(info.Charset, c.Charset);
  EXPECT_EQ(info.Title, c.Title);
}

// The names become part of the test names, so they must be unique and made of ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, PageEncodingTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
