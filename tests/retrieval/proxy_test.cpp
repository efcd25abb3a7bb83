// The retrieval through a proxy written for the test, on loopback: absolute-
// form requests for http, CONNECT tunnels for https with the certificate
// checked against the origin's name, the proxy the environment names and
// the addresses no_proxy exempts, and proxies that refuse.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "retrieval/page_info.h"
#include "tests/support/environment.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_proxy.h"

namespace {

using tagloom::TPageInfo;
using testsupport::TScriptedServer;
using testsupport::TEnvironment;
using testsupport::TTestCerts;
using testsupport::TTestProxy;
using testsupport::TScript;

const std::string Page = "HTTP/1.1 200 OK\r\nContent-Length: 21\r\n\r\n<title>origin</title>";

http::TTransportOptions Options(std::optional<std::string> proxy) {
  http::TTransportOptions options;
  options.CaFile = TTestCerts::Shared().CaFile();
  options.ReceiveTimeoutMs = 30000;
  options.Proxy = std::move(proxy);
  return options;
}

TPageInfo Fetch(const std::string& url, const http::TTransportOptions& options) {
  tagloom::TPageRetriever retriever(options);
  TPageInfo info;
  retriever.GetPageInfo(url, info);
  return info;
}

testsupport::TServerOptions TlsOrigin(const testsupport::TCertPair& certs) {
  return {.CertFile = certs.CertFile, .KeyFile = certs.KeyFile};
}

// The origin's name is never looked up here: only the proxy is connected to.
TEST(Proxy, HttpGoesAsAnAbsoluteAddress) {
  TTestProxy proxy;
  const TPageInfo info = Fetch("http://origin.invalid/a%20b?q=1#frag", Options(proxy.Url()));
  EXPECT_EQ(info.StatusCode, 200) << http::FailureReason(info.Failure);
  EXPECT_EQ(info.Title, TTestProxy::Title);
  EXPECT_EQ(proxy.RequestLines(), std::vector<std::string>{"GET http://origin.invalid/a%20b?q=1 HTTP/1.1"});
}

TEST(Proxy, HttpsGoesThroughATunnelAndTheOriginsCertificateIsChecked) {
  const auto& certs = TTestCerts::Shared();
  struct TCase {
    const char* Name;
    const testsupport::TCertPair& Certs;
    int StatusCode;
    std::string Error;
  } cases[] = {{"trusted", certs.Trusted(), 200, ""},
               {"for another name", certs.WrongHost(), 0, "certificate for another name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestProxy proxy;
    TScriptedServer origin({TScript().Send(Page)}, TlsOrigin(c.Certs));
    const std::string authority = "localhost:" + std::to_string(origin.Port());
    const TPageInfo info = Fetch("https://" + authority + "/s", Options(proxy.Url()));
    EXPECT_EQ(info.StatusCode, c.StatusCode);
    EXPECT_EQ(http::FailureReason(info.Failure), c.Error);
    EXPECT_EQ(info.Title, c.StatusCode == 200 ? "origin" : "");
    EXPECT_EQ(proxy.RequestLines(), std::vector<std::string>{"CONNECT " + authority + " HTTP/1.1"});
  }
}

// An https proxy: the client speaks TLS to the proxy (its certificate
// checked against the proxy's name), and for an https origin TLS again inside
// the tunnel.
TEST(Proxy, HttpsProxyForBothSchemes) {
  const auto& certs = TTestCerts::Shared();
  TTestProxy proxy(TTestProxy::TMode::Serve, &certs.Trusted());
  TScriptedServer origin({TScript().Send(Page)}, TlsOrigin(certs.Trusted()));
  const std::string authority = "localhost:" + std::to_string(origin.Port());
  const TPageInfo plain = Fetch("http://origin.invalid/p", Options(proxy.Url()));
  EXPECT_EQ(plain.Title, TTestProxy::Title) << http::FailureReason(plain.Failure);
  const TPageInfo secure = Fetch("https://" + authority + "/s", Options(proxy.Url()));
  EXPECT_EQ(secure.Title, "origin") << http::FailureReason(secure.Failure);
  EXPECT_EQ(proxy.RequestLines(),
            (std::vector<std::string>{"GET http://origin.invalid/p HTTP/1.1", "CONNECT " + authority + " HTTP/1.1"}));
  // A proxy whose certificate is not for its name is not used.
  TTestProxy wrong(TTestProxy::TMode::Serve, &certs.WrongHost());
  const TPageInfo refused = Fetch("http://origin.invalid/p", Options(wrong.Url()));
  EXPECT_EQ(refused.Title, "");
  EXPECT_EQ(refused.Failure, http::TFailure::CertificateNameMismatch);
  // A name checked after the handshake closes the connection unused.
  for (const std::string& line : wrong.RequestLines()) EXPECT_EQ(line, "");
}

// Without a proxy of its own the retrieval takes the environment's (https_,
// all_ and no_proxy in either case; http_proxy in small letters only, since
// HTTP_PROXY can be set by a request's header in a CGI program); no_proxy
// exempts addresses, and an empty proxy (--no-proxy) ignores the environment.
TEST(Proxy, EnvironmentNamesTheProxy) {
  TTestProxy proxy;
  TScriptedServer origin([](const std::string&) { return TScript().Send(Page); });
  TScriptedServer tlsOrigin([](const std::string&) { return TScript().Send(Page); },
                           TlsOrigin(TTestCerts::Shared().Trusted()));
  const std::string tlsUrl = "https://localhost:" + std::to_string(tlsOrigin.Port()) + "/";
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Environment;
    std::optional<std::string> Proxy;
    std::string Url;
    std::string Title;
    bool ViaProxy;
  } cases[] = {
      {"http_proxy", {{"http_proxy", proxy.Url()}}, std::nullopt, "http://origin.invalid/", TTestProxy::Title,
       true},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy.Url()}}, std::nullopt, tlsUrl, "origin", true},
      {"all_proxy", {{"all_proxy", proxy.Url()}}, std::nullopt, "http://origin.invalid/", TTestProxy::Title,
       true},
      {"no_proxy", {{"http_proxy", proxy.Url()}, {"no_proxy", "127.0.0.1"}}, std::nullopt, origin.Url("/"),
       "origin", false},
      {"NO_PROXY", {{"https_proxy", proxy.Url()}, {"NO_PROXY", "localhost"}}, std::nullopt, tlsUrl, "origin",
       false},
      {"no proxy by option", {{"http_proxy", proxy.Url()}}, "", origin.Url("/"), "origin", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TEnvironment environment;
    for (const auto& [name, value] : c.Environment) environment.Set(name, value);
    const std::size_t before = proxy.RequestLines().size();
    const TPageInfo info = Fetch(c.Url, Options(c.Proxy));
    EXPECT_EQ(info.Title, c.Title) << http::FailureReason(info.Failure);
    EXPECT_EQ(proxy.RequestLines().size(), before + (c.ViaProxy ? 1 : 0));
  }
}

