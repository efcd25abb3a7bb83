// The retrieval against real loopback servers: a scripted server for exact
// bytes and held connections, and Debian's nginx for real pages, redirections
// and https.

#include <gtest/gtest.h>

#include "http/http.h"
#include "retrieval/page_info.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

namespace {

using tagloom::TPageInfo;
using tagloom::TPageRetriever;
using testsupport::TNginxFixture;
using testsupport::TScriptedServer;
using testsupport::TTestCerts;
using testsupport::TScript;

// The last header lines of every request: the agent and the codings offered.
const std::string UserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\nAccept-Encoding: " +
                              http::AcceptedEncodings() + "\r\n";
const std::string Ok = "HTTP/1.1 200 OK\r\n";
const std::string TitleEuc = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xDA\xA1\xBC\xA5\xB8";
const std::string TitleSjis = "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83y\x81[\x83W";
const std::string TitleJis = "\x1B$BF|K\\8l$N%Z!<%8\x1B(B";
const std::string DescEuc = "\xC0\xE2\xCC\xC0\xCA\xB8\xA4\xC7\xA4\xB9";
const std::string DescSjis = "\x90\xE0\x96\xBE\x95\xB6\x82\xC5\x82\xB7";
const std::string DescJis = "\x1B$B@bL@J8$G$9\x1B(B";
const std::string Title = "日本語のページ";
const std::string Description = "説明文です";

// Long waits, so that a retrieval that did not see its answer end would run
// into the test's own time-out rather than finish by a receive time-out.
http::TTransportOptions PatientOptions() {
  http::TTransportOptions options;
  options.ReceiveTimeoutMs = 60000;
  options.DeadlineMs = 120000;
  options.CaFile = TTestCerts::Shared().CaFile();
  return options;
}

TPageInfo Fetch(const std::string& url, http::TTransportOptions options = PatientOptions()) {
  TPageRetriever retriever(std::move(options));
  TPageInfo info;
  retriever.GetPageInfo(url, info);
  return info;
}

TEST(ScriptedServerRetrieval, SendsTheRequestByteForByte) {
  TScriptedServer server({TScript().Send(Ok + "Content-Length: 22\r\n\r\n<title>Exact</title>\r\n")});
  const TPageInfo info = Fetch(server.Url("/a/b.html?x=1&y=2"));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], "GET /a/b.html?x=1&y=2 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                      std::to_string(server.Port()) + "\r\n" + UserAgent + "\r\n");
  EXPECT_EQ(info.Status, "HTTP/1.1 200 OK");
  EXPECT_EQ(info.Title, "Exact");
}

// The server keeps the connection open after each answer, as a keep-alive
// server does; each retrieval must end by what it has received.
TEST(ScriptedServerRetrieval, BodyInFirstBlockIsOneReceiverCall) {
  TScriptedServer server({TScript().Send(Ok + "\r\n<title>T</title><body>" + std::string(3000, 'x')).Hold()});
  int calls = 0;
  TPageRetriever retriever(PatientOptions(), [&](const http::TRequest& request,
                                                 const http::TReceiveEvent& receiver,
                                                 const http::TTransportOptions& options) {
    return http::SendAndReceive(request, [&](const char* data, int count) {
      ++calls;
      return receiver(data, count);
    }, options);
  });
  TPageInfo info;
  retriever.GetPageInfo(server.Url("/"), info);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(info.Title, "T");
}

TEST(ScriptedServerRetrieval, AnswerWithoutBodyEndsByItsLength) {
  const std::string page = "<title>Feed</title>";
  TScriptedServer server({TScript()
                             .Send(Ok + "Content-Length: " + std::to_string(page.size()) + "\r\n\r\n")
                             .Pause(30)
                             .Send(page)
                             .Hold()});
  EXPECT_EQ(Fetch(server.Url("/")).Title, "Feed");
}

TEST(ScriptedServerRetrieval, ChunkedAnswerInSmallBlocks) {
  const std::string answer = Ok + "Content-Type: text/html; charset=EUC-JP\r\n"
                                  "Transfer-Encoding: chunked\r\n\r\n"
                                  "a\r\n<title>\xC6\xFC\xCB\r\n"
                                  "13\r\n\xDC\xB8\xEC\xA4\xCE\xA5\xDA\xA1\xBC\xA5\xB8</title>\r\n"
                                  "0\r\n\r\n";
  TScriptedServer server({TScript().SendBlocks(answer, 7, 2).Hold()});
  const TPageInfo info = Fetch(server.Url("/"));
  EXPECT_EQ(info.Charset, "EUC-JP");
  EXPECT_EQ(info.Title, Title);
}

