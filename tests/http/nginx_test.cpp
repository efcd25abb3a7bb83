// Plain exchanges with a real nginx: the headers its locations are set up to
// send arrive as configured, and a keep-alive answer ends when the receiver
// says it has enough.

#include <gtest/gtest.h>

#include "http/http.h"
#include "tests/http/exchange_helpers.h"
#include "tests/support/nginx_fixture.h"

namespace {

using testsupport::NginxFixture;
using testsupport::TNginxLocation;

// The answer to one GET, read until the whole body (by Content-Length) is in:
// nginx keeps the connection open afterwards.
std::string Fetch(const NginxFixture& nginx, const std::string& path) {
  std::string answer;
  const std::string request = "GET " + path + " HTTP/1.1\r\nHOST: 127.0.0.1:" +
                              std::to_string(nginx.HttpPort()) + "\r\n\r\n";
  auto complete = [&answer] {
    std::size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::size_t at = answer.find("Content-Length: ");
    if (at == std::string::npos || at > end) return true;
    return answer.size() >= end + 4 + std::stoul(answer.substr(at + 16));
  };
  http::TTransportOptions options;
  options.ReceiveTimeoutMs = 5000;
  http::SendAndReceive(
      "127.0.0.1:" + std::to_string(nginx.HttpPort()), request,
      [&](const char* data, int count) {
        answer.append(data, count);
        return !complete();
      },
      options);
  return answer;
}

TEST(Nginx, LocationsSendTheirHeaders) {
  NginxFixture nginx({
      {.Match = "= /euc.html", .ContentType = "text/html; charset=EUC-JP"},
      {.Match = "= /bare.html", .NoContentType = true},
      {.Match = "/extra/", .Headers = {{"X-Test", "on"}}},
      {.Match = "= /moved", .ReturnCode = 301, .ReturnTarget = "/euc.html"},
      {.Match = "= /away", .ReturnCode = 302, .ReturnTarget = "http://localhost:1/x"},
  });
  for (const char* file : {"euc.html", "bare.html", "extra/page.html", "plain.html"}) {
    nginx.WriteFile(file, std::string("<title>") + file + "</title>");
  }
  struct TCase {
    const char* Path;
    const char* Status;
    std::string Present;  // a header line the answer holds
    const char* Absent;   // text the answer does not hold
  } cases[] = {
      {"/euc.html", "HTTP/1.1 200 OK", "\r\nContent-Type: text/html; charset=EUC-JP\r\n", "X-Test"},
      {"/bare.html", "HTTP/1.1 200 OK", "\r\nContent-Length: 24\r\n", "Content-Type"},
      {"/extra/page.html", "HTTP/1.1 200 OK", "\r\nX-Test: on\r\n", "charset"},
      {"/plain.html", "HTTP/1.1 200 OK", "\r\nContent-Type: text/html\r\n", "charset"},
      {"/moved", "HTTP/1.1 301 Moved Permanently",
       "\r\nLocation: http://127.0.0.1:" + std::to_string(nginx.HttpPort()) + "/euc.html\r\n",
       "X-Test"},
      {"/away", "HTTP/1.1 302 Moved Temporarily", "\r\nLocation: http://localhost:1/x\r\n", "X-Test"},
      {"/missing.html", "HTTP/1.1 404 Not Found", "\r\nContent-Type: text/html\r\n", "X-Test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    const std::string answer = Fetch(nginx, c.Path);
    EXPECT_EQ(answer.rfind(c.Status, 0), 0u) << answer;
    EXPECT_NE(answer.find(c.Present), std::string::npos) << answer;
    EXPECT_EQ(answer.find(c.Absent), std::string::npos) << answer;
  }
}

}  // namespace
