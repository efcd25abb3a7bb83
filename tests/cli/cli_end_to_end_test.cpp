// tagloom-cli as a user runs it: the real executable against nginx and a
// scripted server on loopback, its exit status, standard output and error.
// Each test runs a copy of the executable in a folder of its own, so a
// Tagloom.ini that a user's window left beside the built one cannot change
// the results.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scripted_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_proxy.h"
#include "tests/support/whole_file.h"


namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

using TResult = testsupport::TRunResult;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FProgram = Path("tagloom-cli");
    // This overload throws when the copy fails, so a missing executable ends the test here and not
    // later with a confusing status.
    std::filesystem::copy_file(TAGLOOM_CLI_PATH, FProgram);
  }
  std::string Path(const std::string& name) const { return FDir / name; }

  // Returns the path, so a file can be written right inside an argument list.
  std::string File(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name);
  }

  // Runs tagloom-cli with `args` and `input` on standard input. With
  // `terminalStderr` its standard error is a pseudo terminal. Standard output
  // goes to `output` when one is named (and is not read back).
  TResult Run(const std::vector<std::string>& args, const std::string& input = "",
              bool terminalStderr = false, const std::string& output = "") const {
    testsupport::TProgramIo io = Streams(input);
    if (!output.empty()) io.Out = output;
    int master = -1, slave = -1;
    if (terminalStderr) {
      EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      EXPECT_EQ(fcntl(master, F_SETFD, FD_CLOEXEC), 0);
      io.ErrFd = slave;
    }
    TResult result;
    const pid_t pid = testsupport::StartProgram(Words(args), io);
    if (terminalStderr) {
      close(slave);
      // Read the terminal while the program runs, so it never blocks on it.
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program has closed its side
        result.Err.append(buffer, static_cast<std::size_t>(n));
      }
      close(master);
    }
    result.Status = testsupport::WaitForExit(pid);
    if (output.empty()) result.Out = ReadFile(io.Out);
    if (!terminalStderr) result.Err = ReadFile(io.Err);
    return result;
  }

  // Starts tagloom-cli with `args`, standard input from `input`, standard
  // output to `outFd` (or the file "stdout") and standard error to the file
  // "stderr"; does not wait.
  pid_t Spawn(const std::vector<std::string>& args, const std::string& input, int outFd = -1) const {
    testsupport::TProgramIo io = Streams(input);
    io.OutFd = outFd;
    return testsupport::StartProgram(Words(args), io);
  }

  // The files "stdin" (holding `input`), "stdout" and "stderr" as a run's
  // standard streams.
  testsupport::TProgramIo Streams(const std::string& input) const {
    WriteFile(Path("stdin"), input);
    testsupport::TProgramIo io;
    io.In = Path("stdin");
    io.Out = Path("stdout");
    io.Err = Path("stderr");
    return io;
  }

  // Every run fetches: the page cache has tests of its own.
  std::vector<std::string> Words(const std::vector<std::string>& args) const {
    std::vector<std::string> words = {FProgram, "--no-cache"};
    words.insert(words.end(), args.begin(), args.end());
    return words;
  }

  // The names in the test's folder that are left of temporary output files.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".tagloom-") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  testsupport::TTempDir FDir{"tagloom-cli-test-"};
  std::string FProgram;  // the copy that runs
};

// EUC-JP bytes of 日本語.
const std::string EucJapanese = "\xC6\xFC\xCB\xDC\xB8\xEC";

class CliNginxTest : public CliTest {
 protected:
  static void SetUpTestSuite() {
    Nginx = new testsupport::TNginxFixture(
        {{.Match = "= /euc.html", .ContentType = "text/html; charset=EUC-JP"},
         {.Match = "= /gone.html", .ReturnCode = 410, .ReturnTarget = "gone"}},
        {.Tls = &testsupport::TTestCerts::Shared().Trusted()});
    Nginx->WriteFile("a.html",
                     "<html><head><title>Alpha</title>\n<meta name=\"description\" content=\"First page\">"
                     "</head><body>a</body></html>");
    Nginx->WriteFile("euc.html", "<html><head><title>" + EucJapanese + "</title></head><body></body></html>");
    Nginx->WriteFile("notitle.html", "<html><head></head><body>no title</body></html>");
    Nginx->WriteFile("lines.html", "<html><head><title>\r\nTwo\r\nLines</title></head><body></body></html>");
    Nginx->WriteFile("card.html",
                     "<html><head><title>Shop \"Best\" & Co</title>\n"
                     "<meta content=\"x <img src=x onerror=alert(1)// y\" name=\"description\">\n"
                     "<meta property='og:image' content='img/a b.png'>\n"
                     "<meta property=og:site_name content=\"Shop\x1B[31m\">\n</head><body></body></html>");
  }
  static void TearDownTestSuite() {
    delete Nginx;
    Nginx = nullptr;
  }
  static testsupport::TNginxFixture* Nginx;
};