TEST(ScriptedServerRetrieval, EndlessAnswerIsHeldToTheLimit) {
  std::string filler(3 << 20, 'f');
  filler.replace(2 << 20, 16, "<title>T</title>");
  TScriptedServer server({TScript().Send(Ok + "\r\n").SendBlocks(filler, 1 << 16).Hold()});
  const TPageInfo info = Fetch(server.Url("/"));
  EXPECT_EQ(info.StatusCode, 200);
  EXPECT_EQ(info.Title, "");
}

TEST(ScriptedServerRetrieval, RedirectionsAcrossServers) {
  // The second server keeps its connection open after the redirection, so
  // the next request comes over it.
  TScriptedServer second({
      TScript()
          .Send("HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 0\r\n\r\n")
          .Then(TScript().Send(Ok + "Content-Length: 16\r\n\r\n<title>F</title>").Hold()),
  });
  TScriptedServer first({TScript().Send("HTTP/1.0 301 Moved Permanently\r\nLocation: " +
                                       second.Url("/next") + "\r\n\r\n")});
  const TPageInfo info = Fetch(first.Url("/start"));
  EXPECT_EQ(info.Url, second.Url("/next"));
  EXPECT_EQ(info.Host, second.Host());
  EXPECT_EQ(info.Page, "/final");
  EXPECT_EQ(info.Title, "F");
  const std::string hostLine = "Host: " + second.Host() + "\r\n";
  ASSERT_EQ(second.Requests().size(), 2u);
  EXPECT_EQ(second.Requests()[0], "GET /next HTTP/1.1\r\n" + hostLine + UserAgent + "\r\n");
  EXPECT_EQ(second.Requests()[1], "GET /final HTTP/1.1\r\n" + hostLine + UserAgent + "\r\n");
  EXPECT_EQ(second.Connections(), 1);
}

