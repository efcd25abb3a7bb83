// One exchange at the byte level against a scripted loopback server: blocks,
// closes, resets, failing receivers, socket errors, ports and addresses.

#include <gtest/gtest.h>

#include "http/http.h"
#include "http/transport.h"
#include "tests/http/exchange_helpers.h"
#include "tests/support/scripted_server.h"

namespace {

using testsupport::ScriptedServer;
using testsupport::TScript;

constexpr int BoundMs = 10000;

struct TBlockCase {
  const char* Name;
  TScript Script;
  int StopAfter;
  std::vector<std::string> Blocks;
};

std::vector<TBlockCase> BlockCases() {
  const std::string full(1025, 'a');
  return {
      {"close without data", TScript().Close(), -1, {}},
      // Held open: only the receiver's false can end this exchange.
      {"receiver false on first call", TScript().Send("HTTP/1.1 200 OK\r\n\r\n<body>").Hold(), 1,
       {"HTTP/1.1 200 OK\r\n\r\n<body>"}},
      {"full block then a short one", TScript().Send(full).Pause(150).Send("b").Close(), -1,
       {full, "b"}},
      {"reset after some blocks",
       TScript().Send("abc").Pause(150).Send("def").Pause(150).Reset(), -1, {"abc", "def"}},
      {"blocks in order", TScript().SendBlocks("0123456789", 3, 100).Close(), -1,
       {"012", "345", "678", "9"}},
  };
}

TEST(SendAndReceive, BlocksAsTheyArrive) {
  for (auto& c : BlockCases()) {
    SCOPED_TRACE(c.Name);
    ScriptedServer server({c.Script});
    httptest::TRecorder recorder;
    recorder.StopAfter = c.StopAfter;
    bool result = httptest::RunBounded<bool>(
        [&] { return http::SendAndReceive(server.Host(), httptest::Request(), recorder.Receiver()); },
        BoundMs, [&] { server.Stop(); });
    EXPECT_TRUE(result);
    EXPECT_EQ(recorder.Blocks, c.Blocks);
  }
}

TEST(SendAndReceive, LargeAnswerComesIn1025ByteBlocks) {
  std::string answer;
  for (int i = 0; i < 3000; ++i) answer += static_cast<char>('a' + i % 26);
  ScriptedServer server({TScript().Send(answer).Close()});
  httptest::TRecorder recorder;
  EXPECT_TRUE(http::SendAndReceive(server.Host(), httptest::Request(), recorder.Receiver()));
  EXPECT_EQ(recorder.Joined(), answer);
  bool sawFullBlock = false;
  for (const auto& block : recorder.Blocks) {
    EXPECT_LE(block.size(), 1025u);
    sawFullBlock = sawFullBlock || block.size() == 1025u;
  }
  EXPECT_TRUE(sawFullBlock);
}

TEST(SendAndReceive, SendsTheRequestByteForByte) {
  // Far more than one send call takes on a non-blocking socket.
  std::string big = "GET /" + std::string(16 << 20, 'p') + " HTTP/1.1\r\nHOST: x:80\r\n\r\n";
  for (const std::string& request :
       {std::string("GET /a?b=%20&c=\x82\xa0 HTTP/1.1\r\nHOST: 127.0.0.1:80\r\n"
                    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n\r\n"),
        big}) {
    ScriptedServer server({TScript().Send("HTTP/1.1 204 No Content\r\n\r\n").Close()});
    httptest::TRecorder recorder;
    EXPECT_TRUE(http::SendAndReceive(server.Host(), request, recorder.Receiver()));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests()[0] == request) << "request of " << request.size() << " bytes differs";
    EXPECT_EQ(recorder.Joined(), "HTTP/1.1 204 No Content\r\n\r\n");
  }
}

// The receiver ends the exchange by false or by failing; either way the socket
// is closed at once (the held connection sees the close), and a failure
// leaves as the general error with the receiver's own text.
TEST(SendAndReceive, ReceiverEndsTheExchangeAndTheSocketCloses) {
  struct TCase {
    int StopAfter, FailOn;
    const char* Error;
  } cases[] = {{1, -1, "no error"}, {-1, 1, "boom in the receiver"}, {-1, 2, "boom in the receiver"}};
  for (const auto& c : cases) {
    ScriptedServer server({TScript().Send("first").Pause(100).Send("second").Hold()});
    httptest::TRecorder recorder;
    recorder.StopAfter = c.StopAfter;
    recorder.FailOn = c.FailOn;
    recorder.FailWith = "boom in the receiver";
    std::string error = httptest::RunBounded<std::string>(
        [&] {
          return httptest::ErrorOf([&] {
            EXPECT_TRUE(http::SendAndReceive(server.Host(), httptest::Request(), recorder.Receiver()));
          });
        },
        BoundMs, [&] { server.Stop(); });
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(static_cast<int>(recorder.Blocks.size()), c.StopAfter > 0 ? c.StopAfter : c.FailOn);
    EXPECT_TRUE(server.WaitForFinished(1, 5000)) << "the client kept the socket open";
  }
}

TEST(SendAndReceive, RefusedConnectionGivesTheSystemText) {
  httptest::TRecorder recorder;
  const std::string host = "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
  EXPECT_EQ(httptest::ErrorOf([&] { http::SendAndReceive(host, httptest::Request(), recorder.Receiver()); }),
            "Connection refused");
  EXPECT_TRUE(recorder.Blocks.empty());
}

// The server half-closes, then resets while the request is still going out:
// the next send meets a broken pipe. That must be an error, not SIGPIPE,
// which would end this test program.
TEST(SendAndReceive, PeerGoneDuringSendIsAnErrorNotASignal) {
  ScriptedServer server({TScript().DontReadRequest().HalfClose().Pause(200).Reset()});
  const std::string request(32 << 20, 'x');
  httptest::TRecorder recorder;
  std::string error = httptest::RunBounded<std::string>(
      [&] { return httptest::ErrorOf([&] { http::SendAndReceive(server.Host(), request, recorder.Receiver()); }); },
      BoundMs, [&] { server.Stop(); });
  EXPECT_TRUE(error == "Broken pipe" || error == "Connection reset by peer") << error;
}

TEST(SendAndReceive, HostPortIsTheConnectedPort) {
  // Two servers: only the port written in the host tells them apart.
  ScriptedServer first({TScript().Send("one").Close()});
  ScriptedServer second({TScript().Send("two").Close()});
  httptest::TRecorder recorder;
  EXPECT_TRUE(http::SendAndReceive("127.0.0.1:" + std::to_string(second.Port()), httptest::Request(),
                                   recorder.Receiver()));
  EXPECT_EQ(recorder.Joined(), "two");
  EXPECT_EQ(first.Connections(), 0);
}

TEST(SendAndReceive, HostWithoutPortGoesToPort80) {
  std::unique_ptr<ScriptedServer> server;
  try {
    server = std::make_unique<ScriptedServer>(std::vector<TScript>{TScript().Send("on 80").Close()},
                                              testsupport::TServerOptions{.Port = 80});
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 80 on loopback is taken or not ours";
  }
  httptest::TRecorder recorder;
  EXPECT_TRUE(http::SendAndReceive("127.0.0.1", httptest::Request(), recorder.Receiver()));
  EXPECT_EQ(recorder.Joined(), "on 80");
}

TEST(SendAndReceive, Ipv6Loopback) {
  ScriptedServer server({TScript().Send("over v6").Close()}, {.Ipv6 = true});
  ASSERT_EQ(server.Host(), "[::1]:" + std::to_string(server.Port()));
  httptest::TRecorder recorder;
  EXPECT_TRUE(http::SendAndReceive(server.Host(), httptest::Request(), recorder.Receiver()));
  EXPECT_EQ(recorder.Joined(), "over v6");
}

// 127.0.0.2 has no entry in /etc/hosts; a dotted address needs none.
TEST(SendAndReceive, DottedAddressWithoutReverseEntryConnects) {
  ScriptedServer server({TScript().Send("direct").Close()}, {.BindAddress = "127.0.0.2"});
  httptest::TRecorder recorder;
  EXPECT_TRUE(http::SendAndReceive(server.Host(), httptest::Request(), recorder.Receiver()));
  EXPECT_EQ(recorder.Joined(), "direct");
}

TEST(SendAndReceive, NameFromHostsFileConnects) {
  ScriptedServer server({TScript().Send("by name").Close()});
  httptest::TRecorder recorder;
  EXPECT_TRUE(http::SendAndReceive("localhost:" + std::to_string(server.Port()), httptest::Request(),
                                   recorder.Receiver()));
  EXPECT_EQ(recorder.Joined(), "by name");
}

// Resolution gives the addresses in turn; these build the lists directly.
http::TResolvedAddress Loopback(bool ipv6, std::uint16_t port) {
  return http::ResolveHost(ipv6 ? "::1" : "127.0.0.1", port, "loopback").at(0);
}

TEST(ConnectFirst, TriesEveryAddressInTurn) {
  ScriptedServer v4({TScript().Close()});
  ScriptedServer v6({TScript().Close()}, {.Ipv6 = true});
  const std::uint16_t closed4 = testsupport::FreeLoopbackPort();
  const std::uint16_t closed6 = testsupport::FreeLoopbackPort(true);
  http::TTransportOptions options;
  http::detail::TExchangeClock clock(options);
  {
    auto socket = http::detail::ConnectFirst({Loopback(false, closed4), Loopback(true, closed6),
                                              Loopback(true, v6.Port())},
                                             options, clock);
    EXPECT_TRUE(socket.Valid());
    EXPECT_TRUE(v6.WaitForConnections(1, 5000));
  }
  {
    auto socket = http::detail::ConnectFirst({Loopback(true, closed6), Loopback(false, v4.Port())},
                                             options, clock);
    EXPECT_TRUE(socket.Valid());
    EXPECT_TRUE(v4.WaitForConnections(1, 5000));
  }
  EXPECT_EQ(httptest::ErrorOf([&] {
              http::detail::ConnectFirst({Loopback(false, closed4), Loopback(true, closed6)}, options,
                                         clock);
            }),
            "Connection refused");
}

// A connect time-out fails one address like a refusal, and the next is tried.
TEST(ConnectFirst, TimedOutAddressGivesWayToTheNext) {
  testsupport::UnacceptingListener hanging;
  ScriptedServer server({TScript().Close()});
  http::TTransportOptions options;
  options.ConnectTimeoutMs = 300;
  http::detail::TExchangeClock clock(options);
  bool connected = httptest::RunBounded<bool>(
      [&] {
        return http::detail::ConnectFirst({Loopback(false, hanging.Port()), Loopback(false, server.Port())},
                                          options, clock)
            .Valid();
      },
      BoundMs, [&] { hanging.Close(); });
  EXPECT_TRUE(connected);
  EXPECT_TRUE(server.WaitForConnections(1, 5000));
}

}  // namespace
