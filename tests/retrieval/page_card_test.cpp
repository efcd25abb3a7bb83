// The card fields through the whole retrieval, against loopback servers: a
// picture named relative to a page reached by redirections, and real pages
// of the shared corpus, read in place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "retrieval/page_info.h"
#include "tests/support/scripted_server.h"
#include "tests/support/whole_file.h"

namespace {

namespace fs = std::filesystem;
using tagloom::TPageInfo;
using testsupport::TScriptedServer;
using testsupport::TScript;
using testsupport::ReadFile;

// Runs whole retrievals against loopback servers and compares the card fields of the record that
// comes back. Fetch makes its own retriever on each call, so no retriever state passes from one
// fetch to the next. One test chains two servers to show which address a relative picture is
// resolved against; the other serves a corpus page, altered by its row's Change function, and
// compares four fields. The server callbacks hold the test's page by reference, so the page is
// declared before the server.
TPageInfo Fetch(const std::string& url) {
  http::TTransportOptions options;
  options.ReceiveTimeoutMs = 60000;
  options.DeadlineMs = 120000;
  tagloom::TPageRetriever retriever(options);
  TPageInfo info;
  retriever.GetPageInfo(url, info);
  return info;
}

std::string RequestPath(const std::string& request) {
  // For "GET /moved HTTP/1.1" start is 4 and the next blank is at 10, which gives the six
  // characters "/moved". Without any blank, npos + 1 wraps to 0 and the whole text comes back.
  const std::size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

TEST(PageCard, PictureResolvedAgainstTheAnswerAfterRedirections) {
  const std::string page =
      "<html><head><meta content='pic.png?a=1' property=og:image>"
      "<meta property=\"og:title\" content=\"Card\"><meta property=og:site_name content=Site></head><body>";
  TScriptedServer second([&](const std::string& request) {
    const std::string path = RequestPath(request);
    if (path == "/moved") return TScript().Send("HTTP/1.1 302 Found\r\nLocation: /new/page.html\r\n\r\n");
    if (path == "/new/page.html") return TScript().Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + page);
    return TScript().Send("HTTP/1.1 404 Not Found\r\n\r\n");
  });
  // The second server is made first because its address goes into this answer.
  TScriptedServer first({TScript().Send("HTTP/1.1 301 Moved\r\nLocation: " + second.Url("/moved") + "\r\n\r\n")});
  const TPageInfo info = Fetch(first.Url("/start"));
  ASSERT_EQ(info.StatusCode, 200);
  // Resolved against /new/page.html; resolving against /start or /moved would give /pic.png?a=1.
  EXPECT_EQ(info.Image, second.Url("/new/pic.png?a=1"));
  EXPECT_EQ(info.Title, "Card");
  EXPECT_EQ(info.SiteName, "Site");
}

struct TRealPage {
  const char* Name;
  const char* File;  // in the UTF-8 folder of the corpus
  // Applied to the file's bytes before they are served, so one file can give two different pages.
  std::string (*Change)(std::string page);
  std::string Title;
  std::string Description;
  std::string Image;
  std::string SiteName;
};

// googletest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the row's bytes.
void PrintTo(const TRealPage& p, std::ostream* out) { *out << p.Name; }

std::string AsItIs(std::string page) { return page; }

// The page as a site that gives its title only to cards would send it.
std::string WithoutTitleElement(std::string page) {
  const std::size_t start = page.find("<title>");
  const std::size_t end = page.find("</title>");
  // The 8 is the length of "</title>": in "a<title>T</title>b" start is 1 and end is 9, so 16
  // characters go and "ab" stays.
  if (start != std::string::npos && end != std::string::npos) page.erase(start, end + 8 - start);
  return page;
}

class RealPageCard : public ::testing::TestWithParam<TRealPage> {};

TEST_P(RealPageCard, GivesTheFieldsThePageHolds) {
  const TRealPage& p = GetParam();
  const fs::path file = fs::path(TAGLOOM_JPAGES_DIR).parent_path() / "world" / "UTF-8" / p.File;
  if (!fs::exists(file)) GTEST_SKIP() << "corpus not here: " << file;
  const std::string page = p.Change(ReadFile(file));
  // The request is ignored: whatever path is asked for gets the page.
  TScriptedServer server([&](const std::string&) {
    return TScript().Send("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n" + page);
  });
  const TPageInfo info = Fetch(server.Url("/article.html"));
  EXPECT_EQ(info.Title, p.Title);
  EXPECT_EQ(info.Description, p.Description);
  EXPECT_EQ(info.Image, p.Image);
  EXPECT_EQ(info.SiteName, p.SiteName);
}

const std::string NhkTitle = "NEWS WEB EASY|子どもへの体罰を禁止する法律ができる";
// Two parts, because the page breaks the line between them; the rows join them with one blank.
const std::string NhkDescription[] = {
    "子どもへの虐待をなくすための法律ができて、親が子どもを教育するために、たたいたり蹴ったりする体罰を禁止する"
    "ことになりました。",
    "最近、親に虐待..."};
const std::string ChosunDescription =
    "[부산=스포츠조선 선수민 기자] 롯데 자이언츠 베테랑 투수 노경은이 무너졌다.노경은은 27일 부산 사직구장에서 "
    "열린 키움 히어로즈와의 경기에 선..";

// Two files, each served as it is and without its title element. The second file shows the
// fallback best: its own title carries the site and section names, while the title expected
// without the element ends after the headline.
INSTANTIATE_TEST_SUITE_P(
    Corpus, RealPageCard,
    ::testing::Values(
        // The description's line break is white space, collapsed.
        TRealPage{"SiteNameAndPicture", "htmldate__nhk.or.jp.k100.html", AsItIs, NhkTitle,
                  NhkDescription[0] + " " + NhkDescription[1],
                  "https://www3.nhk.or.jp/news/easy/images/og-image.png", "NEWS WEB EASY"},
        TRealPage{"TitleFromOpenGraph", "htmldate__nhk.or.jp.k100.html", WithoutTitleElement, NhkTitle,
                  NhkDescription[0] + " " + NhkDescription[1],
                  "https://www3.nhk.or.jp/news/easy/images/og-image.png", "NEWS WEB EASY"},
        TRealPage{"OwnTitleAndDescriptionBesideCards", "htmldate__1694328145.html", AsItIs,
                  "[부산 Live] 노경은, 4⅓이닝 8실점 부진… 난타에 야수 실책 겹쳤다 - 조선닷컴 - 스포츠 > 스포츠 포토",
                  ChosunDescription, "https://image.chosun.com/sitedata/image/202008/27/2020082704284_0.jpg", ""},
        TRealPage{"OpenGraphTitleWithoutTitleElement", "htmldate__1694328145.html", WithoutTitleElement,
                  "[부산 Live] 노경은, 4⅓이닝 8실점 부진… 난타에 야수 실책 겹쳤다", ChosunDescription,
                  "https://image.chosun.com/sitedata/image/202008/27/2020082704284_0.jpg", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