// Address lines as a user writes them and the request each gives, as a
// browser would send it: names in their ASCII form, path and query
// percent-encoded, tabs and line ends gone, no fragment, the scheme in any
// case, user information off the host (and sent only over https).
TEST(ScriptedServerRetrieval, AddressLinesGiveTheRequestsBrowsersSend) {
  const auto& certs = TTestCerts::Shared();
  TScriptedServer plain([](const std::string&) { return TScript().Send("HTTP/1.1 404 Not Found\r\n\r\n"); });
  TScriptedServer tls([](const std::string&) { return TScript().Send("HTTP/1.1 404 Not Found\r\n\r\n"); },
                     {.CertFile = certs.Trusted().CertFile, .KeyFile = certs.Trusted().KeyFile});
  const std::string p = std::to_string(plain.Port());
  const std::string t = std::to_string(tls.Port());
  auto options = PatientOptions();
  // The names below lead to the loopback servers, as a hosts file entry would.
  options.Resolve = {"xn--wgv71a119e.jp:" + p + ":127.0.0.1", "example.test:" + p + ":127.0.0.1"};
  struct TCase {
    std::string Line;
    std::string RequestLine;
    std::string HostLine;
    std::string Credentials = {};  // an Authorization line
  } cases[] = {
      {"http://日本語.jp:" + p + "/", "GET / HTTP/1.1", "xn--wgv71a119e.jp:" + p},
      {"http://example.test:" + p + "/日本/a b?q=値#frag", "GET /%E6%97%A5%E6%9C%AC/a%20b?q=%E5%80%A4 HTTP/1.1",
       "example.test:" + p},
      {"HTTP://EXAMPLE.TEST:" + p + "/Path", "GET /Path HTTP/1.1", "example.test:" + p},
      {"http://example.test:" + p + "/a\tb\nc\rd", "GET /abcd HTTP/1.1", "example.test:" + p},
      {"http://example.test:" + p + "/q?x=\"<>'`{} ", "GET /q?x=%22%3C%3E%27`{} HTTP/1.1", "example.test:" + p},
      {"http://example.test:" + p + "/\"<>`{}/%7e%zz", "GET /%22%3C%3E%60%7B%7D/%7e%zz HTTP/1.1",
       "example.test:" + p},
      {"http://example.test:" + p + "/a/./b/../c", "GET /a/c HTTP/1.1", "example.test:" + p},
      {"http://user:pw@127.0.0.1:" + p + "/", "GET / HTTP/1.1", "127.0.0.1:" + p},
      {"https://us%65r:p%40ss@localhost:" + t + "/s", "GET /s HTTP/1.1", "localhost:" + t,
       "Authorization: Basic dXNlcjpwQHNz\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    TScriptedServer& server = c.Line.find(":" + t + "/") != std::string::npos ? tls : plain;
    const std::size_t before = server.Requests().size();
    const TPageInfo info = Fetch(c.Line, options);
    EXPECT_EQ(info.StatusCode, 404) << http::FailureReason(info.Failure);
    ASSERT_EQ(server.Requests().size(), before + 1);
    EXPECT_EQ(server.Requests().back(), c.RequestLine + "\r\nHost: " + c.HostLine + "\r\n" + c.Credentials +
                                            UserAgent + "\r\n");
    // The record keeps the line as written, without the blanks at its end.
    EXPECT_EQ(info.Url, c.Line.substr(0, c.Line.find_last_not_of(' ') + 1));
    EXPECT_EQ(info.Input, c.Line);
  }
}

// An international name goes to TLS in its ASCII form: the server name the
// client sends and the name the certificate must hold.
TEST(ScriptedServerRetrieval, InternationalNameOverTls) {
  const auto& certs = TTestCerts::Shared();
  struct TCase {
    const char* Name;
    const testsupport::TCertPair& Certs;
    int StatusCode;
    std::string Error;
  } cases[] = {{"certificate for the ASCII form", certs.International(), 200, ""},
               {"certificate for another name", certs.Trusted(), 0, "certificate for another name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedServer server({TScript().Send(Ok + "Content-Length: 18\r\n\r\n<title>IDN</title>")},
                           {.CertFile = c.Certs.CertFile, .KeyFile = c.Certs.KeyFile});
    auto options = PatientOptions();
    options.Resolve = {"xn--wgv71a119e.jp:" + std::to_string(server.Port()) + ":127.0.0.1"};
    const TPageInfo info = Fetch("https://日本語.jp:" + std::to_string(server.Port()) + "/", options);
    EXPECT_EQ(info.StatusCode, c.StatusCode);
    EXPECT_EQ(http::FailureReason(info.Failure), c.Error);
    EXPECT_EQ(info.Title, c.StatusCode == 200 ? "IDN" : "");
    server.Stop();
    EXPECT_EQ(server.ServerNames(), std::vector<std::string>{"xn--wgv71a119e.jp"});
  }
}

// Each answer is complete by its own framing while the server holds the
// connection open: the retrieval ends with it instead of waiting for a close.
TEST(ScriptedServerRetrieval, AnswerEndsByItsFraming) {
  struct TCase {
    const char* Name;
    std::string Answer;
    int StatusCode;
    std::string Title;
  } cases[] = {
      {"length", Ok + "Content-Length: 16\r\n\r\n<title>L</title>", 200, "L"},
      {"length zero", "HTTP/1.1 302 Found\r\ncontent-length:0\r\n\r\n", 302, ""},
      {"last chunk", Ok + "Transfer-Encoding: chunked\r\n\r\n3;a=b\r\n<ti\r\n0d\r\ntle>C</title>\r\n00 ; x\r\n\r\n",
       200, "C"},
      {"chunked wins over length",
       Ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n<title>W</title>\r\n0\r\n\r\n", 200,
       "W"},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
      {"not modified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", 304, ""},
      {"interim answer first",
       "HTTP/1.1 100 Continue\r\n\r\n" + Ok + "Content-Length: 16\r\n\r\n<title>I</title>", 200, "I"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedServer server({TScript().Send(c.Answer).Hold()});
    const TPageInfo info = Fetch(server.Url("/"));
    EXPECT_EQ(info.StatusCode, c.StatusCode);
    EXPECT_EQ(info.Title, c.Title);
    EXPECT_EQ(info.Failure, http::TFailure::None);
  }
}

TEST(ScriptedServerRetrieval, TlsWithTrustedCertificate) {
  const auto& certs = TTestCerts::Shared();
  TScriptedServer server({TScript().Send(Ok + "Content-Length: 18\r\n\r\n<title>TLS</title>")},
                        {.CertFile = certs.Trusted().CertFile, .KeyFile = certs.Trusted().KeyFile});
  const TPageInfo info = Fetch(server.Url("/s"));
  EXPECT_EQ(info.Url.substr(0, 8), "https://");
  EXPECT_EQ(info.StatusCode, 200);
  EXPECT_EQ(info.Title, "TLS");
}

TEST(ScriptedServerRetrieval, UntrustedCertificateIsRefused) {
  const auto& certs = TTestCerts::Shared();
  TScriptedServer server({TScript().Send(Ok + "Content-Length: 18\r\n\r\n<title>TLS</title>")},
                        {.CertFile = certs.SelfSigned().CertFile, .KeyFile = certs.SelfSigned().KeyFile});
  const TPageInfo info = Fetch(server.Url("/s"));
  EXPECT_EQ(info.Host, server.Host());
  EXPECT_EQ(info.Page, "/s");
  EXPECT_EQ(info.Status, "");
  EXPECT_EQ(info.StatusCode, 0);
  EXPECT_TRUE(server.Requests().empty());
}

// Real pages from nginx.
struct TPageCase {
  const char* Name;
  testsupport::TNginxLocation Location;  // Match is "= /<Name>.html"
  std::string Bytes;
  TPageInfo Expected;  // Url, Host, Page, Status and StatusCode are checked apart
};

std::string Html(const std::string& meta, const std::string& title, const std::string& description) {
  return "<html><head>" + meta + "\n<title>" + title + "</title>\n<meta name=\"description\" content=\"" +
         description + "\">\n</head>\n<body>\n<p>text</p>\n</body></html>\n";
}

std::vector<TPageCase> PageCases() {
  auto meta = [](const std::string& charset) {
    return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">";
  };
  return {
      {"EucInHeader", {.ContentType = "text/html; charset=EUC-JP"}, Html("", TitleEuc, DescEuc),
       {.ContentType = "text/html", .Charset = "EUC-JP", .Title = Title, .Description = Description}},
      {"EucInPage", {.ContentType = "text/html"}, Html(meta("euc-jp"), TitleEuc, DescEuc),
       {.ContentType = "text/html", .Charset = "euc-jp", .Title = Title, .Description = Description}},
      {"SjisInHeader", {.ContentType = "text/html; charset=Shift_JIS"}, Html("", TitleSjis, DescSjis),
       {.ContentType = "text/html", .Charset = "Shift_JIS", .Title = Title, .Description = Description}},
      {"SjisInPageWithoutHeaderType", {.NoContentType = true}, Html(meta("Shift_JIS"), TitleSjis, DescSjis),
       {.ContentType = "text/html", .Charset = "Shift_JIS", .Title = Title, .Description = Description}},
      {"JisInHeader", {.ContentType = "text/html; charset=ISO-2022-JP"}, Html("", TitleJis, DescJis),
       {.ContentType = "text/html", .Charset = "ISO-2022-JP", .Title = Title, .Description = Description}},
      {"JisWithoutCharset", {.ContentType = "text/html"}, Html("", TitleJis, DescJis),
       {.ContentType = "text/html", .Title = Title, .Description = Description}},
      {"Utf8InHeader", {.ContentType = "text/html; charset=UTF-8"}, Html("", Title + " 𠮷", Description),
       {.ContentType = "text/html", .Charset = "UTF-8", .Title = Title + " 𠮷", .Description = Description}},
      {"Utf8InPage", {.ContentType = "text/html"}, Html(meta("utf-8"), Title, Description),
       {.ContentType = "text/html", .Charset = "utf-8", .Title = Title, .Description = Description}},
      {"FeedWithoutBody", {.ContentType = "application/atom+xml; charset=utf-8"},
       "<?xml version=\"1.0\"?><feed><title>" + Title + "</title></feed>",
       {.ContentType = "application/atom+xml", .Charset = "utf-8", .Title = Title}},
  };
}

class NginxPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<testsupport::TNginxLocation> locations;
    for (auto c : PageCases()) {
      c.Location.Match = std::string("= /") + c.Name + ".html";
      locations.push_back(c.Location);
    }
    Server = new TNginxFixture(locations, {.Tls = &TTestCerts::Shared().Trusted()});
    for (const auto& c : PageCases()) Server->WriteFile(std::string(c.Name) + ".html", c.Bytes);
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  static TNginxFixture* Server;
};

TNginxFixture* NginxPages::Server = nullptr;

TEST_F(NginxPages, EachEncodingWithAndWithoutDeclaration) {
  for (const auto& c : PageCases()) {
    SCOPED_TRACE(c.Name);
    const std::string page = std::string("/") + c.Name + ".html";
    const TPageInfo info = Fetch(Server->HttpUrl(page));
    EXPECT_EQ(info.Url, Server->HttpUrl(page));
    EXPECT_EQ(info.Host, "127.0.0.1:" + std::to_string(Server->HttpPort()));
    EXPECT_EQ(info.Page, page);
    EXPECT_EQ(info.Status, "HTTP/1.1 200 OK");
    EXPECT_EQ(info.StatusCode, 200);
    EXPECT_EQ(info.ContentType, c.Expected.ContentType);
    EXPECT_EQ(info.Charset, c.Expected.Charset);
    EXPECT_EQ(info.Title, c.Expected.Title);
    EXPECT_EQ(info.Description, c.Expected.Description);
  }
}

TEST_F(NginxPages, OverHttps) {
  const TPageInfo info = Fetch(Server->HttpsUrl("/SjisInHeader.html"));
  EXPECT_EQ(info.Host, "localhost:" + std::to_string(Server->HttpsPort()));
  EXPECT_EQ(info.StatusCode, 200);
  EXPECT_EQ(info.Title, Title);
}

TEST(NginxRedirections, ChainEndsAtThirdRequest) {
  // /r0 -> /r1 -> /r2 -> /page.html: the third answer names the page, which is not fetched.
  TNginxFixture server({
      {.Match = "= /r0", .ReturnCode = 301, .ReturnTarget = "/r1"},
      {.Match = "= /r1", .ReturnCode = 302, .ReturnTarget = "/r2"},
      {.Match = "= /r2", .ReturnCode = 301, .ReturnTarget = "/page.html"},
  });
  server.WriteFile("page.html", Html("", "Page", "here"));
  const TPageInfo two = Fetch(server.HttpUrl("/r1"));
  EXPECT_EQ(two.Url, server.HttpUrl("/page.html"));
  EXPECT_EQ(two.Page, "/page.html");
  EXPECT_EQ(two.StatusCode, 200);
  EXPECT_EQ(two.Title, "Page");
  EXPECT_EQ(two.Description, "here");
  const TPageInfo three = Fetch(server.HttpUrl("/r0"));
  EXPECT_EQ(three.Url, server.HttpUrl("/page.html"));
  EXPECT_EQ(three.Page, "/r2");
  EXPECT_EQ(three.Status, "HTTP/1.1 301 Moved");
  EXPECT_EQ(three.StatusCode, 301);
  EXPECT_EQ(three.Title, "");
}

// A target with a Japanese path, sent by nginx as raw UTF-8, is asked for
// percent-encoded, as a browser asks for it.
TEST(NginxRedirections, JapanesePathIsFollowed) {
  TNginxFixture server({{.Match = "= /old", .ReturnCode = 301, .ReturnTarget = "/日本語/ページ.html"}});
  server.WriteFile("日本語/ページ.html", Html("", "Moved", "here"));
  const TPageInfo info = Fetch(server.HttpUrl("/old"));
  EXPECT_EQ(info.Url, server.HttpUrl("/%E6%97%A5%E6%9C%AC%E8%AA%9E/%E3%83%9A%E3%83%BC%E3%82%B8.html"));
  EXPECT_EQ(info.StatusCode, 200);
  EXPECT_EQ(info.Title, "Moved");
}

// Many sites answer http with 308 to https, and forms with 303.
TEST(NginxRedirections, SeeOtherAndPermanentRedirectAreFollowed) {
  TNginxFixture server({{.Match = "= /other", .ReturnCode = 303, .ReturnTarget = "/page.html"},
                       {.Match = "= /moved", .ReturnCode = 308, .ReturnTarget = "/page.html"}});
  server.WriteFile("page.html", Html("", "Page", "here"));
  for (const char* path : {"/other", "/moved"}) {
    SCOPED_TRACE(path);
    const TPageInfo info = Fetch(server.HttpUrl(path));
    EXPECT_EQ(info.StatusCode, 200);
    EXPECT_EQ(info.Page, "/page.html");
    EXPECT_EQ(info.Title, "Page");
  }
}

TEST(NginxTls, UntrustedCertificateIsRefused) {
  TNginxFixture server({}, {.Tls = &TTestCerts::Shared().SelfSigned()});
  server.WriteFile("page.html", Html("", "Page", "here"));
  const TPageInfo info = Fetch(server.HttpsUrl("/page.html"));
  EXPECT_EQ(info.Page, "/page.html");
  EXPECT_EQ(info.StatusCode, 0);
  EXPECT_EQ(info.Title, "");
  // The same server over plain http answers, so it was the certificate.
  EXPECT_EQ(Fetch(server.HttpUrl("/page.html")).Title, "Page");
}

}  // namespace
