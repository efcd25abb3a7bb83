// One exchange through libcurl against loopback servers: the blocks the
// receiver gets, the request as it goes out, the ends of an exchange (close,
// framing, receiver, failure, time-outs, cancel) and TLS. Each server that
// would hold the exchange forever is bounded (RunBounded), so a missing limit
// shows as a failure, never as a hung test.

#include <gtest/gtest.h>

#include <thread>

#include "http/http.h"
#include "tests/http/exchange_helpers.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

namespace {

using testsupport::TScriptedServer;
using testsupport::TCertPair;
using testsupport::TTestCerts;
using testsupport::TScript;

// Far above the limits the tests expect to fire (300 to 800 ms), and below the 30000 and 60000 ms
// given to limits that must stay out of the way. If the limit under test is ignored, this bound is
// therefore reached first and the test fails.
constexpr int BoundMs = 20000;

// Holds both ways an exchange can finish: the value it returns and the error it raises. When
// SendAndReceive throws, the assignment to End never happens, so End keeps its default and only
// Error tells what went on.
struct TOutcome {
  http::TExchangeEnd End;
  std::string Error = "no error";  // the text of an EGeneralError
};

// Runs one exchange on RunBounded's thread and waits for it. The lambdas may capture by reference
// because RunBounded does not return before the exchange has ended; if that takes longer than
// BoundMs, stopping the server breaks the connection under it.
TOutcome Exchange(TScriptedServer& server, const http::TRequest& request, httptest::TRecorder& recorder,
                  const http::TTransportOptions& options = {}) {
  return httptest::RunBounded<TOutcome>(
      [&] {
        TOutcome outcome;
        // ErrorOf turns an exception into text on the exchange's own thread, so nothing is
        // rethrown when the result is fetched and a test can compare the message.
        outcome.Error = httptest::ErrorOf([&] {
          outcome.End = http::SendAndReceive(request, recorder.Receiver(), options);
        });
        return outcome;
      },
      BoundMs, [&] { server.Stop(); });
}

// Blocks is compared element by element, so a case fixes where one block ends and the next begins,
// not just the bytes. A StopAfter of -1 lets the receiver take everything.
struct TBlockCase {
  const char* Name;
  TScript Script;
  int StopAfter;
  std::vector<std::string> Blocks;
  http::TFailure Failure;
};

std::vector<TBlockCase> BlockCases() {
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  // The head is 19 bytes, so 1006 letters follow and head plus body fill one block of exactly 1025
  // bytes.
  const std::string full(1025 - head.size(), 'a');
  // The pauses keep pieces from arriving together, where they could merge into one block. In
  // "blocks in order" the head goes out alone 100 ms ahead, yet the first expected block is the
  // head plus "012": the head is held back until body bytes come. The ten digits then arrive as
  // 012, 345, 678 and 9.
  return {
      {"close without data", TScript().Close(), -1, {}, http::TFailure::Broken},
      // Held open: only the receiver's false can end this exchange. Head and
      // body that came in one piece come in one block.
      {"receiver false on first call", TScript().Send(head + "<body>").Hold(), 1, {head + "<body>"},
       http::TFailure::None},
      {"full block then a short one", TScript().Send(head + full).Pause(150).Send("b").Close(), -1,
       {head + full, "b"}, http::TFailure::None},
      {"reset after some blocks",
       TScript().Send(head + "abc").Pause(150).Send("def").Pause(150).Reset(), -1,
       {head + "abc", "def"}, http::TFailure::Broken},
      {"blocks in order", TScript().Send(head).Pause(100).SendBlocks("0123456789", 3, 100).Close(), -1,
       {head + "012", "345", "678", "9"}, http::TFailure::None},
      {"answer without status line", TScript().Send("<title>old</title>").Close(), -1,
       {"<title>old</title>"}, http::TFailure::None},
  };
}

TEST(SendAndReceive, BlocksAsTheyArrive) {
  for (auto& c : BlockCases()) {
    SCOPED_TRACE(c.Name);
    TScriptedServer server({c.Script});
    httptest::TRecorder recorder;
    recorder.StopAfter = c.StopAfter;
    const TOutcome outcome = Exchange(server, httptest::Request(server.Host()), recorder);
    EXPECT_EQ(outcome.Error, "no error");
    EXPECT_EQ(outcome.End.Failure, c.Failure) << outcome.End.Message;
    // Holds even for the server that closes without data: the request went out, and only the
    // answer is missing.
    EXPECT_TRUE(outcome.End.Sent);
    EXPECT_EQ(recorder.Blocks, c.Blocks);
  }
}

// libcurl refuses a status line it cannot read after the request went out:
// the answer is bad, the address was not.
TEST(SendAndReceive, MalformedStatusLineIsABadAnswer) {
  // Three codes that are not three-digit numbers from 100 up: zero, one of twenty digits and one
  // of four.
  for (const char* statusLine : {"HTTP/1.1 000 Zero", "HTTP/1.1 12345678901234567890 Big", "HTTP/1.1 2000 Long"}) {
    SCOPED_TRACE(statusLine);
    // The rest of the answer is well formed and has an empty body, so the status line alone can
    // cause the failure.
    TScriptedServer server({TScript().Send(std::string(statusLine) + "\r\nContent-Length: 0\r\n\r\n").Close()});
    httptest::TRecorder recorder;
    const TOutcome outcome = Exchange(server, httptest::Request(server.Host()), recorder);
    EXPECT_EQ(outcome.Error, "no error");
    EXPECT_EQ(outcome.End.Failure, http::TFailure::BadAnswer) << outcome.End.Message;
    EXPECT_TRUE(outcome.End.Sent);
    // Exactly one request in the list also shows that the bad answer did not lead to a second try.
    EXPECT_EQ(server.Requests(), std::vector<std::string>{httptest::RequestText()});
  }
}

TEST(SendAndReceive, ChunkedBodyComesWithoutItsFramingInBlocksOfAtMost1025) {
  std::string body;
  // The letters repeat every 26 bytes and 700 is no multiple of 26, so neighbouring pieces begin
  // with different letters and a swapped or lost piece shows in the comparison.
  for (int i = 0; i < 5000; ++i) body += static_cast<char>('a' + i % 26);
  std::string chunked;
  for (std::size_t at = 0; at < body.size(); at += 700) {
    const std::string piece = body.substr(at, 700);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    chunked += std::string(size) + "\r\n" + piece + "\r\n";
  }
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The connection is held after the zero-length chunk, so the exchange has to end by the framing
  // and cannot lean on a close.
  TScriptedServer server({TScript().Send(head + chunked + "0\r\n\r\n").Hold()});
  httptest::TRecorder recorder;
  const TOutcome outcome = Exchange(server, httptest::Request(server.Host()), recorder);
  EXPECT_FALSE(outcome.End.Failed()) << outcome.End.Message;
  // The head comes through unchanged, Transfer-Encoding line included, although the chunk sizes
  // are gone from the body.
  EXPECT_EQ(recorder.Joined(), head + body);
  for (const auto& block : recorder.Blocks) EXPECT_LE(block.size(), 1025u);
}

// The request holds the caller's header lines and nothing of libcurl's own
// (no Accept line) but the codings it decodes, and a user name goes as Basic
// credentials.
TEST(SendAndReceive, SendsTheRequestAsNamed) {
  struct TCase {
    http::TRequest Request;
    std::string Text;
  };
  // A 204 answer has no body, so the exchange ends at the blank line with neither a length nor a
  // close. The one server answers all the cases in turn.
  TScriptedServer server([](const std::string&) { return TScript().Send("HTTP/1.1 204 No Content\r\n\r\n"); });
  const std::string ua = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";
  // The codings the library decodes are offered last, unless the caller names its own.
  const std::string encodings = "Accept-Encoding: " + http::AcceptedEncodings();
  // Only the start of the list is fixed here; the expected texts below take the whole of it from
  // the same function.
  EXPECT_TRUE(http::AcceptedEncodings().starts_with("gzip, deflate"));
  // The first case shows that escapes and the caller's Host line go out untouched, even though the
  // server listens on another port. The second keeps the "/../" in the path but drops the
  // fragment, which is never sent. In the third the caller's own Accept-Encoding replaces the
  // offered one instead of joining it.
  const TCase cases[] = {
      {{server.Url("/a?b=%20&c=%82%A0"), {"Host: 127.0.0.1:80", ua}, {}},
       "GET /a?b=%20&c=%82%A0 HTTP/1.1\r\nHost: 127.0.0.1:80\r\n" + ua + "\r\n" + encodings + "\r\n\r\n"},
      {{server.Url("/x/../y#frag"), {"Host: h"}, "user:pw"},
       "GET /x/../y HTTP/1.1\r\nHost: h\r\nAuthorization: Basic dXNlcjpwdw==\r\n" + encodings + "\r\n\r\n"},
      {{server.Url("/z"), {"Host: h", "Accept-Encoding: identity"}, {}},
       "GET /z HTTP/1.1\r\nHost: h\r\nAccept-Encoding: identity\r\n\r\n"},
  };
  for (const auto& c : cases) {
    httptest::TRecorder recorder;
    const TOutcome outcome = Exchange(server, c.Request, recorder);
    EXPECT_FALSE(outcome.End.Failed()) << outcome.End.Message;
    // Must stop the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(server.Requests().empty());
    // The list grows with each case, so the last entry is the request just made.
    EXPECT_EQ(server.Requests().back(), c.Text);
  }
}

// The receiver ends the exchange by false or by failing; either way the
// connection closes at once (the held connection sees the close), and a
// failure leaves as the general error with the receiver's own text.
TEST(SendAndReceive, ReceiverEndsTheExchangeAndTheConnectionCloses) {
  // In each case one of the two numbers is set and the other is -1, which switches it off.
  struct TCase {
    int StopAfter, FailOn;
    const char* Error;
  } cases[] = {{1, -1, "no error"}, {-1, 1, "boom in the receiver"}, {-1, 2, "boom in the receiver"}};
  for (const auto& c : cases) {
    // The pause makes "second" a block of its own, which the case failing on call 2 needs in order
    // to have a second call.
    TScriptedServer server({TScript().Send("HTTP/1.1 200 OK\r\n\r\nfirst").Pause(100).Send("second").Hold()});
    httptest::TRecorder recorder;
    recorder.StopAfter = c.StopAfter;
    recorder.FailOn = c.FailOn;
    recorder.FailWith = "boom in the receiver";
    const TOutcome outcome = Exchange(server, httptest::Request(server.Host()), recorder);
    // A plain runtime_error that got through unconverted would come back from ErrorOf with "not
    // the general error: " in front, so equality checks the type as well as the text.
    EXPECT_EQ(outcome.Error, c.Error);
    // The recorder stores a block before it stops or throws, so the call that ends the exchange is
    // counted too: failing on call 2 leaves two blocks.
    EXPECT_EQ(static_cast<int>(recorder.Blocks.size()), c.StopAfter > 0 ? c.StopAfter : c.FailOn);
    EXPECT_TRUE(server.WaitForFinished(1, 5000)) << "the client kept the connection open";
  }
}

TEST(SendAndReceive, RefusedConnectionSendsNothing) {
  httptest::TRecorder recorder;
  const testsupport::TRefusedPort closed;
  const std::string host = "127.0.0.1:" + std::to_string(closed.Port());
  const http::TExchangeEnd end = http::SendAndReceive(httptest::Request(host), recorder.Receiver());
  EXPECT_EQ(end.Failure, http::TFailure::Connect);
  EXPECT_EQ(http::FailureReason(end.Failure), "connection failed");
  // Tells this failure from a connection that broke after the request had gone out, where Sent is
  // true.
  EXPECT_FALSE(end.Sent);
  EXPECT_TRUE(recorder.Blocks.empty());
}

// Loopback addresses and names: the port as written, IPv6, an address
// without a reverse entry, a name from the hosts file.
TEST(SendAndReceive, ReachesTheServerTheAddressNames) {
  // A second server on a port of its own that no case names. Its connection count, checked at the
  // end, must stay 0, or some request went to a port other than the one written.
  TScriptedServer other({TScript().Send("HTTP/1.1 200 OK\r\n\r\nother").Close()});
  struct TCase {
    const char* Name;
    testsupport::TServerOptions Options;
    bool ByName;
  } cases[] = {
      {"IPv4", {}, false},
      {"IPv6", {.Ipv6 = true}, false},
      {"127.0.0.2", {.BindAddress = "127.0.0.2"}, false},
      {"localhost", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedServer server({TScript().Send("HTTP/1.1 200 OK\r\n\r\nhere").Close()}, c.Options);
    const std::string host = c.ByName ? "localhost:" + std::to_string(server.Port()) : server.Host();
    httptest::TRecorder recorder;
    const TOutcome outcome = Exchange(server, httptest::Request(host), recorder);
    EXPECT_FALSE(outcome.End.Failed()) << outcome.End.Message;
    EXPECT_EQ(recorder.Joined(), "HTTP/1.1 200 OK\r\n\r\nhere");
  }
  EXPECT_EQ(other.Connections(), 0);
}

TEST(SendAndReceive, HostWithoutPortGoesToTheSchemesPort) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    testsupport::TServerOptions options{.Port = static_cast<std::uint16_t>(tls ? 443 : 80)};
    if (tls) {
      options.CertFile = TTestCerts::Shared().Trusted().CertFile;
      options.KeyFile = TTestCerts::Shared().Trusted().KeyFile;
    }
    // Declared outside the try block so that the server outlives it, while a failure to bind
    // inside can still be caught.
    std::unique_ptr<TScriptedServer> server;
    try {
      server = std::make_unique<TScriptedServer>(
          std::vector<TScript>{TScript().Send("HTTP/1.1 200 OK\r\n\r\ndefault port").Close()}, options);
    } catch (const std::exception&) {
      continue;  // the port is taken or not ours
    }
    httptest::TRecorder recorder;
    http::TTransportOptions transport;
    transport.CaFile = TTestCerts::Shared().CaFile();
    // The host carries no port, so reaching this server at all proves that the scheme chose 80 or
    // 443.
    const TOutcome outcome = Exchange(*server, httptest::Request("localhost", "/", tls), recorder, transport);
    EXPECT_FALSE(outcome.End.Failed()) << outcome.End.Message;
    EXPECT_EQ(recorder.Joined(), "HTTP/1.1 200 OK\r\n\r\ndefault port");
  }
}