testsupport::TNginxFixture* CliNginxTest::Nginx = nullptr;

TEST_F(CliNginxTest, WritesOneLineAnAddressInInputOrder) {
  const testsupport::TRefusedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";
  const std::string list = Nginx->HttpUrl("/a.html") + "\n" + Nginx->HttpUrl("/euc.html") + "\n\n" +
                           "ftp://example.com/\n" + Nginx->HttpUrl("/notitle.html?x=1&y=2") + "\n" +
                           refused + "\n" + Nginx->HttpUrl("/lines.html") + "\n";
  const TResult result =
      Run({"--no-date", "--template", "#URL#|#TITLE#|#DESCRIPTION#|#STATUS#", File("list.txt", list)});
  EXPECT_EQ(result.Status, 1) << result.Err;
  // No progress bar (standard error is no terminal): only the closing line.
  EXPECT_EQ(result.Err, "tagloom-cli: 2 of 7 lines failed: 1 connection failed, 1 not an http or https address\n");
  EXPECT_EQ(result.Out,
            Nginx->HttpUrl("/a.html") + "|Alpha|First page|HTTP/1.1 200 OK\n" +
                Nginx->HttpUrl("/euc.html") + "|日本語||HTTP/1.1 200 OK\n" +
                "\n" +
                "ftp://example.com/|ftp://example.com/||\n" +
                Nginx->HttpUrl("/notitle.html?x=1&y=2") + "|" + Nginx->HttpUrl("/notitle.html?x=1&amp;y=2") +
                "||HTTP/1.1 200 OK\n" +
                refused + "|" + refused + "||\n" +
                Nginx->HttpUrl("/lines.html") + "|Two Lines||HTTP/1.1 200 OK\n");
}

// Fields of a page and of the address line stay inside the element text and
// double-quoted attributes of the template.
TEST_F(CliNginxTest, FieldsAreSafeInTheTemplate) {
  const testsupport::TRefusedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port());
  const std::string list = Nginx->HttpUrl("/card.html") + "\n" + refused + "/\"><img src=x onerror=alert(1)>\n";
  const TResult result = Run({"--no-date", "--template",
                              "<a href=\"#URL#\"><img src=\"#IMAGE#\" alt=\"\">#TITLE#|#DESCRIPTION#|#SITENAME#</a>",
                              File("list.txt", list)});
  EXPECT_EQ(result.Status, 1) << result.Err;
  EXPECT_EQ(result.Out,
            "<a href=\"" + Nginx->HttpUrl("/card.html") + "\"><img src=\"" + Nginx->HttpUrl("/img/a%20b.png") +
                "\" alt=\"\">Shop &quot;Best&quot; &amp; Co|x &lt;img src=x onerror=alert(1)// y|Shop[31m</a>\n"
                "<a href=\"" + refused + "/%22%3E%3Cimg%20src=x%20onerror=alert(1)%3E\"><img src=\"\" alt=\"\">" +
                refused + "/&quot;&gt;&lt;img src=x onerror=alert(1)&gt;||</a>\n");
}

// Going line by line also shows that breaks inside values are escaped: a raw one would cut an
// object in two, and parsing either half would throw. Empty output gives an empty list.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(nlohmann::json::parse(line));  // throws on anything that is not one JSON value
  }
  return lines;
}

