// tagloom-cli --links: the addresses of an HTML document's links as the
// input, run through the real executable against a loopback server that
// answers every path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scripted_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

using testsupport::ReadFile;
using testsupport::TScript;
using testsupport::TScriptedServer;
using testsupport::WriteFile;

using TResult = testsupport::TRunResult;

// Every path is a page; nothing here checks titles, only which addresses
// were asked for and in what order.
TScript AnyPage(const std::string&) {
  const std::string body = "<title>t</title><body>";
  return TScript().Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class CliLinksTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name, const std::string& bytes) const {
    WriteFile(FDir / name, bytes);
    return FDir / name;
  }

  // tagloom-cli writing each line's address, with an empty settings file.
  TResult Run(const std::vector<std::string>& args) const {
    WriteFile(FDir / "empty.ini", "");
    std::vector<std::string> words = {TAGLOOM_CLI_PATH, "--settings", FDir / "empty.ini", "--no-date",
                                      "--template",     "#URL#",      "-q"};
    words.insert(words.end(), args.begin(), args.end());
    testsupport::TProgramIo io;
    io.Out = FDir / "stdout";
    io.Err = FDir / "stderr";
    return testsupport::RunProgram(words, io);
  }

  testsupport::TTempDir FDir{"tagloom-cli-links-"};
  TScriptedServer FServer{AnyPage};
  const std::string FHost = FServer.Host();
};

// A browser's bookmarks export: folders, a bookmarklet, place:, file:, ftp:
// and mailto: links, a duplicate, icons as data: addresses, a non-ASCII path.
TEST_F(CliLinksTest, BookmarksExport) {
  const std::string exported =
      Replaced(ReadFile(std::string(TAGLOOM_CLI_FIXTURES) + "/bookmarks.html"), "@HOST@", FHost);
  const TResult result = Run({"--links", File("bookmarks.html", exported)});
  EXPECT_EQ(result.Status, 0) << result.Err;
  const std::string origin = "http://" + FHost;
  EXPECT_EQ(result.Out, origin + "/news?id=1&lang=ja\n" +
                            origin + "/%E6%97%A5%E6%9C%AC%E8%AA%9E/%E3%83%9A%E3%83%BC%E3%82%B8\n" +
                            origin + "/Article\n" + origin + "/blog/\n" + origin + "/spaced\n" + origin + "/last\n");
  EXPECT_EQ(FServer.Connections(), 6);
}

// A saved page: links resolved against its <base>; script, mail and
// commented-out links, links inside scripts and templates, <area> and
// anchors without href are no addresses.
TEST_F(CliLinksTest, SavedPageWithBase) {
  const std::string page =
      "<!doctype html><html><head><title>Saved</title>\n"
      "<base href=\"http://" + FHost + "/docs/guide/\"><base href=\"http://" + FHost + "/ignored/\">\n"
      "<script>document.write('<a href=\"/in-script\">x</a>');</script></head><body>\n"
      "<a name=\"top\">no href</a>\n"
      "<A HREF='intro.html'>relative</A>\n"
      "<a href=\"../api/?q=a b&amp;n=1\">up a folder</a>\n"
      "<a href=\"/root\">from the root</a>\n"
      "<a href=\"#top\">to the top</a>\n"
      "<a href=\"javascript:void(0)\" onclick=\"go()\">script</a>\n"
      "<a href=\" JavaScript:alert(1)\">script with a blank</a>\n"
      "<a href=\"mailto:a@b.example\">mail</a>\n"
      "<!-- <a href=\"/commented\">commented out</a> -->\n"
      "<template><a href=\"/templated\">not the document's</a></template>\n"
      "<map><area href=\"/area\"></map>\n"
      "<a href=\"intro.html\">the same again</a>\n"
      "<a href=\"//" + FHost + "/other-host\">scheme-relative</a>\n"
      "<a href=\"http://" + FHost + "/absolute\">absolute</a>\n"
      "</body></html>\n";
  const TResult result = Run({"--links", File("saved.html", page)});
  EXPECT_EQ(result.Status, 0) << result.Err;
  const std::string origin = "http://" + FHost;
  EXPECT_EQ(result.Out, origin + "/docs/guide/intro.html\n" + origin + "/docs/api/?q=a%20b&n=1\n" + origin +
                            "/root\n" + origin + "/docs/guide/#top\n" + origin + "/other-host\n" + origin +
                            "/absolute\n");
}

// Without a <base> a document read from a file has no address for its
// relative links: only the absolute ones come out. A document that declares
// no encoding is read as a page served without a charset: Shift_JIS bytes
// in an href are Japanese characters.
TEST_F(CliLinksTest, NoBaseAndUndeclaredEncoding) {
  const std::string sjisText = "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83y\x81[\x83W";  // 日本語のページ
  std::string page = "<html><body><p>";
  for (int i = 0; i < 20; ++i) page += sjisText;
  page += "</p><a href=\"relative.html\">x</a><a href=\"http://" + FHost + "/\x93\xFA\x96{\">" + sjisText +
          "</a></body></html>";
  const TResult result = Run({"--links", File("sjis.html", page)});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, "http://" + FHost + "/%E6%97%A5%E6%9C%AC\n");
}

// The document's links stand where --links stands among the other inputs.
TEST_F(CliLinksTest, InItsPlaceAmongTheInputs) {
  const std::string origin = "http://" + FHost;
  const std::string doc = File("doc.html", "<a href=\"" + origin + "/b\">b</a><a href=\"" + origin + "/c\">c</a>");
  const std::string list = File("list.txt", origin + "/d\n");
  const TResult result = Run({origin + "/a", "--links", doc, list, "--links", File("none.html", "<p>no links")});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, origin + "/a\n" + origin + "/b\n" + origin + "/c\n" + origin + "/d\n");
  // A document without links: no line, no fetch, no standard input read.
  const TResult empty = Run({"--links", File("none.html", "<p>no links")});
  EXPECT_EQ(empty.Status, 0) << empty.Err;
  EXPECT_EQ(empty.Out, "");
}

TEST_F(CliLinksTest, UsageErrors) {
  const std::string tooLarge = FDir / "large.html";
  {
    WriteFile(tooLarge, "<a href=\"http://" + FHost + "/x\">x</a>");
    std::filesystem::resize_file(tooLarge, (std::uintmax_t{64} << 20) + 1);
  }
  const std::string good = File("good.html", "<a href=\"http://" + FHost + "/x\">x</a>");
  struct TCase {
    std::vector<std::string> Args;
    std::string Error;
  } cases[] = {
      {{"--links", FDir / "missing.html"},
       "tagloom-cli: cannot read file for --links '" + (FDir / "missing.html") + "': No such file or directory\n"},
      {{"--links", FDir.Path().string()},
       "tagloom-cli: cannot read file for --links '" + FDir.Path().string() + "': Is a directory\n"},
      {{good, "--links", tooLarge}, "tagloom-cli: cannot read '" + tooLarge + "' for --links: larger than 64 MiB\n"},
      {{"--links"}, "tagloom-cli: option '--links' needs a value (FILE)\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.back());
    const TResult result = Run(c.Args);
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err.rfind(c.Error, 0), 0u) << result.Err;
  }
  EXPECT_EQ(FServer.Connections(), 0);
  // At the bound itself the document is read.
  std::filesystem::resize_file(tooLarge, std::uintmax_t{64} << 20);
  const TResult atBound = Run({"--links", tooLarge});
  EXPECT_EQ(atBound.Status, 0) << atBound.Err;
  EXPECT_EQ(atBound.Out, "http://" + FHost + "/x\n");
}

}  // namespace