// The parameter picks plain HTTP (false) or TLS (true). The helpers below hide the difference, so
// each limit is tested with the same body over both.
class Timeouts : public ::testing::TestWithParam<bool> {
 protected:
  bool Tls() const { return GetParam(); }

  testsupport::TServerOptions ServerOptions() const {
    // Without a certificate and key the server speaks plain HTTP, so the plain case leaves the
    // defaults.
    testsupport::TServerOptions options;
    if (Tls()) {
      options.CertFile = TTestCerts::Shared().Trusted().CertFile;
      options.KeyFile = TTestCerts::Shared().Trusted().KeyFile;
    }
    return options;
  }

  http::TTransportOptions Options() const {
    http::TTransportOptions options;
    options.CaFile = TTestCerts::Shared().CaFile();
    return options;
  }

  http::TRequest RequestTo(const TScriptedServer& server) const {
    return httptest::Request("localhost:" + std::to_string(server.Port()), "/", Tls());
  }
};

TEST_P(Timeouts, ReceiveTimeOutEndsLikeAClose) {
  TScriptedServer server({TScript().Send("HTTP/1.1 200 OK\r\n\r\npartial").Hold()}, ServerOptions());
  auto options = Options();
  // The server falls silent after "partial", so 300 ms later this limit ends the exchange. The
  // bytes that came before still reach the receiver.
  options.ReceiveTimeoutMs = 300;
  httptest::TRecorder recorder;
  const TOutcome outcome = Exchange(server, RequestTo(server), recorder, options);
  EXPECT_EQ(outcome.End.Failure, http::TFailure::TimedOut);
  EXPECT_EQ(recorder.Joined(), "HTTP/1.1 200 OK\r\n\r\npartial");
}

