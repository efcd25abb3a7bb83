// Address splitting, dotted addresses, and addresses the exchange refuses.

#include <gtest/gtest.h>

#include "http/http.h"
#include "tests/http/exchange_helpers.h"

namespace {

// Tables of inputs and expected results drive the URL splitter and the two address checks, one
// loop per table. The last test hands malformed addresses to the exchange itself and checks that
// it reports a bad address with nothing sent and nothing received.
struct TSplitCase {
  const char* Url;
  bool Ok;
  const char* Host;  // expected; for !Ok the untouched previous value
  const char* Path;
};

const TSplitCase SplitCases[] = {
    {"http://example.com", true, "example.com", "/"},
    {"http://example.com/dir/page.html?x=1", true, "example.com", "/dir/page.html?x=1"},
    {"http://example.com/a#frag", true, "example.com", "/a#frag"},
    {"https://example.com/", true, "example.com", "/"},
    {"http://", true, "", "/"},
    {"http://example.com:81/x", true, "example.com:81", "/x"},
    {"http://[::1]:8080/p", true, "[::1]:8080", "/p"},
    {"http://a/b//c", true, "a", "/b//c"},
    {"http://user@host/", true, "user@host", "/"},
    // No "//": only the first character goes.
    {"httpexample.com/x", true, "ttpexample.com", "/x"},
    {"HTTP://EXAMPLE.COM/", false, "old-host", "old-path"},
    {"ftp://example.com/", false, "old-host", "old-path"},
    {" http://example.com/", false, "old-host", "old-path"},
    {"htt", false, "old-host", "old-path"},
    {"", false, "old-host", "old-path"},
};

TEST(SplitUrl, Table) {
  for (const auto& c : SplitCases) {
    // Set afresh for each row, so a refused URL must leave exactly these two values behind.
    std::string host = "old-host", path = "old-path";
    EXPECT_EQ(http::SplitUrl(c.Url, host, path), c.Ok) << c.Url;
    EXPECT_EQ(host, c.Host) << c.Url;
    EXPECT_EQ(path, c.Path) << c.Url;
  }
}

TEST(IsOctet, Table) {
  // Digits only, with a value up to 255. Leading zeros pass, and the last entry is too big for a
  // 64-bit integer, so overflow must give false too.
  const std::pair<const char*, bool> cases[] = {
      {"0", true},   {"255", true},  {"007", true}, {"256", false},
      {"", false},   {"-1", false},  {"+1", false}, {" 1", false},
      {"1 ", false}, {"12a", false}, {"0x1", false}, {"99999999999999999999", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(http::IsOctet(text), expected) << text;
}

TEST(IsDottedAddress, Table) {
  // Exactly four octets with single dots between them; a port, an empty part or a trailing dot
  // spoils the address.
  const std::pair<const char*, bool> cases[] = {
      {"192.168.0.1", true},  {"0.0.0.0", true},     {"255.255.255.255", true},
      {"1.2.3", false},       {"1.2.3.4.5", false},  {"1..2.3", false},
      {"1.2.3.4.", false},    {".1.2.3", false},     {"1.2.3.256", false},
      {"a.b.c.d", false},     {"1.2.3.-4", false},   {"", false},
      {"localhost", false},   {"1.2.3.4:80", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(http::IsDottedAddress(text), expected) << text;
}

// Addresses libcurl refuses, none of them needing a name server: the exchange
// fails before anything is sent.
TEST(SendAndReceive, BadAddressesSendNothing) {
  // In turn: no host, a port above 65535, a port with a letter, an unclosed bracket, and a
  // bracketed address with non-hex digits.
  for (const char* url : {"http:///", "http://127.0.0.1:99999/", "http://localhost:8x/", "http://[::1/",
                          "http://[::zz]:80/"}) {
    httptest::TRecorder recorder;
    const http::TExchangeEnd end = http::SendAndReceive({url, {}, {}}, recorder.Receiver());
    // This form of the call reports the failure in its result, so nothing has to be caught here.
    EXPECT_EQ(end.Failure, http::TFailure::BadAddress) << url << ": " << end.Message;
    EXPECT_FALSE(end.Sent) << url;
    EXPECT_TRUE(recorder.Blocks.empty()) << url;
  }
}

}  // namespace
