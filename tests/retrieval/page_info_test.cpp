// GetPageInfo over scripted answers: one row a case, raw answer bytes in, the
// record and the exact requests out.

#include <gtest/gtest.h>

#include "retrieval/page_info.h"
#include "retrieval/regexp.h"
#include "tests/retrieval/scripted_exchange.h"

namespace {

using tagloom::TPageInfo;
using tagloom::TPageRetriever;
using retrievaltest::TScriptedExchange;

// Feeds raw answers to the retriever through a replaced exchange and compares the record it fills
// and the requests it sends. Cases builds the table, and PageInfoTable plays each row: the answers
// go into a TScriptedExchange, GetPageInfo runs on the row's address, then fields, request texts
// and TLS flags are compared. Answers are used up in order, one a request; a request beyond the
// last one ends as a failed connection. The tests after the table pass lambdas or a shared
// retriever, to look at the options handed on, at state between calls and at repeated attempts.
std::string Get(const std::string& path, const std::string& hostLine) {
  return "GET " + path + " HTTP/1.1\r\nHost: " + hostLine +
         "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n\r\n";
}

// Japanese sample texts in each encoding, and what they read as.
const std::string TitleEuc = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xDA\xA1\xBC\xA5\xB8";
// The second byte of a Shift_JIS character can lie in the ASCII range, hence the plain "{", "y",
// "[" and "W" here. None of them is a hexadecimal digit, so each also ends the escape before it.
const std::string TitleSjis = "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83y\x81[\x83W";
// ISO-2022-JP: ESC $ B switches to the two-byte set and ESC ( B back to ASCII. The bytes between
// are those of the EUC text with the high bit cleared, 0xC6 0xFC becoming "F|", so nothing here is
// above 0x7F.
const std::string TitleJis = "\x1B$BF|K\\8l$N%Z!<%8\x1B(B";
// The one expected reading of all three byte strings above.
const std::string TitleUtf8 = "日本語のページ";
const std::string DescEuc = "\xC0\xE2\xCC\xC0\xCA\xB8\xA4\xC7\xA4\xB9";
const std::string DescUtf8 = "説明文です";

// An empty description leaves the meta element out altogether instead of writing an empty content.
// The body is left open, with some text after it, so a row's page ends without closing tags.
std::string Page(const std::string& title, const std::string& description = "") {
  std::string page = "<html><head><title>" + title + "</title>\r\n";
  if (!description.empty()) page += "<meta name=\"description\" content=\"" + description + "\">\r\n";
  return page + "</head><body>rest";
}

// One row of the table. The members are filled by position, so their order here is the order in
// which Cases writes them.
struct TCase {
  const char* Name;
  // The address as handed to GetPageInfo. It can differ from what is sent: the row with y="2"
  // keeps its quotes in the record, but asks for y=%222%22.
  std::string Line;
  // Raw bytes, one string an answer, in the order of the requests. An empty string is a connection
  // closed without an answer (BadAnswer), whereas an empty list is a connection that fails
  // (Connect).
  std::vector<std::string> Answers;
  // Written with designated initializers: a field that a row does not name keeps its default and
  // is compared as such. A row without .Title therefore demands an empty title, and one without
  // .Failure demands the default failure value.
  TPageInfo Expected;
  // The full text of each request, repeated attempts included, so a connection refused twice is
  // listed twice.
  std::vector<std::string> Requests;
  // One flag a request, true for TLS. Left empty, it means that no request of the row goes over
  // TLS; the default lets plain rows leave it out.
  std::vector<bool> Tls = {};
};

// Only the status line: a row must add its headers and the empty line itself. Ok + "\r\n" is thus
// an answer with no headers at all.
const std::string Ok = "HTTP/1.1 200 OK\r\n";

std::vector<TCase> Cases() {
  // Status keeps the protocol, the code and the first word of the reason, so "HTTP/1.1 404 Not
  // Found" is held as "HTTP/1.1 404 Not". A missing status line, or a code too large for an
  // integer, gives StatusCode -1 and BadAnswer. The Host line sent always carries a port, 80 or
  // 443 when none is written; the record's Host has one only if the address names it, as in
  // b.test:8443. When a redirected request cannot connect, Status and StatusCode still show the
  // redirecting answer, although Url, Host and Page have moved on.
  return {
      {"NotFoundKeepsFirstWordOfReason",
       "http://example.com/x",
       {"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n" + Page("missing")},
       {.Url = "http://example.com/x", .Host = "example.com", .Page = "/x",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {"GET /x HTTP/1.1\r\nHost: example.com:80\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n\r\n"}},
      {"EucHeaderCharsetDecodesTitleAndDescription",
       "http://example.com",
       {Ok + "Content-Type: text/html; charset=EUC-JP\r\n\r\n" + Page(TitleEuc, DescEuc)},
       {.Url = "http://example.com", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Charset = "EUC-JP", .Title = TitleUtf8, .Description = DescUtf8},
       {Get("/", "example.com:80")}},
      {"MetaContentTypeWithoutHeader",
       "http://example.com/",
       {Ok + "\r\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
             "charset=Shift_JIS\">\r\n<title>" + TitleSjis + "</title></head><body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Charset = "Shift_JIS", .Title = TitleUtf8},
       {Get("/", "example.com:80")}},
      {"HeaderCharsetWinsOverPage",
       "http://example.com/",
       {Ok + "Content-Type: text/html; charset=EUC-JP\r\n\r\n<meta http-equiv=\"Content-Type\" "
             "content=\"text/html; charset=Shift_JIS\"><title>" + TitleEuc + "</title><body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Charset = "EUC-JP", .Title = TitleUtf8},
       {Get("/", "example.com:80")}},
      {"Iso2022JpFoundByDetection",
       "http://example.com/",
       {Ok + "Content-Type: text/html; charset=ISO-2022-JP\r\n\r\n" + Page(TitleJis)},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Charset = "ISO-2022-JP", .Title = TitleUtf8},
       {Get("/", "example.com:80")}},
      {"QuotedCharsetIsEmptyAndDetectionDecides",
       "http://example.com/",
       {Ok + "Content-Type: text/html\r\n\r\n<meta http-equiv=\"Content-Type\" "
             "content=\"text/html; charset=\"EUC-JP\"\"><title>" + TitleJis + "</title><body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Title = TitleUtf8},
       {Get("/", "example.com:80")}},
      {"Utf8KeepsCharactersOutsideShiftJis",
       "http://example.com/",
       {Ok + "Content-Type: text/html; charset=utf-8\r\n\r\n" +
        Page("𠮷野家 😀 〜 ñ", "Ünïcode ✓")},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Charset = "utf-8", .Title = "𠮷野家 😀 〜 ñ", .Description = "Ünïcode ✓"},
       {Get("/", "example.com:80")}},
      {"Utf8CutInsideCharacterKeepsTitle",
       "http://example.com/",
       {Ok + "Content-Type: text/html; charset=UTF-8\r\n\r\n<title>" + TitleUtf8 +
        "</title><p>\xE3\x81"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Charset = "UTF-8", .Title = TitleUtf8},
       {Get("/", "example.com:80")}},
      {"Utf8BadByteBecomesReplacement",
       "http://example.com/",
       {Ok + "Content-Type: text/html; charset=UTF-8\r\n\r\n<title>a\xFF" "b\xE3\x81</title><body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Charset = "UTF-8", .Title = "a\uFFFDb\uFFFD"},
       {Get("/", "example.com:80")}},
      {"Utf8TitleBeforeMetaCharsetDoesNotHideIt",
       "http://example.com/",
       {Ok + "\r\n<title>ムーン €</title><meta http-equiv=\"content-type\" "
             "content=\"text/html; charset=UTF-8\"><body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Charset = "UTF-8", .Title = "ムーン €"},
       {Get("/", "example.com:80")}},
      {"TitleInCapitalsOverLinesKeepsBreaksAndBlanks",
       "http://example.com/",
       {Ok + "Content-Type: text/html\r\n\r\n<TITLE lang=en>\r\n  Two\r\n lines </TITLE><BODY>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Title = "Two lines"},
       {Get("/", "example.com:80")}},
      {"TitleAndDescriptionOverLinesCollapsed",
       "http://example.com/",
       {Ok + "Content-Type: text/html\r\n\r\n<title>Split\r\nTitle</title\r\n>"
             "<meta name=description content=\"on\r\none line\"><body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Title = "Split Title", .Description = "on one line"},
       {Get("/", "example.com:80")}},
      {"DescriptionNamingContentFirstIsFound",
       "http://example.com/",
       {Ok + "Content-Type: text/html\r\n\r\n<title>A &amp; B</title>"
             "<meta content=\"content first\" name=\"description\"><body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Title = "A & B", .Description = "content first"},
       {Get("/", "example.com:80")}},
      {"EntitiesDecodedInDescription",
       "http://example.com/",
       {Ok + "\r\n<META NAME=\"Description\" CONTENT=\"Fish &amp; chips\" ><body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .Description = "Fish & chips"},
       {Get("/", "example.com:80")}},
      {"StatusWithoutReasonIsTheStatusLineAlone",
       "http://example.com/",
       {"HTTP/1.1 200\r\nContent-Type: text/plain\r\n\r\n<body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 200", .StatusCode = 200, .ContentType = "text/plain"},
       {Get("/", "example.com:80")}},
      {"NoStatusLine",
       "http://example.com/",
       {"<html><title>no head</title><body>"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/", .StatusCode = -1, .Failure = http::TFailure::BadAnswer},
       {Get("/", "example.com:80")}},
      {"CodeTooLargeForAnInteger",
       "http://example.com/",
       {"HTTP/1.1 99999999999 Big\r\n\r\n"},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/",
        .Status = "HTTP/1.1 99999999999 Big", .StatusCode = -1, .Failure = http::TFailure::BadAnswer},
       {Get("/", "example.com:80")}},
      {"ClosedWithoutAnswer",
       "http://example.com/",
       {""},
       {.Url = "http://example.com/", .Host = "example.com", .Page = "/", .StatusCode = -1, .Failure = http::TFailure::BadAnswer},
       {Get("/", "example.com:80")}},
      {"RelativeRedirectAsksSameHost",
       "http://example.com/old",
       {"HTTP/1.0 302 Found\r\nLocation: /new/\r\n\r\n",
        Ok + "Content-Type: text/html\r\n\r\n<title>New</title><body>"},
       {.Url = "http://example.com/old", .Host = "example.com", .Page = "/new/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .ContentType = "text/html",
        .Title = "New"},
       {Get("/old", "example.com:80"), Get("/new/", "example.com:80")}},
      {"ThreeAbsoluteRedirectsStopAtThird",
       "http://a.test/",
       {"HTTP/1.1 301 Moved\r\nLocation: http://b.test/1\r\n\r\n",
        "HTTP/1.1 302 Found\r\nlocation:http://c.test/2\r\n\r\n",
        "HTTP/1.1 301 Moved Permanently\r\nLOCATION: http://d.test/3\r\n\r\n"},
       {.Url = "http://d.test/3", .Host = "c.test", .Page = "/2",
        .Status = "HTTP/1.1 301 Moved", .StatusCode = 301, .Failure = http::TFailure::TooManyRedirections},
       {Get("/", "a.test:80"), Get("/1", "b.test:80"), Get("/2", "c.test:80")}},
      {"CapitalSchemeIsFollowed",
       "http://a.test/",
       {"HTTP/1.1 301 Moved\r\nLocation: HTTP://B.TEST/\r\n\r\n", "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "http://b.test/", .Host = "b.test", .Page = "/",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/", "a.test:80"), Get("/", "b.test:80")}},
      {"SeeOtherAndTheTemporaryAndPermanentRedirectsAreFollowed",
       "http://a.test/",
       {"HTTP/1.1 303 See Other\r\nLocation: /other\r\n\r\n",
        "HTTP/1.1 307 Temporary Redirect\r\nLocation: /again\r\n\r\n",
        "HTTP/1.1 308 Permanent Redirect\r\nLocation: https://a.test/\r\n\r\n"},
       {.Url = "https://a.test/", .Host = "a.test", .Page = "/again",
        .Status = "HTTP/1.1 308 Permanent", .StatusCode = 308, .Failure = http::TFailure::TooManyRedirections},
       {Get("/", "a.test:80"), Get("/other", "a.test:80"), Get("/again", "a.test:80")}},
      {"InterimAnswerIsNoRedirection",
       "http://a.test/",
       {"HTTP/1.1 304 Not Modified\r\nLocation: /elsewhere\r\n\r\n"},
       {.Url = "http://a.test/", .Host = "a.test", .Page = "/",
        .Status = "HTTP/1.1 304 Not", .StatusCode = 304},
       {Get("/", "a.test:80")}},
      // Resolved against the address of the answer, as a browser does.
      {"RelativeLocationsResolvedAgainstTheAnswer",
       "http://a.test/dir/a?x=1",
       {"HTTP/1.1 302 Found\r\nLocation: page2.html\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: ../up?q=2#part\r\n\r\n",
        "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "http://a.test/dir/a?x=1", .Host = "a.test", .Page = "/up?q=2",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/dir/a?x=1", "a.test:80"), Get("/dir/page2.html", "a.test:80"), Get("/up?q=2", "a.test:80")}},
      {"SchemeRelativeLocationTakesTheScheme",
       "https://a.test/",
       {"HTTP/1.1 301 Moved\r\nLocation: //b.test:8443/x\r\n\r\n", "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "https://b.test:8443/x", .Host = "b.test:8443", .Page = "/x",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/", "a.test:443"), Get("/x", "b.test:8443")},
       {true, true}},
      {"OtherSchemeIsNeverAskedFor",
       "http://a.test/",
       {"HTTP/1.1 302 Found\r\nLocation: javascript:alert(1)\r\n\r\n"},
       {.Url = "http://a.test/", .Host = "a.test", .Page = "/",
        .Status = "HTTP/1.1 302 Found", .StatusCode = 302, .Failure = http::TFailure::RedirectionNotFollowed},
       {Get("/", "a.test:80")}},
      {"DataLocationAfterARedirectionKeepsTheLastAddress",
       "http://a.test/",
       {"HTTP/1.1 301 Moved\r\nLocation: http://b.test/x\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: data:text/html,<script>alert(1)</script>\r\n\r\n"},
       {.Url = "http://b.test/x", .Host = "b.test", .Page = "/x",
        .Status = "HTTP/1.1 302 Found", .StatusCode = 302, .Failure = http::TFailure::RedirectionNotFollowed},
       {Get("/", "a.test:80"), Get("/x", "b.test:80")}},
      // Header values come from header lines by their name.
      {"LocationByItsName",
       "http://a.test/",
       {"HTTP/1.1 302 Found\r\nContent-Location: /wrong\r\nLocation: /right\r\n\r\nLocation: /body",
        "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "http://a.test/", .Host = "a.test", .Page = "/right",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/", "a.test:80"), Get("/right", "a.test:80")}},
      {"LocationInTheBodyIsNoRedirection",
       "http://a.test/",
       {"HTTP/1.1 302 Found\r\nContent-Length: 20\r\n\r\nLocation: /from-body"},
       {.Url = "http://a.test/", .Host = "a.test", .Page = "/",
        .Status = "HTTP/1.1 302 Found", .StatusCode = 302},
       {Get("/", "a.test:80")}},
      {"ContentTypeInTheBodyIsNotTaken",
       "http://a.test/",
       {Ok + "X-Note: Content-Type: text/wrong\r\n\r\n<p>Content-Type: text/plain; charset=EUC-JP </p><title>T</title><body>"},
       {.Url = "http://a.test/", .Host = "a.test", .Page = "/",
        .Status = "HTTP/1.1 200 OK", .StatusCode = 200, .Charset = "EUC-JP", .Title = "T"},
       {Get("/", "a.test:80")}},
      {"RedirectWithoutLocationEnds",
       "http://a.test/",
       {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"},
       {.Url = "http://a.test/", .Host = "a.test", .Page = "/",
        .Status = "HTTP/1.1 302 Found", .StatusCode = 302},
       {Get("/", "a.test:80")}},
      {"HeadersAreReadAsCharacters",
       "http://a.test/",
       {"HTTP/1.1 302 Found\r\nX-Note: \x83Location: /wrong\r\nLocation: /right\r\n\r\n",
        "HTTP/1.1 204 No Content\r\n\r\n"},
       {.Url = "http://a.test/", .Host = "a.test", .Page = "/right",
        .Status = "HTTP/1.1 204 No", .StatusCode = 204},
       {Get("/", "a.test:80"), Get("/right", "a.test:80")}},
      {"LocationCannotBreakOutOfAnAttribute",
       "http://a.test/",
       {"HTTP/1.1 302 Found\r\nLocation: http://b.test/\"><script>`{|}\\^\x01\x7F%41\r\n\r\n",
        "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "http://b.test/%22%3E%3Cscript%3E%60%7B|%7D/%5E%01%7F%41", .Host = "b.test",
        .Page = "/%22%3E%3Cscript%3E%60%7B|%7D/%5E%01%7F%41",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/", "a.test:80"), Get("/%22%3E%3Cscript%3E%60%7B|%7D/%5E%01%7F%41", "b.test:80")}},
      {"RelativeLocationIsEncodedToo",
       "http://a.test/",
       {"HTTP/1.1 301 Moved\r\nLocation: /a\"b<c>\r\n\r\n", "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "http://a.test/", .Host = "a.test", .Page = "/a%22b%3Cc%3E",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/", "a.test:80"), Get("/a%22b%3Cc%3E", "a.test:80")}},
      // The server's own bytes go out again, even where characters before
      // them read as replacement characters.
      {"Utf8LocationIsPercentEncoded",
       "http://a.test/",
       {"HTTP/1.1 301 Moved\r\nX-Note: \x85\x40\xFF\r\nLocation: http://a.test/\xE6\x97\xA5\xE6\x9C\xAC/\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: /\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8\r\n\r\n",
        "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "http://a.test/%E6%97%A5%E6%9C%AC/", .Host = "a.test", .Page = "/%E3%83%9A%E3%83%BC%E3%82%B8",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/", "a.test:80"), Get("/%E6%97%A5%E6%9C%AC/", "a.test:80"),
        Get("/%E3%83%9A%E3%83%BC%E3%82%B8", "a.test:80")}},
      {"ShiftJisLocationKeepsItsBytes",
       "http://a.test/",
       {"HTTP/1.1 301 Moved\r\nLocation: http://a.test/\x83\x79\x81[\x83W\r\n\r\n",
        "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "http://a.test/%83y%81[%83W", .Host = "a.test", .Page = "/%83y%81[%83W",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/", "a.test:80"), Get("/%83y%81[%83W", "a.test:80")}},
      // The record keeps the line as written; the wire gets no quote.
      {"UserAddressIsKeptInTheRecordAndEncodedOnTheWire",
       "http://a.test/q?x=1&y=\"2\"",
       {"HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "http://a.test/q?x=1&y=\"2\"", .Host = "a.test", .Page = "/q?x=1&y=\"2\"",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/q?x=1&y=%222%22", "a.test:80")}},
      {"HttpsAskedOverTlsWithItsPort",
       "https://secure.test/p",
       {"HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "https://secure.test/p", .Host = "secure.test", .Page = "/p",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/p", "secure.test:443")},
       {true}},
      {"WrittenPortIsNotDoubled",
       "http://127.0.0.1:8080/",
       {"HTTP/1.1 302 Found\r\nLocation: https://[::1]:8443/s\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: http://b.test:/t\r\n\r\n",
        "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "http://b.test/t", .Host = "b.test", .Page = "/t",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/", "127.0.0.1:8080"), Get("/s", "[::1]:8443"), Get("/t", "b.test:80")},
       {false, true, false}},
      {"RedirectFromPlainToTls",
       "http://a.test/",
       {"HTTP/1.1 301 Moved\r\nLocation: https://a.test/\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: /again\r\n\r\n", "HTTP/1.1 404 Not Found\r\n\r\n"},
       {.Url = "https://a.test/", .Host = "a.test", .Page = "/again",
        .Status = "HTTP/1.1 404 Not", .StatusCode = 404},
       {Get("/", "a.test:80"), Get("/", "a.test:443"), Get("/again", "a.test:443")},
       {false, true, true}},
      {"FailureKeepsWhatWasSet",
       "http://a.test/",
       {"HTTP/1.1 302 Found\r\nLocation: http://gone.test/x\r\n\r\n"},
       {.Url = "http://gone.test/x", .Host = "gone.test", .Page = "/x",
        .Status = "HTTP/1.1 302 Found", .StatusCode = 302, .Failure = http::TFailure::Connect},
       // A refused connection is tried once more.
       {Get("/", "a.test:80"), Get("/x", "gone.test:80"), Get("/x", "gone.test:80")}},
      {"FailureOfFirstRequest",
       "http://a.test/",
       {},
       {.Url = "http://a.test/", .Host = "a.test", .Page = "/", .Failure = http::TFailure::Connect},
       {Get("/", "a.test:80"), Get("/", "a.test:80")}},
      {"NotAnHttpAddress",
       "ftp://a.test/",
       {"HTTP/1.1 200 OK\r\n\r\n"},
       {.Url = "ftp://a.test/", .Failure = http::TFailure::NotHttp},
       {}},
  };
}

// Holds no state of its own: each row gets a new exchange, retriever and record inside the test
// body.
class PageInfoTable : public ::testing::TestWithParam<TCase> {};

TEST_P(PageInfoTable, FillsRecordAndSendsRequests) {
  const TCase& c = GetParam();
  TScriptedExchange exchange(c.Answers);
  // Default options, and the scripted exchange in place of the network. The exchange is declared
  // first and so outlives the retriever that was given its function.
  TPageRetriever retriever({}, exchange.Exchange());
  TPageInfo info;
  // A stale value put in before the call. Rows that expect no title pass only if GetPageInfo
  // clears the record, even where it fails before any request, as for the ftp address.
  info.Title = "left over";
  retriever.GetPageInfo(c.Line, info);
  // These checks do not stop at the first difference, so one run shows each field that is wrong in
  // a row.
  EXPECT_EQ(info.Url, c.Expected.Url);
  EXPECT_EQ(info.Host, c.Expected.Host);
  EXPECT_EQ(info.Page, c.Expected.Page);
  EXPECT_EQ(info.Status, c.Expected.Status);
  EXPECT_EQ(info.StatusCode, c.Expected.StatusCode);
  EXPECT_EQ(info.ContentType, c.Expected.ContentType);
  EXPECT_EQ(info.Charset, c.Expected.Charset);
  EXPECT_EQ(info.Title, c.Expected.Title);
  EXPECT_EQ(info.Description, c.Expected.Description);
  EXPECT_EQ(info.Failure, c.Expected.Failure);
  std::vector<std::string> requests;
  std::vector<bool> tls;
  // The exchange keeps one record for each attempt, not for each address. In
  // FailureKeepsWhatWasSet that makes three: a.test once and gone.test twice.
  for (const auto& record : exchange.Records) {
    requests.push_back(record.Text);
    tls.push_back(record.Tls);
  }
  // Comparing the whole lists catches a missing, additional or reordered request as well as a
  // wrong byte in one of them.
  EXPECT_EQ(requests, c.Requests);
  // An empty Tls is widened to one false for each request that was sent: two requests are compared
  // with {false, false}. With no request at all, both sides are empty and equal.
  EXPECT_EQ(tls, c.Tls.empty() ? std::vector<bool>(requests.size(), false) : c.Tls);
}

// The row's Name becomes the test's name, so googletest needs it to be unique and made of letters,
// digits or underscores. The lambda's info is googletest's parameter record, not a page record.
INSTANTIATE_TEST_SUITE_P(Answers, PageInfoTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// The retriever names the address with its port to the exchange, with the
// options it was made with (time-outs, CA file).
TEST(PageRetriever, HandsAddressAndOptionsToExchange) {
  // Declared before the retriever, because its exchange writes to seen and seenUrl by reference.
  // The options are copied out there, so they can be compared after the call has returned.
  http::TTransportOptions seen;
  std::string seenUrl;
  http::TTransportOptions options;
  // Only compared as text: the lambda that takes the place of the exchange opens no file.
  options.CaFile = "/tmp/ca.pem";
  options.ReceiveTimeoutMs = 1234;
  TPageRetriever retriever(options, [&](const http::TRequest& request, const http::TReceiveEvent&,
                                        const http::TTransportOptions& given) {
    seenUrl = request.Url;
    seen = given;
    // Ends without a failure and without passing any bytes to the receiver. That is enough here,
    // since the test looks at what the exchange was given and not at the record.
    return http::TExchangeEnd{http::TFailure::None, "", true};
  });
  TPageInfo info;
  retriever.GetPageInfo("https://h.test:99/", info);
  // The port is neither the one for http nor the one for https, so a default put in its place
  // would show.
  EXPECT_EQ(seenUrl, "https://h.test:99/");
  EXPECT_EQ(seen.CaFile, "/tmp/ca.pem");
  EXPECT_EQ(seen.ReceiveTimeoutMs, 1234);
}

// One retriever serves one address after another; nothing carries over.
TEST(PageRetriever, NothingCarriesOverBetweenAddresses) {
  // The second answer has no title, no content type and no body, so anything of that kind in the
  // second record could only come from the first page.
  TScriptedExchange exchange({Ok + "Content-Type: text/html\r\n\r\n<title>First</title><body>",
                              "HTTP/1.1 404 Not Found\r\n\r\n"});
  TPageRetriever retriever({}, exchange.Exchange());
  // Two separate records, so that a value carried over would have to pass through the retriever
  // itself.
  TPageInfo first, second;
  retriever.GetPageInfo("http://a.test/", first);
  retriever.GetPageInfo("http://b.test/", second);
  EXPECT_EQ(first.Title, "First");
  EXPECT_EQ(second.Title, "");
  // Shows that the second answer was read; the empty title is then not merely the result of a
  // failed exchange.
  EXPECT_EQ(second.StatusCode, 404);
}

}  // namespace

namespace {

}  // namespace

// Which failed exchanges are tried once more: the passing ones (refused,
// reset before any answer, a connect phase that timed out), each once; a
// time-out after the request went out, or any other failure, is final.
TEST(PageRetriever, TriesPassingFailuresOnceMore) {
  // Local to this test, where it hides the table's TCase of the same name.
  struct TCase {
    const char* Name;
    // How each exchange ends, in order. Where two rows have the same failure, the last value tells
    // them apart: a time-out with false fell in the connect phase, one with true came after the
    // request had gone out.
    std::vector<http::TExchangeEnd> Ends;  // one an exchange; past the list: a good answer
    // Counts all attempts, the first included, so 2 means one repetition.
    int Exchanges;
    // The failure left in the record after the last attempt; None when the repetition succeeded.
    http::TFailure Failure;
  };
  using enum http::TFailure;
  // The two time-out rows differ only in their last value, yet one is tried again and the other is
  // final: the kind of failure alone does not decide. A connection broken after sending is still
  // repeated, as no byte of an answer had come. "Refused twice" sets the limit: a good answer
  // would wait at the third attempt, but the count must stay at 2 and the failure at Connect.
  const std::vector<TCase> cases = {
      {"refused, then good", {{Connect, "", false}}, 2, None},
      {"reset before any answer, then good", {{Broken, "", true}}, 2, None},
      {"connect phase timed out, then good", {{TimedOut, "", false}}, 2, None},
      {"refused twice", {{Connect, "", false}, {Connect, "", false}}, 2, Connect},
      {"receive time-out", {{TimedOut, "", true}}, 1, TimedOut},
      {"look-up failed", {{Lookup, "", false}}, 1, Lookup},
      {"certificate refused", {{CertificateUntrusted, "", false}}, 1, CertificateUntrusted},
  };
  for (const TCase& c : cases) {
    // All rows share one test, so this puts the row's name into the message of a check that fails.
    SCOPED_TRACE(c.Name);
    // Starts anew for each row; the lambda below holds it by reference, and it is read after the
    // call.
    int exchanges = 0;
    // A new retriever for each row, so attempts made for one row cannot count towards the next.
    TPageRetriever retriever({}, [&](const http::TRequest&, const http::TReceiveEvent& receiver,
                                     const http::TTransportOptions&) {
      // The old value is the index of this exchange and the new one the number made so far: the
      // first call uses Ends[0] and leaves exchanges at 1.
      const std::size_t at = static_cast<std::size_t>(exchanges++);
      // A scripted end returns before the receiver is called, so to the retriever no byte of an
      // answer has arrived.
      if (at < c.Ends.size()) return c.Ends[at];
      const std::string answer = "HTTP/1.1 200 OK\r\n\r\n<title>good</title><body>";
      // The whole answer goes over in one piece, before the exchange reports its end.
      receiver(answer.data(), static_cast<int>(answer.size()));
      return http::TExchangeEnd{None, "", true};
    });
    TPageInfo info;
    retriever.GetPageInfo("http://a.test/", info);
    // Checked apart from the failure, because a final failure tried again could end with the same
    // value: a second failed look-up would still give Lookup.
    EXPECT_EQ(exchanges, c.Exchanges);
    EXPECT_EQ(info.Failure, c.Failure);
    // On success the title proves that the answer of the repeated exchange was parsed, not just
    // that the failure was cleared; after a final failure the title must be empty.
    EXPECT_EQ(info.Title, c.Failure == None ? "good" : "");
  }
}