// One byte every 50 ms never lets a receive time out; the deadline ends it.
TEST_P(Timeouts, DeadlineEndsATrickle) {
  TScriptedServer server({TScript().Send("HTTP/1.1 200 OK\r\n\r\n").Trickle("x", 50)}, ServerOptions());
  auto options = Options();
  // At one byte per 50 ms, about 16 bytes fit into 800 ms, enough for some of the body to arrive
  // before the end.
  options.DeadlineMs = 800;
  httptest::TRecorder recorder;
  const TOutcome outcome = Exchange(server, RequestTo(server), recorder, options);
  EXPECT_EQ(outcome.End.Failure, http::TFailure::TimedOut);
  const std::string joined = recorder.Joined();
  // The head takes the first 19 bytes, so a longer text means that at least one trickled byte was
  // delivered; from offset 19 on there may be nothing but x.
  ASSERT_GT(joined.size(), 19u);
  EXPECT_EQ(joined.find_first_not_of('x', 19), std::string::npos);
}

// The receiver's first block sets the cancel flag: the exchange ends soon
// after, though the server holds the connection.
TEST_P(Timeouts, CancelEndsTheExchange) {
  TScriptedServer server({TScript().Send("HTTP/1.1 200 OK\r\n\r\npartial").Hold()}, ServerOptions());
  std::atomic<bool> cancel{false};
  auto options = Options();
  options.Cancel = &cancel;
  std::vector<std::string> blocks;
  // Calls RunBounded directly because Exchange takes a recorder, and this receiver has to set the
  // flag itself.
  const TOutcome outcome = httptest::RunBounded<TOutcome>(
      [&] {
        TOutcome o;
        o.End = http::SendAndReceive(RequestTo(server), [&](const char* data, int count) {
          blocks.emplace_back(data, count);
          cancel = true;
          // Going on with true matters: false would end the exchange as a normal stop, and the
          // flag would not be tested.
          return true;
        }, options);
        return o;
      },
      BoundMs, [&] { server.Stop(); });
  EXPECT_EQ(outcome.End.Failure, http::TFailure::Cancelled);
  EXPECT_EQ(blocks, std::vector<std::string>{"HTTP/1.1 200 OK\r\n\r\npartial"});
}

