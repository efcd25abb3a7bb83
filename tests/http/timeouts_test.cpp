// Time-outs, the deadline and cancelling, over plain TCP and over TLS. Each
// server here would hold the exchange for as long as the server lives; only
// the transport's own limits end it. A missing limit shows as a bounded
// failure (RunBounded), not as a hung test.

#include <gtest/gtest.h>

#include <thread>

#include "http/http.h"
#include "tests/http/exchange_helpers.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

namespace {

using testsupport::ScriptedServer;
using testsupport::TScript;

// Exchanges run against peers that stall on purpose, and the tests check which limit ends them and
// what the caller then sees. Once connected, a receive time-out, the deadline or a cancel ends the
// exchange as a success that keeps the blocks received so far. Before that, a time-out is an
// error, while a cancel still ends without one. Each exchange runs under RunBounded with this
// bound and a callback that stops the server or closes the listener, so the limits under test have
// to stay well below it.
constexpr int BoundMs = 10000;

// The parameter selects TLS for server and client together, so each test body is written once and
// runs in both modes.
class Timeouts : public ::testing::TestWithParam<bool> {
 protected:
  bool Tls() const { return GetParam(); }

  testsupport::TServerOptions ServerOptions() const {
    testsupport::TServerOptions options;
    // Without TLS the certificate fields keep their defaults, which gives a plain TCP server.
    if (Tls()) {
      options.CertFile = testsupport::TestCerts::Shared().Trusted().CertFile;
      options.KeyFile = testsupport::TestCerts::Shared().Trusted().KeyFile;
    }
    return options;
  }

  http::TTransportOptions Options() const {
    http::TTransportOptions options;
    options.Tls = Tls();
    options.CaFile = testsupport::TestCerts::Shared().CaFile();
    return options;
  }

  static std::string Host(const ScriptedServer& server) {
    return "localhost:" + std::to_string(server.Port());
  }

  // Runs one exchange against `server`, bounded; the blocks it received.
  std::vector<std::string> Exchange(ScriptedServer& server, const http::TTransportOptions& options) {
    httptest::TRecorder recorder;
    bool result = httptest::RunBounded<bool>(
        [&] { return http::SendAndReceive(Host(server), httptest::Request(), recorder.Receiver(), options); },
        BoundMs, [&] { server.Stop(); });
    // A limit that strikes after the connection is up still yields true, so the callers learn what
    // happened from the blocks alone.
    EXPECT_TRUE(result);
    return recorder.Blocks;
  }
};

TEST_P(Timeouts, ReceiveTimeOutEndsLikeAClose) {
  // The script sends one header line and then falls silent; 300 ms later the exchange ends and
  // must still hand over that line.
  ScriptedServer server({TScript().Send("HTTP/1.1 200 OK\r\n").Hold()}, ServerOptions());
  auto options = Options();
  options.ReceiveTimeoutMs = 300;
  EXPECT_EQ(Exchange(server, options), std::vector<std::string>{"HTTP/1.1 200 OK\r\n"});
}

// One byte every 50 ms never lets a receive time out; the deadline ends it.
TEST_P(Timeouts, DeadlineEndsATrickle) {
  ScriptedServer server({TScript().Trickle("x", 50)}, ServerOptions());
  auto options = Options();
  // With a byte every 50 ms, 800 ms leaves room for about 16 bytes.
  options.DeadlineMs = 800;
  auto blocks = Exchange(server, options);
  EXPECT_FALSE(blocks.empty());
  // How the bytes are grouped into blocks depends on timing, so the content is checked and not the
  // number of blocks.
  for (const auto& block : blocks) EXPECT_EQ(block.find_first_not_of('x'), std::string::npos);
}

TEST_P(Timeouts, CancelEndsTheExchange) {
  ScriptedServer server({TScript().Send("partial").Hold()}, ServerOptions());
  std::atomic<bool> cancel{false};
  auto options = Options();
  options.Cancel = &cancel;
  std::thread canceller([&] {
    // The flag is raised only after the server has its connection, plus 300 ms for "partial" to
    // arrive; a cancel before that could leave no blocks to compare.
    server.WaitForConnections(1, BoundMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  auto blocks = Exchange(server, options);
  canceller.join();
  EXPECT_EQ(blocks, std::vector<std::string>{"partial"});
}

// The lambda supplies the suffix of the test name, as in
// PlainAndTls/Timeouts.CancelEndsTheExchange/Tls.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, Timeouts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

// A listener whose backlog is full never completes the connection.
TEST(ConnectTimeouts, FailLikeARefusal) {
  struct TCase {
    const char* Name;
    // Each row sets one limit to 300 ms and the other to 30000 ms, three times BoundMs, so only
    // the short one can end the exchange within the bound.
    int ConnectTimeoutMs, DeadlineMs;
  } cases[] = {{"connect time-out", 300, 30000}, {"deadline while connecting", 30000, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::UnacceptingListener listener;
    http::TTransportOptions options;
    options.ConnectTimeoutMs = c.ConnectTimeoutMs;
    options.DeadlineMs = c.DeadlineMs;
    httptest::TRecorder recorder;
    std::string error = httptest::RunBounded<std::string>(
        [&] {
          return httptest::ErrorOf([&] {
            http::SendAndReceive(listener.Host(), httptest::Request(), recorder.Receiver(), options);
          });
        },
        BoundMs, [&] { listener.Close(); });
    // Both limits give the same text, so a caller cannot tell from it which of them ran out.
    EXPECT_EQ(error, "Connection timed out");
    EXPECT_TRUE(recorder.Blocks.empty());
  }
}

TEST(ConnectTimeouts, CancelWhileConnectingEndsQuietly) {
  testsupport::UnacceptingListener listener;
  std::atomic<bool> cancel{false};
  http::TTransportOptions options;
  options.Cancel = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  httptest::TRecorder recorder;
  std::string error = httptest::RunBounded<std::string>(
      [&] {
        return httptest::ErrorOf([&] {
          // Cancelling makes the call return true instead of throwing, hence "no error" below,
          // where a time-out at the same stage would give a message.
          EXPECT_TRUE(http::SendAndReceive(listener.Host(), httptest::Request(), recorder.Receiver(), options));
        });
      },
      BoundMs, [&] { listener.Close(); });
  canceller.join();
  EXPECT_EQ(error, "no error");
  EXPECT_TRUE(recorder.Blocks.empty());
}

// A server that accepts but never answers the TLS hello.
TEST(ConnectTimeouts, TlsHandshakeTimesOut) {
  // The server gets no certificate options and so speaks plain TCP: the connection is accepted,
  // but the client's hello stays unanswered.
  ScriptedServer server({TScript().DontReadRequest().Hold()});
  http::TTransportOptions options;
  options.Tls = true;
  // No other limit is set here, so the connect time-out has to cover the handshake as well as the
  // TCP connection.
  options.ConnectTimeoutMs = 300;
  httptest::TRecorder recorder;
  std::string error = httptest::RunBounded<std::string>(
      [&] {
        return httptest::ErrorOf([&] {
          http::SendAndReceive(server.Host(), httptest::Request(), recorder.Receiver(), options);
        });
      },
      BoundMs, [&] { server.Stop(); });
  EXPECT_EQ(error, "Connection timed out");
}

}  // namespace
