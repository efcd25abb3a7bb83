// The run's client beyond one exchange: compressed answers decoded (asked
// for or not), what a stop does to the connection (a short rest read so the
// connection serves the next request, a long one closed), and a compression
// bomb ending at the receiver's cap.

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <vector>
#include <string>

#include "http/http.h"
#include "tests/http/exchange_helpers.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

namespace {

using testsupport::TScript;
using testsupport::TScriptedServer;

// `text` compressed as gzip (windowBits 31) or zlib-wrapped deflate (15).
std::string Compressed(const std::string& text, int windowBits) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::string Head(const std::string& lines, std::size_t length) {
  return "HTTP/1.1 200 OK\r\n" + lines + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST(Compression, AnswersComeDecodedAskedForOrNot) {
  const std::string page = "<html><head><title>packed</title></head><body>" + std::string(5000, 'x') + "</body>";
  struct TCase {
    const char* Name;
    const char* Coding;
    int WindowBits;
  } cases[] = {
      {"gzip", "gzip", 31},
      {"deflate", "deflate", 15},
      // A name no request offers, which the library still reads as gzip.
      {"x-gzip, not offered", "x-gzip", 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string body = Compressed(page, c.WindowBits);
    const std::string head = Head(std::string("Content-Encoding: ") + c.Coding + "\r\n", body.size());
    TScriptedServer server({TScript().Send(head + body).Close()});
    httptest::TRecorder recorder;
    const http::TExchangeEnd end = http::SendAndReceive(httptest::Request(server.Host()), recorder.Receiver());
    EXPECT_FALSE(end.Failed()) << end.Message;
    EXPECT_EQ(recorder.Joined(), head + page);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("\r\nAccept-Encoding: gzip, deflate"), std::string::npos);
  }
}

// The receiver stops at the first block. A rest that is short by its length
// (or a chunked answer that ends soon) is read, so the kept connection serves
// the next request; a long rest closes the connection at once.
TEST(Client, AStopKeepsTheConnectionOnlyWhenTheRestIsShort) {
  const std::string start = "<title>t</title><body>";
  const auto chunked = [](const std::string& body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + body + "\r\n0\r\n\r\n";
  };
  struct TCase {
    const char* Name;
    std::string Answer;
    int Connections;  // for two requests
  } cases[] = {
      {"100 KiB left by its length", Head("", start.size() + 100 * 1024) + start + std::string(100 * 1024, 'r'), 1},
      {"chunked, 100 KiB left", chunked(start + std::string(100 * 1024, 'r')), 1},
      {"2 MiB left by its length", Head("", start.size() + 2 * 1024 * 1024) + start + std::string(2 * 1024 * 1024, 'r'),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string answer = c.Answer;
    // The answer goes out in 16 KiB pieces, so that most of it is still on
    // its way when the receiver stops.
    TScriptedServer server([answer](const std::string&) { return TScript().SendBlocks(answer, 16384, 1).KeepOpen(); });
    http::TSession session;
    for (int i = 0; i < 2; ++i) {
      httptest::TRecorder recorder;
      recorder.StopAfter = 1;
      const http::TExchangeEnd end = session.SendAndReceive(httptest::Request(server.Host()), recorder.Receiver());
      EXPECT_FALSE(end.Failed()) << end.Message;
      ASSERT_EQ(recorder.Blocks.size(), 1u);
    }
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Connections(), c.Connections);
  }
}

// 1 GiB of zeros behind a megabyte of gzip: the receiver, which takes 1 MiB
// of decoded bytes, stops; the exchange ends then, not after the whole.
TEST(Compression, ABombEndsAtTheReceiversCap) {
  constexpr std::size_t Cap = 1 << 20;
  z_stream stream{};
  ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string zeros(1 << 20, '\0');
  std::string body;
  std::string out(1 << 16, '\0');
  for (int i = 0; i < 1024; ++i) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      ASSERT_NE(deflate(&stream, i == 1023 ? Z_FINISH : Z_NO_FLUSH), Z_STREAM_ERROR);
      body.append(out.data(), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  const std::string head = Head("Content-Encoding: gzip\r\n", body.size());
  TScriptedServer server({TScript().Send(head + body).Hold()});
  std::size_t received = 0;
  const http::TExchangeEnd end =
      http::SendAndReceive(httptest::Request(server.Host()), [&](const char*, int count) {
        received += static_cast<std::size_t>(count);
        return received < Cap;
      });
  EXPECT_FALSE(end.Failed()) << end.Message;
  EXPECT_GE(received, Cap);
  EXPECT_LE(received, Cap + http::ReceiveBlockSize);
  // The held connection was closed by the client, not read to its end.
  EXPECT_TRUE(server.WaitForFinished(1, 5000));
}

// A connection after the first to the same host resumes the first one's
// TLS session instead of a full handshake, for more hosts than libcurl's own
// cache of 8 sessions keeps (taken in turn, they would evict each other).
TEST(Client, TlsSessionsResumeAcrossConnectionsForManyHosts) {
  constexpr int Hosts = 12;
  const auto& certs = testsupport::TTestCerts::Shared();
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  std::vector<std::unique_ptr<TScriptedServer>> servers;
  for (int i = 0; i < Hosts; ++i) {
    servers.push_back(std::make_unique<TScriptedServer>(
        [answer](const std::string&) { return TScript().Send(answer).Close(); },
        testsupport::TServerOptions{.CertFile = certs.Trusted().CertFile, .KeyFile = certs.Trusted().KeyFile}));
  }
  http::TTransportOptions options;
  options.CaFile = certs.CaFile();
  http::TSession session;
  for (int round = 0; round < 3; ++round) {
    for (const auto& server : servers) {
      httptest::TRecorder recorder;
      const http::TExchangeEnd end = session.SendAndReceive(
          {"https://localhost:" + std::to_string(server->Port()) + "/", {}, {}}, recorder.Receiver(), options);
      EXPECT_FALSE(end.Failed()) << end.Message;
    }
  }
  for (const auto& server : servers) {
    EXPECT_EQ(server->Connections(), 3);
    EXPECT_EQ(server->ResumedSessions(), 2) << server->Host();
  }
}

}  // namespace
