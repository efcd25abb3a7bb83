// A line without a scheme against real loopback servers: asked for over
// https first, over http when no TLS connection can be made, and the record's
// address is the one with the scheme that answered.

#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "http/http.h"
#include "retrieval/page_info.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

namespace {

using tagloom::TPageInfo;
using tagloom::TPageRetriever;
using testsupport::TScript;
using testsupport::TScriptedServer;
using testsupport::TServerOptions;
using testsupport::TTestCerts;

std::string Page(const std::string& title) {
  const std::string body = "<title>" + title + "</title><body>";
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Answers GET requests by path: /x redirects to /y, /y to /z, and the others
// are pages titled by their path. Anything that is no request (a TLS hello
// on a plain port) gets a plain-http answer, as a web server gives one.
TScript AnswerByPath(const std::string& request) {
  if (request.starts_with("GET /x ")) return TScript().Send("HTTP/1.1 302 Found\r\nLocation: /y\r\nContent-Length: 0\r\n\r\n");
  if (request.starts_with("GET /y ")) return TScript().Send("HTTP/1.1 301 Moved\r\nLocation: /z\r\nContent-Length: 0\r\n\r\n");
  if (request.starts_with("GET /")) {
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    return TScript().Send(Page("page " + path));
  }
  return TScript().Send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TPageInfo Fetch(const std::string& line) {
  http::TTransportOptions options;
  options.CaFile = TTestCerts::Shared().CaFile();
  options.DeadlineMs = 60000;
  options.ReceiveTimeoutMs = 30000;
  options.ConnectTimeoutMs = 20000;
  TPageRetriever retriever(options);
  TPageInfo info;
  retriever.GetPageInfo(line, info);
  return info;
}

// The GET requests a server read, without the TLS hellos it was sent.
int GetRequests(const TScriptedServer& server) {
  int count = 0;
  for (const std::string& request : server.Requests()) count += request.starts_with("GET ") ? 1 : 0;
  return count;
}

TEST(SchemeFallback, HttpsWhereTlsAnswers) {
  TScriptedServer server(AnswerByPath, TServerOptions{.CertFile = TTestCerts::Shared().Trusted().CertFile,
                                                      .KeyFile = TTestCerts::Shared().Trusted().KeyFile});
  const std::string address = "localhost:" + std::to_string(server.Port()) + "/page";
  const TPageInfo info = Fetch(address);
  EXPECT_EQ(info.Failure, http::TFailure::None) << http::FailureReason(info.Failure);
  EXPECT_EQ(info.Url, "https://" + address);
  EXPECT_EQ(info.Title, "page /page");
  EXPECT_EQ(server.Connections(), 1);
}

// No TLS from the server: a plain-http answer to the hello, or a close
// before any handshake. The second connection asks over http.
TEST(SchemeFallback, HttpWhereNoTlsConnectionCanBeMade) {
  struct TCase {
    const char* Name;
    TScript First;  // what the server does with the TLS hello
  } cases[] = {
      {"plain answer to the hello", AnswerByPath("\x16\x03\x01")},
      {"closed at the hello", TScript().DontReadRequest().Close()},
      {"reset at the hello", TScript().DontReadRequest().Reset()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedServer server({c.First, TScript().Send(Page("plain"))});
    const std::string address = "127.0.0.1:" + std::to_string(server.Port()) + "/p?q=1";
    const TPageInfo info = Fetch("  " + address + " ");
    EXPECT_EQ(info.Failure, http::TFailure::None) << http::FailureReason(info.Failure);
    EXPECT_EQ(info.Url, "http://" + address);
    EXPECT_EQ(info.Host, "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(info.Page, "/p?q=1");
    EXPECT_EQ(info.Title, "plain");
    EXPECT_EQ(server.Connections(), 2);
    ASSERT_EQ(GetRequests(server), 1);
    EXPECT_TRUE(server.Requests().back().starts_with("GET /p?q=1 HTTP/1.1\r\n")) << server.Requests().back();
  }
}

// The fall-back is no redirection: the http address may still be redirected
// twice.
TEST(SchemeFallback, TakesNoneOfTheRedirections) {
  TScriptedServer server(AnswerByPath);
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  const TPageInfo info = Fetch(host + "/x");
  EXPECT_EQ(info.Failure, http::TFailure::None) << http::FailureReason(info.Failure);
  EXPECT_EQ(info.Title, "page /z");
  EXPECT_EQ(info.Url, "http://" + host + "/x");  // relative locations keep the line's address
  EXPECT_EQ(info.Page, "/z");
  EXPECT_EQ(GetRequests(server), 3);
}

// A server that speaks TLS and shows a certificate the check refuses keeps
// that reason: nothing is sent over http in its place.
TEST(SchemeFallback, RefusedCertificateIsNoReasonToFallBack) {
  TScriptedServer server(AnswerByPath, TServerOptions{.CertFile = TTestCerts::Shared().SelfSigned().CertFile,
                                                      .KeyFile = TTestCerts::Shared().SelfSigned().KeyFile});
  const std::string address = "localhost:" + std::to_string(server.Port()) + "/page";
  const TPageInfo info = Fetch(address);
  EXPECT_EQ(info.Failure, http::TFailure::CertificateUntrusted) << http::FailureReason(info.Failure);
  EXPECT_EQ(info.Url, "https://" + address);
  EXPECT_EQ(GetRequests(server), 0);
}

// Refused over https and over http: the line fails with an absolute address,
// the last one tried. A line with its own scheme is never tried with another.
TEST(SchemeFallback, RefusedBothWaysAndOwnSchemes) {
  const testsupport::TRefusedPort closed;
  const std::string host = "127.0.0.1:" + std::to_string(closed.Port());
  const TPageInfo refused = Fetch(host + "/r");
  EXPECT_EQ(refused.Failure, http::TFailure::Connect) << http::FailureReason(refused.Failure);
  EXPECT_EQ(refused.Url, "http://" + host + "/r");

  TScriptedServer plain({AnswerByPath("\x16\x03\x01"), TScript().Send(Page("never"))});
  const TPageInfo https = Fetch("https://127.0.0.1:" + std::to_string(plain.Port()) + "/");
  EXPECT_EQ(https.Failure, http::TFailure::Tls) << http::FailureReason(https.Failure);
  EXPECT_EQ(plain.Connections(), 1);
}

// Nothing on port 443 and a plain server on port 80 of one loopback address:
// the line without a port is fetched over http. Binding port 80 takes root.
TEST(SchemeFallback, RefusedOn443) {
  if (geteuid() != 0) GTEST_SKIP() << "port 80 takes root";
  std::mt19937 random(std::random_device{}());
  std::unique_ptr<TScriptedServer> server;
  std::string address;
  for (int attempt = 0; attempt < 8 && !server; ++attempt) {
    address = "127.42." + std::to_string(random() % 250 + 1) + "." + std::to_string(random() % 250 + 1);
    try {
      server = std::make_unique<TScriptedServer>(AnswerByPath, TServerOptions{.BindAddress = address, .Port = 80});
    } catch (const std::exception&) {
      server.reset();  // taken: another address
    }
  }
  ASSERT_TRUE(server) << "no free loopback address for port 80";
  const TPageInfo info = Fetch(address + "/home");
  EXPECT_EQ(info.Failure, http::TFailure::None) << http::FailureReason(info.Failure);
  EXPECT_EQ(info.Url, "http://" + address + "/home");
  EXPECT_EQ(info.Title, "page /home");
  EXPECT_EQ(server->Connections(), 1);
}

}  // namespace