// A proxy that refuses, or wants credentials, gives the line of a failed
// fetch: no title, and the reason.
TEST(Proxy, RefusingProxiesFailTheFetch) {
  TScriptedServer tlsOrigin({TScript().Send(Page)}, TlsOrigin(TTestCerts::Shared().Trusted()));
  const std::string tlsUrl = "https://localhost:" + std::to_string(tlsOrigin.Port()) + "/";
  struct TCase {
    const char* Name;
    TTestProxy::TMode Mode;
    std::string Url;
    int StatusCode;
    std::string Error;
  } cases[] = {
      {"refuses http", TTestProxy::TMode::Refuse, "http://origin.invalid/", 403, ""},
      {"refuses the tunnel", TTestProxy::TMode::Refuse, tlsUrl, 0, "proxy failed"},
      {"wants credentials for http", TTestProxy::TMode::NeedsCredentials, "http://origin.invalid/", 407,
       "proxy failed"},
      {"wants credentials for the tunnel", TTestProxy::TMode::NeedsCredentials, tlsUrl, 0, "proxy failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestProxy proxy(c.Mode);
    const TPageInfo info = Fetch(c.Url, Options(proxy.Url()));
    EXPECT_EQ(info.StatusCode, c.StatusCode);
    EXPECT_EQ(http::FailureReason(info.Failure), c.Error);
    EXPECT_EQ(info.Title, "");
    EXPECT_EQ(proxy.RequestLines().size(), 1u);
  }
}

}  // namespace