// Names the instances Plain and Tls in the test output in place of 0 and 1.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, Timeouts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

// A listener whose backlog is full never completes the connection.
TEST(ConnectTimeouts, EndTheExchangeBeforeAnythingIsSent) {
  // Each case sets one limit to 300 ms and the other to 30000, which lies beyond BoundMs, so only
  // the short one can end the exchange in time. Both must report the same failure.
  struct TCase {
    const char* Name;
    int ConnectTimeoutMs, DeadlineMs;
  } cases[] = {{"connect time-out", 300, 30000}, {"deadline while connecting", 30000, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TUnacceptingListener listener;
    http::TTransportOptions options;
    options.ConnectTimeoutMs = c.ConnectTimeoutMs;
    options.DeadlineMs = c.DeadlineMs;
    httptest::TRecorder recorder;
    const http::TExchangeEnd end = httptest::RunBounded<http::TExchangeEnd>(
        [&] { return http::SendAndReceive(httptest::Request(listener.Host()), recorder.Receiver(), options); },
        BoundMs, [&] { listener.Close(); });
    EXPECT_EQ(end.Failure, http::TFailure::TimedOut) << end.Message;
    EXPECT_FALSE(end.Sent);
    EXPECT_TRUE(recorder.Blocks.empty());
  }
}

// A server that accepts but never answers the TLS hello: its accepting is
// the event that cancels, and then the handshake's time-out.
TEST(ConnectTimeouts, TlsHandshakeEndsByCancelOrTimeOut) {
  for (bool byCancel : {true, false}) {
    SCOPED_TRACE(byCancel ? "cancel" : "time-out");
    // Given no certificate, and it does not even read, so the client's hello stays unanswered and
    // the handshake cannot move on.
    TScriptedServer server({TScript().DontReadRequest().Hold()});
    std::atomic<bool> cancel{false};
    http::TTransportOptions options;
    // In the cancel case the limit is longer than BoundMs, so only the flag can end the exchange
    // in time. In the other case the flag stays false and the 300 ms have to cover the handshake,
    // since the TCP connection itself succeeds.
    options.ConnectTimeoutMs = byCancel ? 60000 : 300;
    options.Cancel = &cancel;
    std::thread canceller([&] {
      // Waiting for the accept places the cancel after the TCP connection is made. In the time-out
      // case the condition fails at once and the thread simply ends.
      if (byCancel && server.WaitForConnections(1, BoundMs)) cancel = true;
    });
    httptest::TRecorder recorder;
    const http::TExchangeEnd end = httptest::RunBounded<http::TExchangeEnd>(
        [&] { return http::SendAndReceive(httptest::Request(server.Host(), "/", true), recorder.Receiver(), options); },
        BoundMs, [&] { server.Stop(); });
    // The thread uses the server and the flag by reference, so it must be finished before they go;
    // destroying an unjoined thread would also terminate the program. Its wait is limited by
    // BoundMs, so the join ends too.
    canceller.join();
    EXPECT_EQ(end.Failure, byCancel ? http::TFailure::Cancelled : http::TFailure::TimedOut) << end.Message;
    EXPECT_TRUE(recorder.Blocks.empty());
  }
}

const char* const Answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

testsupport::TServerOptions TlsServer(const TCertPair& pair) {
  return {.CertFile = pair.CertFile, .KeyFile = pair.KeyFile};
}

// Without the CA file the test authority is unknown to the client, which makes even the good
// certificate untrusted.
http::TTransportOptions TlsOptions(bool withCa = true) {
  http::TTransportOptions options;
  if (withCa) options.CaFile = TTestCerts::Shared().CaFile();
  return options;
}

TEST(Tls, TrustedCertificateByNameAndByAddress) {
  struct TCase {
    const char* Host;
    const char* ServerName;  // SNI: the name, never an address
  } cases[] = {{"localhost", "localhost"}, {"127.0.0.1", ""}};
  // The same certificate serves both cases, so it has to be valid for the name as well as for the
  // address.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host);
    TScriptedServer server({TScript().Send(Answer).Close()}, TlsServer(TTestCerts::Shared().Trusted()));
    httptest::TRecorder recorder;
    const TOutcome outcome = Exchange(
        server, httptest::Request(std::string(c.Host) + ":" + std::to_string(server.Port()), "/secure", true),
        recorder, TlsOptions());
    EXPECT_FALSE(outcome.End.Failed()) << outcome.End.Message;
    EXPECT_EQ(recorder.Joined(), Answer);
    EXPECT_EQ(server.Requests(), std::vector<std::string>{httptest::RequestText("/secure")});
    // A connection made by address is listed with an empty name, which shows that no SNI was sent.
    EXPECT_EQ(server.ServerNames(), std::vector<std::string>{c.ServerName});
  }
}