TEST_F(CliNginxTest, JsonLinesInInputOrder) {
  const testsupport::TRefusedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";
  const std::string host = "127.0.0.1:" + std::to_string(Nginx->HttpPort());
  const std::string list = Nginx->HttpUrl("/a.html") + "\n" + Nginx->HttpUrl("/missing.html") + "\n" + refused +
                           "\n" + Nginx->HttpUrl("/card.html") + "\n" + Nginx->HttpUrl("/lines.html") + "\n" +
                           refused + "\xFF\\\n";
  const TResult result = Run({"--json", "--date-format", "yyyy-mm-dd", File("list.txt", list)});
  EXPECT_EQ(result.Status, 1) << result.Err;
  std::vector<nlohmann::json> lines;
  ASSERT_NO_THROW(lines = JsonLines(result.Out)) << result.Out;
  ASSERT_EQ(lines.size(), 6u) << result.Out;
  for (const nlohmann::json& line : lines) {
    ASSERT_TRUE(line.is_object());
    EXPECT_TRUE(line["statusCode"].is_number_integer()) << line;
    EXPECT_TRUE(std::regex_match(line["date"].get<std::string>(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")))
        << line;
  }
  const nlohmann::json good = {{"input", Nginx->HttpUrl("/a.html")}, {"url", Nginx->HttpUrl("/a.html")}, {"host", host}, {"page", "/a.html"},
                               {"status", "HTTP/1.1 200 OK"}, {"statusCode", 200}, {"contentType", "text/html"},
                               {"charset", ""}, {"title", "Alpha"}, {"description", "First page"}, {"image", ""},
                               {"siteName", ""}, {"date", lines[0]["date"]}, {"cached", false},
                               {"fetched", lines[0]["fetched"]}};
  EXPECT_EQ(lines[0], good);
  EXPECT_TRUE(std::regex_match(lines[0]["fetched"].get<std::string>(),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")))
      << lines[0];
  // A 404 is an answer, no failed fetch; a page without a title has none
  // (the address stands in for it only in templates).
  EXPECT_EQ(lines[1]["status"], "HTTP/1.1 404 Not");
  EXPECT_EQ(lines[1]["statusCode"], 404);
  EXPECT_EQ(lines[1]["title"], "");
  EXPECT_FALSE(lines[1].contains("error")) << lines[1];
  EXPECT_EQ(lines[2]["url"], refused);
  EXPECT_EQ(lines[2]["statusCode"], 0);
  EXPECT_EQ(lines[2]["title"], "");
  EXPECT_EQ(lines[2]["error"], "connection failed");
  EXPECT_EQ(lines[2]["errorCode"], "connect");
  // Plain text: nothing as entities.
  EXPECT_EQ(lines[3]["title"], "Shop \"Best\" & Co");
  EXPECT_EQ(lines[3]["description"], "x <img src=x onerror=alert(1)// y");
  EXPECT_EQ(lines[3]["image"], Nginx->HttpUrl("/img/a%20b.png"));
  EXPECT_EQ(lines[3]["siteName"], "Shop[31m");
  // A title's line breaks are white space, collapsed as document.title does.
  EXPECT_EQ(lines[4]["title"], "Two Lines");
  // A byte that is no UTF-8 comes out as U+FFFD; a backslash escaped.
  EXPECT_EQ(lines[5]["url"], refused + "\uFFFD\\");
  EXPECT_NE(result.Out.find(R"(\\")"), std::string::npos);

  const TResult noDate = Run({"--json", "--no-date", File("one.txt", Nginx->HttpUrl("/a.html") + "\n")});
  EXPECT_EQ(noDate.Status, 0) << noDate.Err;
  ASSERT_NO_THROW(lines = JsonLines(noDate.Out)) << noDate.Out;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].contains("date")) << lines[0];
  EXPECT_EQ(lines[0]["title"], "Alpha");
}

// The card page in each form --escape names, and how each kind of line comes
// out: a blank line gives an empty line (nothing under --json), a script line
// an empty address and title, a line without a scheme is fetched over https
// where TLS answers and over http where it does not, with that scheme in
// #URL#.
TEST_F(CliNginxTest, EachFormAndEachKindOfLine) {
  const std::string card = Nginx->HttpUrl("/card.html");
  const std::string cardList = File("card.txt", card + "\n");
  struct TCase {
    const char* Form;
    std::string Out;
  } cases[] = {
      {"markdown", "[Shop \"Best\" \\& Co](" + card + ") x \\<img src=x onerror=alert\\(1\\)// y " +
                       Nginx->HttpUrl("/img/a%20b.png") + "\n"},
      {"text", "[Shop \"Best\" & Co](" + card + ") x <img src=x onerror=alert(1)// y " +
                   Nginx->HttpUrl("/img/a%20b.png") + "\n"},
      {"html", "[Shop &quot;Best&quot; &amp; Co](" + card + ") x &lt;img src=x onerror=alert(1)// y " +
                   Nginx->HttpUrl("/img/a%20b.png") + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Form);
    const TResult result =
        Run({"--no-date", "--escape", c.Form, "--template", "[#TITLE#](#URL#) #DESCRIPTION# #IMAGE#", cardList});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Out, c.Out);
  }
  const TResult bad = Run({"--escape", "rtf", cardList});
  EXPECT_EQ(bad.Status, 2);
  EXPECT_EQ(bad.Out, "");

  const std::string schemeLess = "127.0.0.1:" + std::to_string(Nginx->HttpPort()) + "/a.html";
  const std::string tlsSchemeLess = "localhost:" + std::to_string(Nginx->HttpsPort()) + "/a.html";
  const std::string list =
      File("kinds.txt", "  \n javascript:alert(document.domain)\n  " + schemeLess + " \n" + tlsSchemeLess + "\n");
  const std::string caFile = testsupport::TTestCerts::Shared().CaFile();
  const TResult lines =
      Run({"--template", "<a href=\"#URL#\">#TITLE#</a>", "--date-format", "yyyy", "--ca-file", caFile, list});
  EXPECT_TRUE(std::regex_match(lines.Out, std::regex("\n<a href=\"\"></a>:\\[[0-9]{4}\\]\n<a href=\"http://" +
                                                         schemeLess + "\">Alpha</a>:\\[[0-9]{4}\\]\n" +
                                                         "<a href=\"https://" + tlsSchemeLess +
                                                         "\">Alpha</a>:\\[[0-9]{4}\\]\n")))
      << lines.Out;
  const TResult json = Run({"--json", "--no-date", "--ca-file", caFile, list});
  std::vector<nlohmann::json> objects;
  ASSERT_NO_THROW(objects = JsonLines(json.Out)) << json.Out;
  ASSERT_EQ(objects.size(), 3u) << json.Out;
  EXPECT_EQ(objects[2]["url"], "https://" + tlsSchemeLess);
  EXPECT_EQ(objects[2]["title"], "Alpha");
  EXPECT_EQ(objects[0]["input"], " javascript:alert(document.domain)");
  EXPECT_EQ(objects[0]["url"], "");
  EXPECT_EQ(objects[0]["title"], "");
  EXPECT_EQ(objects[0]["errorCode"], "not-http");
  EXPECT_EQ(objects[1]["input"], "  " + schemeLess + " ");
  EXPECT_EQ(objects[1]["url"], "http://" + schemeLess);
  EXPECT_EQ(objects[1]["title"], "Alpha");
  EXPECT_FALSE(objects[1].contains("errorCode"));
}

TEST_F(CliNginxTest, DefaultLineEndsWithTheDate) {
  // With no file named, the addresses come from standard input. The CR of the line break must not
  // end up in the address.
  const TResult result = Run({}, Nginx->HttpUrl("/a.html") + "\r\n");
  EXPECT_EQ(result.Status, 0) << result.Err;
  // Without options the first template is used. The date is matched by its digits and slashes,
  // since it changes from day to day.
  const std::regex expected("<li><a target=\"link\" href=\"" + Nginx->HttpUrl("/a.html") +
                            "\">Alpha</a>\\.\\.\\.First page:\\[[0-9]{4}/[0-9]{2}/[0-9]{2}\\]\n");
  EXPECT_TRUE(std::regex_match(result.Out, expected)) << result.Out;
}

// Quoted text as the date format gives a fixed result, so these lines can be compared exactly. The
// fourth format is empty and leaves just the bracketed date, or a bare line break with --no-date.
// In the last row --template wins over --format.
TEST_F(CliNginxTest, FormatsAndDateOptions) {
  const std::string url = Nginx->HttpUrl("/a.html");
  struct TCase {
    std::vector<std::string> Args;
    std::string Expected;
  } cases[] = {
      {{"--format", "2", "--date-format", "'when'", "--left", "<", "--right", ">"},
       "<br><a target=\"link\" href=\"" + url + "\">Alpha</a>...First page<when>\n"},
      {{"--format=3", "--no-date"}, "<a target=\"link\" href=\"" + url + "\">Alpha</a>...First page\n"},
      {{"--format", "4", "--date-format", "\"x\""}, ":[x]\n"},
      {{"--format", "4", "--no-date"}, "\n"},
      {{"--template", "#host# #page# #contenttype#", "--format", "2", "--no-date"},
       "127.0.0.1:" + std::to_string(Nginx->HttpPort()) + " /a.html text/html\n"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = c.Args;
    args.push_back(File("one.txt", url + "\n"));
    const TResult result = Run(args);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Out, c.Expected) << c.Args[0];
  }
}

TEST_F(CliNginxTest, FilesAndStandardInputAreReadInTurn) {
  // The first file has no final line break: it does not run into the next.
  const std::string a = Nginx->HttpUrl("/a.html");
  const std::string first = File("first.txt", a + "\nftp://one/");
  const std::string second = File("second.txt", "ftp://two/\n");
  const TResult result = Run({"--no-date", "--template", "#TITLE#", first, "-", second}, "ftp://stdin/\n\n");
  EXPECT_EQ(result.Status, 1) << result.Err;
  EXPECT_EQ(result.Out, "Alpha\nftp://one/\nftp://stdin/\n\nftp://two/\n");
  // A file saved with a UTF-8 byte-order mark: the mark is no part of the first address.
  const TResult marked = Run({"--no-date", "--template", "#TITLE#", File("marked.txt", "\xEF\xBB\xBF" + a + "\r\n")});
  EXPECT_EQ(marked.Status, 0) << marked.Err;
  EXPECT_EQ(marked.Out, "Alpha\n");
}

// Addresses given as arguments take their place among the files' lines;
// "-" is standard input; files in CR, CRLF and UTF-16 give their lines.
TEST_F(CliNginxTest, AddressesAmongFilesAndStandardInput) {
  const std::string a = Nginx->HttpUrl("/a.html"), euc = Nginx->HttpUrl("/euc.html");
  const std::string cr = File("cr.txt", euc + "\r" + a + "\r");
  std::string utf16 = "\xFF\xFE";
  for (const char c : a + "\r\n" + euc) utf16 += std::string{c, '\0'};
  const std::string wide = File("wide.txt", utf16);
  const TResult result = Run({"--no-date", "--template", "#TITLE#", a, cr, "-", wide, euc}, "ftp://stdin/\n");
  EXPECT_EQ(result.Status, 1) << result.Err;  // the ftp line
  EXPECT_EQ(result.Out, "Alpha\n日本語\nAlpha\nftp://stdin/\nAlpha\n日本語\n日本語\n");
  // Only addresses: standard input is not read.
  const TResult only = Run({"--no-date", "--template", "#TITLE#", a}, "ftp://stdin/\n");
  EXPECT_EQ(only.Status, 0) << only.Err;
  EXPECT_EQ(only.Out, "Alpha\n");
}

TEST_F(CliNginxTest, OutputFileIsReplacedWhenTheRunEnds) {
  const std::string out = File("links.html", "old\n");
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  const std::string list = File("list.txt", Nginx->HttpUrl("/a.html") + "\nftp://x/\n");
  const TResult result = Run({"--no-date", "--template", "#TITLE#", "-o", out, list});
  EXPECT_EQ(result.Status, 1) << result.Err;  // the failed line is in the file too
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(ReadFile(out), "Alpha\nftp://x/\n");
  struct stat status{};
  ASSERT_EQ(stat(out.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_TRUE(TemporaryFiles().empty()) << testing::PrintToString(TemporaryFiles());
  // A new file beside the program; "--output=" works as well.
  const TResult fresh = Run({"--no-date", "--template", "#TITLE#", "--output=" + Path("new.html"),
                             Nginx->HttpUrl("/a.html")});
  EXPECT_EQ(fresh.Status, 0) << fresh.Err;
  EXPECT_EQ(ReadFile(Path("new.html")), "Alpha\n");
  // A folder that is not there: nothing is fetched, status 3.
  const TResult nowhere = Run({"-o", Path("none/links.html"), Nginx->HttpUrl("/a.html")});
  EXPECT_EQ(nowhere.Status, 3);
  EXPECT_EQ(nowhere.Err, "tagloom-cli: cannot write '" + Path("none/links.html") + "': No such file or directory\n");
}

TEST_F(CliNginxTest, QuietDrawsNoBarButKeepsTheSummary) {
  const std::string list = File("list.txt", Nginx->HttpUrl("/a.html") + "\nftp://x/\n");
  const TResult quiet = Run({"--no-date", "-q", list}, "", true);
  EXPECT_EQ(quiet.Status, 1);
  EXPECT_EQ(quiet.Err, "tagloom-cli: 1 of 2 lines failed: 1 not an http or https address\r\n");
  const TResult loud = Run({"--no-date", list}, "", true);
  EXPECT_NE(loud.Err.find("] 2/2"), std::string::npos) << loud.Err;
}

// SOCKS5 with the address looked up here and by the proxy (socks5h), and a
// bare host:port as an http proxy.
TEST_F(CliNginxTest, ProxySchemes) {
  testsupport::TTestProxy socks(testsupport::TTestProxy::TMode::Socks5);
  const std::string port = std::to_string(Nginx->HttpPort());
  const TResult direct = Run({"--no-date", "--template", "#TITLE#", "--proxy", socks.Url(),
                              Nginx->HttpUrl("/a.html")});
  EXPECT_EQ(direct.Status, 0) << direct.Err;
  EXPECT_EQ(direct.Out, "Alpha\n");
  const std::string byName = "http://localhost:" + port + "/a.html";
  const TResult named = Run({"--no-date", "--template", "#TITLE#", "--proxy",
                             "socks5h://127.0.0.1:" + std::to_string(socks.Port()), byName});
  EXPECT_EQ(named.Status, 0) << named.Err;
  EXPECT_EQ(named.Out, "Alpha\n");
  EXPECT_EQ(socks.RequestLines(),
            (std::vector<std::string>{"CONNECT 127.0.0.1:" + port, "CONNECT localhost:" + port}));

  testsupport::TTestProxy http;
  const TResult bare = Run({"--no-date", "--template", "#TITLE#", "--proxy",
                            "127.0.0.1:" + std::to_string(http.Port()), "http://a.test/"});
  EXPECT_EQ(bare.Status, 0) << bare.Err;
  EXPECT_EQ(bare.Out, std::string(testsupport::TTestProxy::Title) + "\n");
}

// A proxy in the environment that is no proxy address: said once, and its
// lines fail rather than going out directly.
TEST_F(CliNginxTest, BadProxyInTheEnvironment) {
  testsupport::TEnvironment environment;
  environment.Set("http_proxy", "ftp://127.0.0.1:9");
  const std::string list = File("list.txt", Nginx->HttpUrl("/a.html") + "\n" + Nginx->HttpUrl("/euc.html") + "\n");
  const TResult result = Run({"--no-date", "--template", "#TITLE#", list});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Out, Nginx->HttpUrl("/a.html") + "\n" + Nginx->HttpUrl("/euc.html") + "\n");
  EXPECT_EQ(result.Err.rfind("tagloom-cli: http_proxy names no proxy address: 'ftp://127.0.0.1:9'\n"
                             "tagloom-cli: 2 of 2 lines failed: ", 0), 0u) << result.Err;
  // --no-proxy and --proxy leave the environment alone.
  const TResult direct = Run({"--no-date", "--template", "#TITLE#", "--no-proxy", list});
  EXPECT_EQ(direct.Status, 0) << direct.Err;
  EXPECT_EQ(direct.Err, "");
}

TEST_F(CliNginxTest, OneJobAtATimeGivesTheSameLines) {
  std::string list;
  for (int i = 0; i < 12; ++i) {
    // The pages alternate, and the ones without a title carry their own number in the query (2, 5,
    // 8, 11). Since the address becomes the title, lines that swapped places would differ.
    list += Nginx->HttpUrl(i % 3 == 0 ? "/a.html" : i % 3 == 1 ? "/euc.html" : "/notitle.html?n=" +
                                                                               std::to_string(i)) + "\n";
  }
  const std::string file = File("list.txt", list);
  // Run without --jobs, so the program's default number applies; the serial run is the yardstick
  // for the order.
  const TResult parallel = Run({"--no-date", file});
  const TResult serial = Run({"--no-date", "--jobs", "1", file});
  EXPECT_EQ(parallel.Status, 0);
  EXPECT_EQ(serial.Status, 0);
  EXPECT_EQ(parallel.Out, serial.Out);
  EXPECT_EQ(std::count(parallel.Out.begin(), parallel.Out.end(), '\n'), 12);
}

TEST_F(CliNginxTest, CaFileLetsHttpsPagesBeRead) {
  const std::string url = Nginx->HttpsUrl("/a.html");
  const std::string list = File("list.txt", url + "\n");
  const TResult trusted =
      Run({"--no-date", "--template", "#TITLE#", "--ca-file", testsupport::TTestCerts::Shared().CaFile(), list});
  EXPECT_EQ(trusted.Status, 0) << trusted.Err;
  EXPECT_EQ(trusted.Out, "Alpha\n");
  // Without the CA the certificate is not trusted: no page, still a line.
  const TResult untrusted = Run({"--no-date", "--template", "#TITLE#", list});
  EXPECT_EQ(untrusted.Status, 1) << untrusted.Err;
  EXPECT_EQ(untrusted.Out, url + "\n");
}

// A page with status 404 is no failure; a refused connection and a line that
// is no address are, and one line on standard error says so.
TEST_F(CliNginxTest, SummaryLineCountsTheFailedLines) {
  const testsupport::TRefusedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";
  const std::string list = File("list.txt", Nginx->HttpUrl("/a.html") + "\n" + refused + "\n" +
                                                Nginx->HttpUrl("/missing.html") + "\nftp://x/\n");
  const TResult result = Run({"--no-date", list});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 4);
  EXPECT_EQ(result.Err,
            "tagloom-cli: 2 of 4 lines failed: 1 connection failed, 1 not an http or https address; 1 answered 404\n");
  const TResult good = Run({"--no-date", File("good.txt", Nginx->HttpUrl("/a.html") + "\n")});
  EXPECT_EQ(good.Status, 0);
  EXPECT_EQ(good.Err, "");
  // Dead links are told apart by status; --strict makes them failures.
  const std::string dead = File("dead.txt", Nginx->HttpUrl("/a.html") + "\n" + Nginx->HttpUrl("/missing.html") +
                                                "\n" + Nginx->HttpUrl("/gone.html") + "\n" +
                                                Nginx->HttpUrl("/missing2.html") + "\n");
  const TResult lenient = Run({"--no-date", dead});
  EXPECT_EQ(lenient.Status, 0);
  EXPECT_EQ(lenient.Err, "tagloom-cli: 4 lines, 2 answered 404, 1 answered 410\n");
  const TResult strict = Run({"--no-date", "--strict", dead});
  EXPECT_EQ(strict.Status, 1);
  EXPECT_EQ(strict.Err, "tagloom-cli: 3 of 4 lines failed: 2 answered 404, 1 answered 410\n");
}

TEST_F(CliNginxTest, ProgressBarOnlyOnATerminal) {
  const std::string list = File("list.txt", Nginx->HttpUrl("/a.html") + "\n" + Nginx->HttpUrl("/euc.html") + "\n");
  // The last argument makes standard error a pseudo terminal; standard output still goes to a
  // file, so the bar cannot mix with the lines.
  const TResult result = Run({"--no-date", list}, "", true);
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 2);
  // The state after the first page must have been drawn as well, not just the full bar.
  EXPECT_NE(result.Err.find("] 1/2"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("[####################] 2/2"), std::string::npos) << result.Err;
  // The bar is wiped at the end.
  EXPECT_EQ(result.Err.substr(result.Err.size() - 4), "\r\x1b[K");
}

TEST_F(CliTest, TimeoutEndsAServerThatNeverAnswers) {
  testsupport::TScriptedServer server({testsupport::TScript().Hold()});
  const TResult result = Run({"--no-date", "--timeout", "0.3", "--template", "#URL# #STATUS#."},
                             server.Url("/") + "\n");
  EXPECT_EQ(result.Status, 1) << result.Err;
  EXPECT_EQ(result.Out, server.Url("/") + " .\n");
}

TEST_F(CliTest, UserAgentOfTheRequests) {
  const std::string page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n";
  testsupport::TScriptedServer server({testsupport::TScript().Send(page), testsupport::TScript().Send(page)});
  const TResult given = Run({"--no-date", "-A", "LinkChecker/2.0 (+http://example.org/)", server.Url("/")});
  EXPECT_EQ(given.Status, 0) << given.Err;
  const TResult standard = Run({"--no-date", server.Url("/")});
  EXPECT_EQ(standard.Status, 0) << standard.Err;
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("\r\nUser-Agent: LinkChecker/2.0 (+http://example.org/)\r\n"), std::string::npos)
      << requests[0];
  EXPECT_NE(requests[1].find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n"),
            std::string::npos) << requests[1];
}

// A signal while a fetch waits: the program ends by it, the old output file
// stays whole and no temporary file is left.
TEST_F(CliTest, SignalLeavesTheOldOutputFileWhole) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    testsupport::TScriptedServer server({testsupport::TScript().Hold()});
    const std::string out = File("links.html", "old\n");
    const pid_t pid = Spawn({"--no-date", "-o", out, File("list.txt", "ftp://first/\n" + server.Url("/") + "\n")}, "");
    ASSERT_TRUE(server.WaitForConnections(1, 10000));
    ASSERT_EQ(TemporaryFiles().size(), 1u);  // the run writes into it
    ASSERT_EQ(kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadFile(out), "old\n");
    EXPECT_TRUE(TemporaryFiles().empty()) << testing::PrintToString(TemporaryFiles());
  }
}

