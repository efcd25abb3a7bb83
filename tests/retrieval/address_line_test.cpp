// The kinds of address lines, and the scheme as a browser reads it.
#include "retrieval/address_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retrieval/page_info.h"
#include "tests/retrieval/scripted_exchange.h"

namespace tagloom {
namespace {

// One raw line with the kind and address its classification must give. The line goes in untouched,
// control characters and outer spaces included, so each case covers both the trimming and the
// choice of kind.
struct TLineCase {
  std::string Line;
  TAddressKind Kind;
  // Only the ends are trimmed. Inner spaces, tabs and line breaks stay, and so does the case:
  // "java\tscr\nipt:alert(1)" comes back unchanged although its kind is read as if the tab and
  // newline were not there.
  std::string Address;  // trimmed
};

class ClassifyAddressLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(ClassifyAddressLineTest, GivesKindAndTrimmedAddress) {
  const TAddressLine line = ClassifyAddressLine(GetParam().Line);
  EXPECT_EQ(line.Kind, GetParam().Kind);
  EXPECT_EQ(line.Address, GetParam().Address);
}

using enum TAddressKind;

// What follows the colon decides between a port and a scheme. In "localhost:8080/x" 8080 is a
// port, but 99999 is above 65535, so there "localhost" counts as a scheme. "1:2" has no scheme
// because a scheme must begin with a letter. "data:8080" could pass for a host and port, yet the
// script schemes win, while "data.example.org/x" stays a plain host.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyAddressLineTest,
    ::testing::Values(
        TLineCase{"", Blank, ""}, TLineCase{" \t \r", Blank, ""}, TLineCase{"\x01\x1F ", Blank, ""},
        TLineCase{"http://example.com/", Http, "http://example.com/"},
        TLineCase{"  https://example.com/a b  \t", Http, "https://example.com/a b"},
        TLineCase{"HTTPS://Example.com/", Http, "HTTPS://Example.com/"},
        TLineCase{"http:example.com", Http, "http:example.com"},
        // Without a scheme: a host name, an address, a bracketed IPv6 address.
        TLineCase{"example.org/path", NoScheme, "example.org/path"},
        TLineCase{" example.org ", NoScheme, "example.org"},
        TLineCase{"localhost:8080/x", NoScheme, "localhost:8080/x"},
        TLineCase{"127.0.0.1/x", NoScheme, "127.0.0.1/x"},
        TLineCase{"[::1]:8080/x?y#z", NoScheme, "[::1]:8080/x?y#z"},
        TLineCase{"例え.jp/ページ", NoScheme, "例え.jp/ページ"},
        TLineCase{"www.example.com?q=1", NoScheme, "www.example.com?q=1"},
        TLineCase{"data.example.org/x", NoScheme, "data.example.org/x"},
        // Script first, in any case, as a browser reads the scheme.
        TLineCase{"javascript:alert(1)", ScriptScheme, "javascript:alert(1)"},
        TLineCase{"  JavaScript:alert(1)", ScriptScheme, "JavaScript:alert(1)"},
        TLineCase{"\x01\x02javascript:x", ScriptScheme, "javascript:x"},
        TLineCase{"java\tscr\nipt:alert(1)", ScriptScheme, "java\tscr\nipt:alert(1)"},
        TLineCase{"VBScript:msgbox", ScriptScheme, "VBScript:msgbox"},
        TLineCase{"data:text/html,<script>alert(1)</script>", ScriptScheme,
                  "data:text/html,<script>alert(1)</script>"},
        TLineCase{"data:8080", ScriptScheme, "data:8080"},
        TLineCase{"javascript://%0Aalert(1)", ScriptScheme, "javascript://%0Aalert(1)"},
        // Other schemes keep their scheme and are not fetched.
        TLineCase{"mailto:someone@example.com", OtherScheme, "mailto:someone@example.com"},
        TLineCase{"ftp://example.com/", OtherScheme, "ftp://example.com/"},
        TLineCase{"localhost://x", OtherScheme, "localhost://x"},
        TLineCase{"example.org:abc", OtherScheme, "example.org:abc"},
        TLineCase{"localhost:99999/x", OtherScheme, "localhost:99999/x"},
        // Neither a scheme nor a host.
        TLineCase{"/relative/path", NotAnAddress, "/relative/path"},
        TLineCase{"two words", NotAnAddress, "two words"},
        TLineCase{"a..b/x", NotAnAddress, "a..b/x"},
        TLineCase{"[zz]/x", NotAnAddress, "[zz]/x"},
        TLineCase{"1:2", NoScheme, "1:2"}));

TEST(AddressWithScheme, OnlyALineWithoutSchemeGetsOne) {
  EXPECT_EQ(AddressWithScheme(ClassifyAddressLine(" example.org/a "), "https"), "https://example.org/a");
  EXPECT_EQ(AddressWithScheme(ClassifyAddressLine("http://example.org/"), "https"), "http://example.org/");
}

// This one takes the raw line and must skip leading blanks itself. The whole name has to match and
// a colon must follow, so "javascripts:x" and a bare "javascript" are both false, as is a script
// name further along the line.
TEST(HasScriptScheme, ReadsTheSchemeAsABrowserDoes) {
  EXPECT_TRUE(HasScriptScheme("\n javascript:x"));
  EXPECT_TRUE(HasScriptScheme("DATA:,x"));
  EXPECT_FALSE(HasScriptScheme("javascripts:x"));
  EXPECT_FALSE(HasScriptScheme("http://x/javascript:"));
  EXPECT_FALSE(HasScriptScheme("x javascript:"));
  EXPECT_FALSE(HasScriptScheme("javascript"));
  EXPECT_FALSE(HasScriptScheme(""));
}

// What the retrieval makes of each kind of line: which are asked for, and
// what the record's address is.
TEST(GetPageInfo, TakesEachKindOfLine) {
  struct TCase {
    std::string Line;
    std::string Url;
    // None does not mean that a page was found: a blank line has no failure although nothing is
    // requested, and a 404 answer has none either.
    http::TFailure Failure;
    std::vector<std::string> Urls;  // the requests made
  } cases[] = {
      {"", "", http::TFailure::None, {}},
      {" \t ", "", http::TFailure::None, {}},
      {"  http://a.test/x  ", "http://a.test/x", http::TFailure::None, {"http://a.test/x"}},
      // A line without a scheme is asked for over https first.
      {"a.test/x?y", "https://a.test/x?y", http::TFailure::None, {"https://a.test/x?y"}},
      {" localhost:8080/x", "https://localhost:8080/x", http::TFailure::None, {"https://localhost:8080/x"}},
      {"javascript:alert(1)", "", http::TFailure::NotHttp, {}},
      {" \x01" "DATA:text/html,x", "", http::TFailure::NotHttp, {}},
      {"mailto:a@b.test", "mailto:a@b.test", http::TFailure::NotHttp, {}},
      {"two words", "two words", http::TFailure::NotHttp, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    // Each case gets its own exchange and retriever, so Records holds that case's requests alone.
    // One answer is enough: a 404 over https is still an answer, and the retrieval does not go on
    // to http after it.
    retrievaltest::TScriptedExchange exchange({"HTTP/1.1 404 Not Found\r\n\r\n"});
    TPageRetriever retriever({}, exchange.Exchange());
    TPageInfo info;
    // A caller may reuse a record, so a value from an earlier page must be cleared even when the
    // line leads to no request.
    info.Title = "left over";
    retriever.GetPageInfo(c.Line, info);
    // Input keeps the line exactly as given, spaces included, while Url holds the trimmed address.
    // For a script scheme Url stays empty, but a mailto line keeps its address there.
    EXPECT_EQ(info.Input, c.Line);
    EXPECT_EQ(info.Url, c.Url);
    EXPECT_EQ(info.Failure, c.Failure);
    EXPECT_EQ(info.Title, "");
    std::vector<std::string> urls;
    for (const auto& record : exchange.Records) urls.push_back(record.Request.Url);
    // Comparing the whole list checks the number and order of requests too, and an empty list
    // shows that nothing was sent.
    EXPECT_EQ(urls, c.Urls);
  }
  // Refused over https, the same line is asked for over http; refused
  // there too, that is tried once more, as any refused connection is.
  retrievaltest::TScriptedExchange refused({});
  TPageRetriever retriever({}, refused.Exchange());
  TPageInfo info;
  retriever.GetPageInfo(" localhost:8080/x", info);
  // The record ends with the address tried last, so the http form replaces the https one.
  EXPECT_EQ(info.Url, "http://localhost:8080/x");
  EXPECT_EQ(info.Failure, http::TFailure::Connect);
  // The checks below index Records up to 2, so a shorter list has to end the test here.
  ASSERT_EQ(refused.Records.size(), 3u);
  EXPECT_EQ(refused.Records[0].Request.Url, "https://localhost:8080/x");
  EXPECT_EQ(refused.Records[1].Request.Url, "http://localhost:8080/x");
  EXPECT_EQ(refused.Records[2].Request.Url, "http://localhost:8080/x");
  // The first line break ends the request line, so two characters on is where the first header
  // starts: Host must come first, with its port. If Host were missing, find would give npos, which
  // cannot equal the right side.
  EXPECT_EQ(refused.Records[1].Text.find("Host: localhost:8080\r\n"), refused.Records[1].Text.find("\r\n") + 2);
}

}  // namespace
}  // namespace tagloom