// Every certificate that fails verification fails the exchange before a byte
// of the request goes out.
TEST(Tls, UntrustedCertificatesAreRefused) {
  const auto& certs = TTestCerts::Shared();
  // Each case has one thing wrong and the rest in order, so the failure can be put down to that
  // one thing. The last two use the good certificate: once from an address it does not name, once
  // with its authority not given to the client.
  struct TCase {
    const char* Name;
    const TCertPair& Pair;
    std::string Host;
    bool WithCa;
    http::TFailure Failure;
  } cases[] = {
      {"self-signed", certs.SelfSigned(), "localhost", true, http::TFailure::CertificateUntrusted},
      {"expired", certs.Expired(), "localhost", true, http::TFailure::CertificateExpired},
      {"not yet valid", certs.NotYetValid(), "localhost", true, http::TFailure::CertificateNotYetValid},
      {"other host name", certs.WrongHost(), "localhost", true, http::TFailure::CertificateNameMismatch},
      {"other address", certs.Trusted(), "127.0.0.2", true, http::TFailure::CertificateNameMismatch},
      {"CA not trusted", certs.Trusted(), "localhost", false, http::TFailure::CertificateUntrusted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto serverOptions = TlsServer(c.Pair);
    // The server has to listen on the very address the client is told to use.
    if (c.Host == "127.0.0.2") serverOptions.BindAddress = "127.0.0.2";
    TScriptedServer server({TScript().Send(Answer).Close()}, serverOptions);
    httptest::TRecorder recorder;
    const TOutcome outcome = Exchange(
        server, httptest::Request(c.Host + ":" + std::to_string(server.Port()), "/", true), recorder,
        TlsOptions(c.WithCa));
    EXPECT_EQ(outcome.End.Failure, c.Failure) << outcome.End.Message;
    EXPECT_FALSE(outcome.End.Sent);
    EXPECT_TRUE(recorder.Blocks.empty());
    // Stopped first, so that the list of requests no longer changes while it is read.
    server.Stop();
    // A name checked after the handshake closes the connection unused.
    for (const std::string& request : server.Requests()) EXPECT_EQ(request, "");
  }
}

TEST(Tls, PlainServerAndUnreadableCaFileFail) {
  // Answers the TLS hello with plain text. The client must fail the handshake and not pass that
  // text on as an answer.
  TScriptedServer plain({TScript().DontReadRequest().Send("HTTP/1.1 400 Bad Request\r\n\r\n").Close()});
  TScriptedServer tls({TScript().Send(Answer).Close()}, TlsServer(TTestCerts::Shared().Trusted()));
  auto missingCa = TlsOptions();
  // The server for this case has a good certificate, so the unreadable file is the only cause and
  // must be reported as such, not as an untrusted certificate.
  missingCa.CaFile = TTestCerts::Shared().Dir() + "/missing.pem";
  struct TCase {
    TScriptedServer& Server;
    http::TTransportOptions Options;
    http::TFailure Failure;
  } cases[] = {{plain, TlsOptions(), http::TFailure::Tls}, {tls, missingCa, http::TFailure::CaFile}};
  for (auto& c : cases) {
    httptest::TRecorder recorder;
    const TOutcome outcome = Exchange(
        c.Server, httptest::Request("localhost:" + std::to_string(c.Server.Port()), "/", true), recorder,
        c.Options);
    EXPECT_EQ(outcome.End.Failure, c.Failure) << outcome.End.Message;
    EXPECT_TRUE(recorder.Blocks.empty());
  }
}

TEST(Nginx, FetchesOverHttpsAndPlainHttp) {
  testsupport::TNginxFixture nginx({}, {.Tls = &TTestCerts::Shared().Trusted()});
  const std::string page = "<html><head><title>t</title></head><body>over https</body></html>";
  nginx.WriteFile("page.html", page);
  for (bool tls : {true, false}) {
    SCOPED_TRACE(tls ? "https" : "http");
    const std::uint16_t port = tls ? nginx.HttpsPort() : nginx.HttpPort();
    httptest::TRecorder recorder;
    http::TRequest request{std::string(tls ? "https://localhost:" : "http://127.0.0.1:") +
                               std::to_string(port) + "/page.html",
                           {"Host: localhost:" + std::to_string(port)}, {}};
    // nginx keeps the connection open: the answer ends by its length.
    const http::TExchangeEnd end = http::SendAndReceive(request, recorder.Receiver(), TlsOptions());
    EXPECT_FALSE(end.Failed()) << end.Message;
    const std::string answer = recorder.Joined();
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // answer begins.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    // Guards the subtraction below: for an answer shorter than the page the unsigned result would
    // wrap and substr would throw.
    ASSERT_GE(answer.size(), page.size());
    // Only the tail is compared, because nginx puts header lines of its own, such as the date,
    // between the status line and the page.
    EXPECT_EQ(answer.substr(answer.size() - page.size()), page);
  }
}

}  // namespace