// A closed pipe ends the program by SIGPIPE, as it ends other filters.
TEST_F(CliTest, ClosedPipeEndsItBySigpipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const pid_t pid = Spawn({"--no-date"}, "ftp://a/\nftp://b/\n", fds[1]);
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

TEST_F(CliTest, Help) {
  const TResult result = Run({"--help"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Out.rfind("Usage: tagloom-cli [OPTIONS] [FILE|URL...]\n", 0), 0u) << result.Out;
  EXPECT_NE(result.Out.find("--ca-file FILE"), std::string::npos);
  EXPECT_NE(result.Out.find("\nExit status: 0 "), std::string::npos);
  EXPECT_EQ(result.Err, "");
  std::istringstream lines(result.Out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(CliTest, ErrorsExitWithTwoAndWriteNothing) {
  const std::string good = File("good.txt", "ftp://example.com/\n");
  const std::string folder = Path("folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string unreadable = File("unreadable.txt", "ftp://x/\n");
  chmod(unreadable.c_str(), 0);
  struct TCase {
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
      {{"--bogus", good}, "tagloom-cli: unknown option '--bogus'\nTry 'tagloom-cli --help'.\n"},
      {{"--format", "9", good}, "tagloom-cli: bad number for --format: '9' (expected 1 to 4)\n"},
      {{"--jobs", "many", good}, "tagloom-cli: bad number for --jobs: 'many' (expected 1 to 256)\n"},
      {{"--timeout", "-2", good}, "tagloom-cli: bad number for --timeout: '-2'"},
      {{good, "--left"}, "tagloom-cli: option '--left' needs a value (TEXT)\n"},
      {{good, Path("missing.txt")}, "tagloom-cli: cannot read '" + Path("missing.txt") + "': No such file or directory\n"},
      {{good, folder}, "tagloom-cli: cannot read '" + folder + "': Is a directory\n"},
      {{"--ca-file", Path("missing.pem"), good}, "tagloom-cli: cannot read file for --ca-file '" + Path("missing.pem")},
      {{"--proxy", "notaurl", good}, "tagloom-cli: no proxy address for --proxy: 'notaurl'\n"},
      {{"--proxy", "ftp://x", good}, "tagloom-cli: no proxy address for --proxy: 'ftp://x'\n"},
      {{"-j", "0", good}, "tagloom-cli: bad number for --jobs: '0'"},
      {{"ftp://x/", good}, "tagloom-cli: cannot read 'ftp://x/': No such file or directory\n"},
      // Every file is opened before the address before it is fetched.
      {{"http://127.0.0.1:1/", Path("missing.txt")},
       "tagloom-cli: cannot read '" + Path("missing.txt") + "': No such file or directory\n"},
  };
  std::vector<TCase> all(std::begin(cases), std::end(cases));
  if (geteuid() != 0) {  // root reads any file
    all.push_back({{good, unreadable}, "tagloom-cli: cannot read '" + unreadable + "': Permission denied\n"});
  }
  for (const TCase& c : all) {
    const TResult result = Run(c.Args);
    EXPECT_EQ(result.Status, 2) << c.Args[0];
    EXPECT_EQ(result.Out, "") << c.Args[0];
    EXPECT_EQ(result.Err.rfind(c.Message, 0), 0u) << result.Err;
  }
}

TEST_F(CliTest, SettingsFileBesideTheProgramIsTheDefault) {
  File("Tagloom.ini", "[MainForm.EditFormat1]\nText=beside #URL#\n[MainForm.ChkNotDate]\nChecked=1\n");
  const TResult beside = Run({}, "ftp://x/\n");
  EXPECT_EQ(beside.Status, 1) << beside.Err;
  EXPECT_EQ(beside.Out, "beside ftp://x/\n");
  // A file given with --settings replaces it; an empty one keeps the built-in values.
  const TResult given = Run({"--settings", File("empty.ini", ""), "--format", "3"}, "ftp://x/\n");
  EXPECT_EQ(given.Status, 1) << given.Err;
  EXPECT_EQ(given.Out.rfind("<a target=\"link\" href=\"ftp://x/\">ftp://x/</a>...:[", 0), 0u) << given.Out;
}

TEST_F(CliTest, OutputThatCannotBeWrittenSaysWhy) {
  const TResult result = Run({"--no-date"}, "ftp://a/\nftp://b/\n", false, "/dev/full");
  EXPECT_EQ(result.Status, 3);
  EXPECT_EQ(result.Err, "tagloom-cli: cannot write the output: No space left on device\n");
}

// A standard output the caller closed is a write error said as one, never an
// output into whatever the run opened next under its number; -o needs none.
TEST_F(CliNginxTest, ClosedStandardOutput) {
  testsupport::TProgramIo io = Streams("");
  io.CloseOut = true;
  const std::string page = Nginx->HttpUrl("/a.html");
  const TResult closed = testsupport::RunProgram(Words({"--no-date", "-q", page}), io);
  EXPECT_EQ(closed.Status, 3);
  EXPECT_EQ(closed.Err, "tagloom-cli: cannot write the output: Bad file descriptor\n");
  const TResult help = testsupport::RunProgram(Words({"--help"}), io);
  EXPECT_EQ(help.Status, 3);
  const std::string out = Path("links.txt");
  const TResult toFile =
      testsupport::RunProgram(Words({"--no-date", "-q", "--template", "#TITLE#", "-o", out, page}), io);
  EXPECT_EQ(toFile.Status, 0) << toFile.Err;
  EXPECT_EQ(ReadFile(out), "Alpha\n");
}

TEST_F(CliTest, NoThreadForTheRunIsAClearError) {
  // A stack limit of 1 TiB becomes the stack size of every new thread, which
  // the system then refuses to make, unless it grants any memory asked for.
  if (ReadFile("/proc/sys/vm/overcommit_memory").rfind('1', 0) == 0) GTEST_SKIP() << "memory overcommitted";
  const std::string list = File("list.txt", "ftp://a/\n");
  const std::string out = Path("stdout"), err = Path("stderr");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit stack{rlim_t{1} << 40, RLIM_INFINITY};
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (setrlimit(RLIMIT_STACK, &stack) != 0 || outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 ||
        dup2(errFd, 2) < 0) {
      _exit(120);
    }
    execl(FProgram.c_str(), FProgram.c_str(), "--no-cache", list.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(out), "");
  EXPECT_EQ(ReadFile(err), "tagloom-cli: the run could not go on: Resource temporarily unavailable\n");
}

// A write that fails (here: past the file size limit) ends the run with
// status 3, removes the temporary file and leaves the old file whole.
TEST_F(CliTest, WriteErrorLeavesTheOldOutputFileWhole) {
  const std::string out = File("links.html", "old\n");
  std::string list;
  for (int i = 0; i < 200; ++i) list += "ftp://line-" + std::to_string(i) + "/\n";
  const std::string listFile = File("list.txt", list);
  const std::string err = Path("stderr");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Ignored, SIGXFSZ leaves the write to fail with EFBIG.
    const rlimit size{1000, 1000};
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &size) != 0 || errFd < 0 ||
        dup2(errFd, 2) < 0) {
      _exit(120);
    }
    execl(FProgram.c_str(), FProgram.c_str(), "--no-cache", "--no-date", "--template", "#URL#", "-o", out.c_str(),
          listFile.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadFile(err), "tagloom-cli: cannot write '" + out + "': File too large\n");
  EXPECT_EQ(ReadFile(out), "old\n");
  EXPECT_TRUE(TemporaryFiles().empty()) << testing::PrintToString(TemporaryFiles());
}

TEST_F(CliTest, EmptyInputWritesNothing) {
  // Standard input is empty here, which means no lines at all; a single line break would be one
  // empty line and give one line of output.
  const TResult result = Run({});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(result.Err, "");
}

}  // namespace
