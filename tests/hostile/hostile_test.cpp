// Servers that misbehave, on loopback: for each, the retrieval ends within its
// time-outs, the record keeps what arrived, memory stays bounded and no
// certificate failure is ignored. Then all of them at once in one build run,
// whose lines must still come out, one per address, in input order.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "buildrun/build_run.h"
#include "retrieval/page_info.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

namespace {

using testsupport::TScriptedServer;
using testsupport::TScript;

constexpr int ConnectMs = 2000;
constexpr int ReceiveMs = 1500;
constexpr int ExchangeDeadlineMs = 4000;
// Room for a loaded, sanitized machine; a hang runs far past it.
constexpr int SlackMs = 10000;

http::TTransportOptions ShortTimeouts() {
  http::TTransportOptions o;
  o.ConnectTimeoutMs = ConnectMs;
  o.ReceiveTimeoutMs = ReceiveMs;
  o.DeadlineMs = ExchangeDeadlineMs;
  o.CaFile = testsupport::TTestCerts::Shared().CaFile();
  return o;
}

// Peak resident size of this process so far, in KiB (VmHWM).
long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

const std::string Head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

struct THostileCase {
  const char* Name;
  std::vector<TScript> Scripts;
  // Expected record after the retrieval.
  std::string Status;
  int StatusCode;
  std::string Title;
  // Bound on the growth of the peak resident size during the retrieval.
  long MaxPeakGrowthKiB = 64 * 1024;
};

std::vector<THostileCase> HostileCases() {
  std::vector<THostileCase> cases;
  cases.push_back({"one byte a second",
                   {TScript().Send(Head + "<html><head><title>").Trickle("x", 1000)},
                   "HTTP/1.1 200 OK", 200, ""});
  cases.push_back({"endless stream without a body tag",
                   {TScript().Send(Head + "<title>Endless</title>").Trickle(std::string(64 * 1024, 'z'), 0)},
                   "HTTP/1.1 200 OK", 200, "Endless", 32 * 1024});
  cases.push_back({"header line of 10 MiB",
                   {TScript().Send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(10 << 20, 'a') +
                                   "\r\n\r\n<title>never read</title><body>")},
                   "HTTP/1.1 200 OK", 200, "", 48 * 1024});
  cases.push_back({"reset in the middle of the answer",
                   {TScript().Send(Head + "<title>Kept</title><meta name=\"description\" con").Reset()},
                   "HTTP/1.1 200 OK", 200, "Kept"});
  cases.push_back({"random bytes", {TScript().Send(RandomBytes(4096, 7)).Close()}, "", -1, ""});
  cases.push_back({"accepts and never answers", {TScript().DontReadRequest().Hold()}, "", -1, ""});
  return cases;
}

class HostileServer : public ::testing::TestWithParam<int> {};

TEST_P(HostileServer, EndsWithinItsTimeOutsAndKeepsWhatArrived) {
  THostileCase c = HostileCases().at(static_cast<std::size_t>(GetParam()));
  SCOPED_TRACE(c.Name);
  TScriptedServer server(c.Scripts);
  tagloom::TPageRetriever retriever(ShortTimeouts());
  tagloom::TPageInfo info;

  const long peakBefore = PeakRssKiB();
  const auto start = std::chrono::steady_clock::now();
  retriever.GetPageInfo(server.Url("/"), info);
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();

  EXPECT_LT(elapsedMs, ExchangeDeadlineMs + SlackMs);
  EXPECT_EQ(info.Url, server.Url("/"));
  EXPECT_EQ(info.Status, c.Status);
  EXPECT_EQ(info.StatusCode, c.StatusCode);
  EXPECT_EQ(info.Title, c.Title);
#if !defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer freed memory sits in quarantine, so the peak says
  // nothing about what the retrieval holds.
  EXPECT_LT(PeakRssKiB() - peakBefore, c.MaxPeakGrowthKiB);
#else
  (void)peakBefore;
#endif
}

std::string CaseName(const ::testing::TestParamInfo<int>& param) {
  std::string name = HostileCases().at(static_cast<std::size_t>(param.param)).Name;
  for (auto& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(All, HostileServer,
                         ::testing::Range(0, static_cast<int>(HostileCases().size())), CaseName);

TEST(HostileServer, RedirectionToItselfStopsAfterThreeRequests) {
  std::string self;
  TScriptedServer server([&self](const std::string&) {
    return TScript().Send("HTTP/1.1 301 Moved\r\nLocation: " + self + "\r\nContent-Length: 0\r\n\r\n");
  });
  self = server.Url("/loop");
  tagloom::TPageRetriever retriever(ShortTimeouts());
  tagloom::TPageInfo info;
  retriever.GetPageInfo(self, info);
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(info.StatusCode, 301);
  EXPECT_EQ(info.Url, self);
}

// A certificate that fails verification fails the exchange: nothing of the
// answer reaches the record. The trusted certificate shows the answer would
// have been read.
TEST(HostileServer, NoCertificateFailureIsIgnored) {
  const auto& certs = testsupport::TTestCerts::Shared();
  const std::string answer = Head + "<title>Secret</title><body>";
  struct TCertCase {
    const char* Name;
    const testsupport::TCertPair* Certs;
    bool Accepted;
  } rows[] = {
      {"trusted", &certs.Trusted(), true},
      {"expired", &certs.Expired(), false},
      {"self-signed", &certs.SelfSigned(), false},
      {"wrong host", &certs.WrongHost(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TScriptedServer server({TScript().Send(answer)},
                          {.CertFile = row.Certs->CertFile, .KeyFile = row.Certs->KeyFile});
    const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/";
    tagloom::TPageRetriever retriever(ShortTimeouts());
    tagloom::TPageInfo info;
    retriever.GetPageInfo(url, info);
    if (row.Accepted) {
      EXPECT_EQ(info.StatusCode, 200);
      EXPECT_EQ(info.Title, "Secret");
    } else {
      EXPECT_EQ(info.Status, "");
      EXPECT_EQ(info.StatusCode, 0);
      EXPECT_EQ(info.Title, "");
    }
  }
}

// Every misbehaving server in one run, between good ones: one line per address,
// in input order, each with what its server gave.
TEST(HostileServer, BuildRunOverMisbehavingServersKeepsEveryLineInOrder) {
  const std::string good = Head + "<title>Good</title><body>";
  TScriptedServer goodServer([&good](const std::string&) { return TScript().Send(good); });
  std::vector<std::unique_ptr<TScriptedServer>> bad;
  std::vector<std::string> lines, expectedTitles;
  for (auto& c : HostileCases()) {
    // Each hostile server serves one connection; a spare few cover retries.
    bad.push_back(std::make_unique<TScriptedServer>(c.Scripts));
    lines.push_back(bad.back()->Url("/"));
    expectedTitles.push_back(c.Title.empty() ? lines.back() : c.Title);
    lines.push_back(goodServer.Url("/good"));
    expectedTitles.push_back("Good");
  }
  tagloom::TBuildOptions options;
  options.Template = "#TITLE#";
  options.Output.NotDate = true;
  options.Transport = ShortTimeouts();
  tagloom::TBuildRun run(options);
  std::vector<std::size_t> order;
  std::vector<std::string> out;
  const std::size_t handed = run.Run(lines, [&](std::size_t index, const std::string& line) {
    order.push_back(index);
    out.push_back(line);
  });
  ASSERT_EQ(handed, lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(out, expectedTitles);
}

}  // namespace
