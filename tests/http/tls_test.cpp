// https: TLS with certificate and host-name checks, against the scripted
// server in TLS mode and against a real nginx.

#include <gtest/gtest.h>

#include "http/http.h"
#include "tests/http/exchange_helpers.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

namespace {

using testsupport::ScriptedServer;
using testsupport::TCertPair;
using testsupport::TestCerts;
using testsupport::TScript;

// Exchanges run over TLS against servers holding good and bad certificates. The client trusts the
// test CA through the CaFile option and checks the certificate against the host it was asked for;
// when either check fails, the error names the reason and the request never leaves. Scripted
// servers cover the single failures and the exact bytes on the wire, and nginx then repeats a
// success and a refusal with a real server. Calls that might hang run under RunBounded with this
// limit, and stopping the server is the way out.
constexpr int BoundMs = 10000;

// Fields not named here keep their defaults; callers change Port or BindAddress on the result
// before they start the server.
testsupport::TServerOptions TlsServer(const TCertPair& pair) {
  return {.CertFile = pair.CertFile, .KeyFile = pair.KeyFile};
}

// With withCa false, CaFile stays at its default, so the client has no link to the test CA and
// even the trusted certificate must fail.
http::TTransportOptions TlsOptions(bool withCa = true) {
  http::TTransportOptions options;
  options.Tls = true;
  if (withCa) options.CaFile = TestCerts::Shared().CaFile();
  return options;
}

// Content-Length matches the five bytes of "hello", so the answer is complete in itself.
const char* const Answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

TEST(Tls, TrustedCertificateByNameAndByAddress) {
  struct TCase {
    const char* Host;
    const char* ServerName;  // SNI: the name, never an address
  } cases[] = {{"localhost", "localhost"}, {"127.0.0.1", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host);
    ScriptedServer server({TScript().Send(Answer).Close()}, TlsServer(TestCerts::Shared().Trusted()));
    const std::string request = httptest::Request("/secure");
    httptest::TRecorder recorder;
    EXPECT_TRUE(http::SendAndReceive(std::string(c.Host) + ":" + std::to_string(server.Port()),
                                     request, recorder.Receiver(), TlsOptions()));
    EXPECT_EQ(recorder.Joined(), Answer);
    // One request, byte for byte as passed in: TLS neither alters it nor sends it twice.
    EXPECT_EQ(server.Requests(), std::vector<std::string>{request});
    EXPECT_EQ(server.ServerNames(), std::vector<std::string>{c.ServerName});
  }
}

TEST(Tls, HostWithoutPortGoesToPort443) {
  std::unique_ptr<ScriptedServer> server;
  testsupport::TServerOptions options = TlsServer(TestCerts::Shared().Trusted());
  options.Port = 443;
  // Binding port 443 often needs extra rights or finds the port in use. The constructor then
  // throws and the test is skipped, since that says nothing about the client.
  try {
    server = std::make_unique<ScriptedServer>(std::vector<TScript>{TScript().Send(Answer).Close()},
                                              options);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 443 on loopback is taken or not ours";
  }
  httptest::TRecorder recorder;
  // The host carries no port, so only the TLS default can lead to the server above.
  EXPECT_TRUE(http::SendAndReceive("localhost", httptest::Request(), recorder.Receiver(), TlsOptions()));
  EXPECT_EQ(recorder.Joined(), Answer);
}

// Every untrusted certificate fails the exchange before a byte of the request
// goes out, like a refused connection.
TEST(Tls, UntrustedCertificatesAreRefused) {
  const auto& certs = TestCerts::Shared();
  struct TCase {
    const char* Name;
    const TCertPair& Certs;
    // A std::string, so that the == in the loop compares text and not pointers.
    std::string Host;
    bool WithCa;
    const char* Error;
  } cases[] = {
      {"self-signed", certs.SelfSigned(), "localhost", true,
       "Certificate verify failed: self-signed certificate"},
      {"expired", certs.Expired(), "localhost", true, "Certificate verify failed: certificate has expired"},
      {"other host name", certs.WrongHost(), "localhost", true,
       "Certificate verify failed: hostname mismatch"},
      {"other address", certs.Trusted(), "127.0.0.2", true, "Certificate verify failed: IP address mismatch"},
      {"CA not trusted", certs.Trusted(), "localhost", false,
       "Certificate verify failed: unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto serverOptions = TlsServer(c.Certs);
    if (c.Host == "127.0.0.2") serverOptions.BindAddress = "127.0.0.2";
    ScriptedServer server({TScript().Send(Answer).Close()}, serverOptions);
    httptest::TRecorder recorder;
    std::string error = httptest::RunBounded<std::string>(
        [&] {
          return httptest::ErrorOf([&] {
            http::SendAndReceive(c.Host + ":" + std::to_string(server.Port()), httptest::Request(),
                                 recorder.Receiver(), TlsOptions(c.WithCa));
          });
        },
        BoundMs, [&] { server.Stop(); });
    // The full text is compared, so a refusal for some other reason does not pass: an expired
    // certificate must be reported as expired, not just as bad.
    EXPECT_EQ(error, c.Error);
    EXPECT_TRUE(recorder.Blocks.empty());
    server.Stop();
    EXPECT_TRUE(server.Requests().empty());
  }
}

TEST(Tls, PlainServerFailsTheHandshake) {
  // Started without a certificate, the server answers the client's hello with plain HTTP, which is
  // no TLS record. It does not wait for a request, because none will come.
  ScriptedServer server({TScript().DontReadRequest().Send("HTTP/1.1 400 Bad Request\r\n\r\n").Close()});
  httptest::TRecorder recorder;
  std::string error = httptest::RunBounded<std::string>(
      [&] {
        return httptest::ErrorOf(
            [&] { http::SendAndReceive(server.Host(), httptest::Request(), recorder.Receiver(), TlsOptions()); });
      },
      BoundMs, [&] { server.Stop(); });
  // Only the prefix is fixed; the rest gives the detail of the failure and is left open.
  EXPECT_EQ(error.rfind("TLS handshake failed: ", 0), 0u) << error;
  EXPECT_TRUE(recorder.Blocks.empty());
}

TEST(Tls, UnreadableCaFileFails) {
  ScriptedServer server({TScript().Send(Answer).Close()}, TlsServer(TestCerts::Shared().Trusted()));
  auto options = TlsOptions();
  // The server and its certificate are good, so the missing file is the only reason to fail, and
  // the message must name its path.
  options.CaFile = TestCerts::Shared().Dir() + "/missing.pem";
  httptest::TRecorder recorder;
  EXPECT_EQ(httptest::ErrorOf([&] {
              http::SendAndReceive("localhost:" + std::to_string(server.Port()), httptest::Request(),
                                   recorder.Receiver(), options);
            }),
            "Cannot read the CA file " + options.CaFile);
}

// As the plain test of the same name: the TLS writes must not raise SIGPIPE.
TEST(Tls, PeerGoneDuringSendIsAnErrorNotASignal) {
  // The server leaves the request unread, closes its sending side, and resets the connection 200
  // ms later, while the client should still be writing.
  ScriptedServer server({TScript().DontReadRequest().HalfClose().Pause(200).Reset()},
                        TlsServer(TestCerts::Shared().Trusted()));
  // 32 << 20 is 33554432 bytes, far more than socket buffers usually hold, so the send cannot
  // finish before the reset.
  const std::string request(32 << 20, 'x');
  httptest::TRecorder recorder;
  std::string error = httptest::RunBounded<std::string>(
      [&] {
        return httptest::ErrorOf([&] {
          http::SendAndReceive("localhost:" + std::to_string(server.Port()), request, recorder.Receiver(),
                               TlsOptions());
        });
      },
      BoundMs, [&] { server.Stop(); });
  // Which error the client meets first depends on timing, so any failure will do and no exact text
  // is expected.
  EXPECT_NE(error, "no error");
  EXPECT_EQ(error.find("not the general error"), std::string::npos) << error;
}

// Both nginx tests share a page and a request for it. The request asks for "Connection: close", so
// nginx ends the connection after the answer and the receiver need not work out where the body
// stops.
class NginxTls : public ::testing::Test {
 protected:
  static std::string Request(std::uint16_t port) {
    return "GET /page.html HTTP/1.1\r\nHOST: localhost:" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n";
  }
  const std::string Page = "<html><head><title>t</title></head><body>over https</body></html>";
};

TEST_F(NginxTls, FetchesOverHttpsAndPlainHttp) {
  // One nginx serves the same file on both ports, so the two rounds differ only in transport, port
  // and host.
  testsupport::NginxFixture nginx({}, {.Tls = &TestCerts::Shared().Trusted()});
  nginx.WriteFile("page.html", Page);
  for (bool tls : {true, false}) {
    SCOPED_TRACE(tls ? "https" : "http");
    const std::uint16_t port = tls ? nginx.HttpsPort() : nginx.HttpPort();
    httptest::TRecorder recorder;
    auto options = TlsOptions();
    // The CA file stays set in the plain round too; Tls alone decides whether a handshake takes
    // place.
    options.Tls = tls;
    EXPECT_TRUE(http::SendAndReceive((tls ? "localhost:" : "127.0.0.1:") + std::to_string(port),
                                     Request(port), recorder.Receiver(), options));
    const std::string answer = recorder.Joined();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    // An ASSERT, because with an answer shorter than the page the unsigned subtraction below would
    // wrap around and substr would throw.
    ASSERT_GE(answer.size(), Page.size());
    EXPECT_EQ(answer.substr(answer.size() - Page.size()), Page);
  }
}

TEST_F(NginxTls, SelfSignedServerIsRefused) {
  // The client does trust the test CA here, but a self-signed certificate does not lead to it, so
  // the error must be the same as with the scripted server.
  testsupport::NginxFixture nginx({}, {.Tls = &TestCerts::Shared().SelfSigned()});
  nginx.WriteFile("page.html", Page);
  httptest::TRecorder recorder;
  EXPECT_EQ(httptest::ErrorOf([&] {
              http::SendAndReceive("localhost:" + std::to_string(nginx.HttpsPort()),
                                   Request(nginx.HttpsPort()), recorder.Receiver(), TlsOptions());
            }),
            "Certificate verify failed: self-signed certificate");
  EXPECT_TRUE(recorder.Blocks.empty());
}

}  // namespace
