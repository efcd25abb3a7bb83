// Address splitting, dotted addresses, host:port and resolution without a
// name server (every host here is a literal or a name from /etc/hosts).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

#include "http/http.h"
#include "http/transport.h"
#include "tests/http/exchange_helpers.h"

namespace {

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
    std::string host = "old-host", path = "old-path";
    EXPECT_EQ(http::SplitUrl(c.Url, host, path), c.Ok) << c.Url;
    EXPECT_EQ(host, c.Host) << c.Url;
    EXPECT_EQ(path, c.Path) << c.Url;
  }
}

TEST(IsOctet, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"0", true},   {"255", true},  {"007", true}, {"256", false},
      {"", false},   {"-1", false},  {"+1", false}, {" 1", false},
      {"1 ", false}, {"12a", false}, {"0x1", false}, {"99999999999999999999", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(http::IsOctet(text), expected) << text;
}

TEST(IsDottedAddress, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"192.168.0.1", true},  {"0.0.0.0", true},     {"255.255.255.255", true},
      {"1.2.3", false},       {"1.2.3.4.5", false},  {"1..2.3", false},
      {"1.2.3.4.", false},    {".1.2.3", false},     {"1.2.3.256", false},
      {"a.b.c.d", false},     {"1.2.3.-4", false},   {"", false},
      {"localhost", false},   {"1.2.3.4:80", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(http::IsDottedAddress(text), expected) << text;
}

struct THostPortCase {
  const char* Host;
  std::uint16_t DefaultPort;
  bool Ok;
  const char* Name;
  std::uint16_t Port;
};

TEST(SplitHostPort, Table) {
  const THostPortCase cases[] = {
      {"example.com", 80, true, "example.com", 80},
      {"example.com", 443, true, "example.com", 443},
      {"example.com:81", 80, true, "example.com", 81},
      {"example.com:81", 443, true, "example.com", 81},
      {"127.0.0.1:65535", 80, true, "127.0.0.1", 65535},
      {"example.com:", 80, true, "example.com", 80},
      {"[::1]", 443, true, "::1", 443},
      {"[::1]:8080", 80, true, "::1", 8080},
      {"::1", 80, true, "::1", 80},
      {"", 80, true, "", 80},
      {"example.com:0", 80, false, "", 0},
      {"example.com:65536", 80, false, "", 0},
      {"example.com:8x", 80, false, "", 0},
      {"example.com:-1", 80, false, "", 0},
      {"[::1", 80, false, "", 0},
      {"[::1]x", 80, false, "", 0},
  };
  for (const auto& c : cases) {
    std::string name;
    std::uint16_t port = 0;
    ASSERT_EQ(http::detail::SplitHostPort(c.Host, c.DefaultPort, name, port), c.Ok) << c.Host;
    if (!c.Ok) continue;
    EXPECT_EQ(name, c.Name) << c.Host;
    EXPECT_EQ(port, c.Port) << c.Host;
  }
}

TEST(ResolveHost, DottedAddressIsUsedAsWritten) {
  auto addresses = http::ResolveHost("10.20.30.40", 8080, "shown");
  ASSERT_EQ(addresses.size(), 1u);
  ASSERT_EQ(addresses[0].Family, AF_INET);
  sockaddr_in address;
  ASSERT_EQ(addresses[0].Raw.size(), sizeof address);
  std::memcpy(&address, addresses[0].Raw.data(), sizeof address);
  EXPECT_EQ(ntohs(address.sin_port), 8080);
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0x0A141E28u);
}

TEST(ResolveHost, NamesAndIpv6LiteralsCarryThePort) {
  for (const char* host : {"localhost", "::1"}) {
    auto addresses = http::ResolveHost(host, 4321, host);
    ASSERT_FALSE(addresses.empty()) << host;
    for (const auto& a : addresses) {
      std::uint16_t port = 0;
      if (a.Family == AF_INET) {
        sockaddr_in address;
        std::memcpy(&address, a.Raw.data(), sizeof address);
        port = ntohs(address.sin_port);
      } else {
        ASSERT_EQ(a.Family, AF_INET6) << host;
        sockaddr_in6 address;
        std::memcpy(&address, a.Raw.data(), sizeof address);
        port = ntohs(address.sin6_port);
      }
      EXPECT_EQ(port, 4321) << host;
    }
  }
}

// Hosts that cannot be resolved, none of them needing a name server: the
// message names the host as written, port included.
TEST(ResolveHost, InvalidHostsGiveTheAddressMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "[] IS INVALID ADDRSS."},
      {"[::zz]:80", "[[::zz]:80] IS INVALID ADDRSS."},
      {"127.0.0.1:99999", "[127.0.0.1:99999] IS INVALID ADDRSS."},
      {"localhost:8x", "[localhost:8x] IS INVALID ADDRSS."},
      {"[::1", "[[::1] IS INVALID ADDRSS."},
  };
  for (const auto& [host, message] : cases) {
    httptest::TRecorder recorder;
    // A lambda captures the host by name, not the structured binding itself.
    EXPECT_EQ(httptest::ErrorOf([&, host = host] {
                http::SendAndReceive(host, httptest::Request(), recorder.Receiver());
              }),
              message);
    EXPECT_TRUE(recorder.Blocks.empty());
  }
}

}  // namespace
