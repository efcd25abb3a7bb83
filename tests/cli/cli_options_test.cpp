// The command line of tagloom-cli and the text of its progress bar.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_progress.h"
#include "cli/cli_summary.h"

namespace tagloom {
namespace {

// An empty argument list pins down the values a bare run gets, so a changed default shows up here
// first. DefaultTemplates counts from 0 and --format from 1, which makes entry 0 the same as
// --format 1.
TEST(ParseCommandLine, Defaults) {
  const TCliOptions options = ParseCommandLine({});
  EXPECT_EQ(options.Build.Template, DefaultTemplates[0]);
  EXPECT_FALSE(options.Build.Output.NotDate);
  EXPECT_EQ(options.Build.Output.DateFormat, "YYYY/MM/DD");
  EXPECT_EQ(options.Build.Output.LeftPar, ":[");
  EXPECT_EQ(options.Build.Output.RightPar, "]");
  EXPECT_EQ(options.Build.Jobs, 64);
  EXPECT_EQ(options.Build.PerHost, 8);
  EXPECT_EQ(options.Build.Output.Form, TFieldForm::Html);
  // No files is left as an empty list here; it is ClassifyInputs that turns an empty list into
  // standard input.
  EXPECT_TRUE(options.Files.empty());
  EXPECT_FALSE(options.Help);
}

TEST(ParseCommandLine, ReadsEveryOption) {
  // Mixes both ways of giving a value, the next argument (--left "(") and the joined form
  // (--right=")"), which must be read alike. A lone "-" is an input, not an option, and "--" ends
  // the options, so the "--help" after it is a file name and Help stays false below.
  const TCliOptions options =
      ParseCommandLine({"--format", "3", "--no-date", "--date-format=dd.mm.yy", "--left", "(", "--right=)",
                        "--jobs", "2", "--per-host", "1", "--timeout", "1.5", "--escape", "markdown", "a.txt", "-", "--",
                        "--help"});
  EXPECT_EQ(options.Build.Template, DefaultTemplates[2]);
  EXPECT_TRUE(options.Build.Output.NotDate);
  EXPECT_EQ(options.Build.Output.DateFormat, "dd.mm.yy");
  EXPECT_EQ(options.Build.Output.LeftPar, "(");
  EXPECT_EQ(options.Build.Output.RightPar, ")");
  EXPECT_EQ(options.Build.Jobs, 2);
  EXPECT_EQ(options.Build.PerHost, 1);
  EXPECT_EQ(options.Build.Output.Form, TFieldForm::Markdown);
  EXPECT_FALSE(options.Json);
  EXPECT_TRUE(ParseCommandLine({"--json"}).Json);
  // --timeout is given in seconds and kept in milliseconds, so 1.5 becomes 1500. The same option
  // must leave 1000 for connecting and 3000 for the deadline.
  EXPECT_EQ(options.Build.Transport.ReceiveTimeoutMs, 1500);
  EXPECT_EQ(options.Build.Transport.ConnectTimeoutMs, 1000);
  EXPECT_EQ(options.Build.Transport.DeadlineMs, 3000);
  EXPECT_EQ(options.Files, (std::vector<std::string>{"a.txt", "-", "--help"}));
  EXPECT_FALSE(options.Help);
}

// --template has to win even when --format comes later, so the parser cannot simply let the last
// option overwrite the field. Format 4 is valid and gives an empty template. An empty value is
// accepted for --template and --left, unlike --format= and --proxy=, which are errors.
TEST(ParseCommandLine, TemplateWinsOverFormatInEitherOrder) {
  EXPECT_EQ(ParseCommandLine({"--template", "#URL#", "--format", "2"}).Build.Template, "#URL#");
  EXPECT_EQ(ParseCommandLine({"--format", "2", "--template", "#URL#"}).Build.Template, "#URL#");
  EXPECT_EQ(ParseCommandLine({"--format", "4"}).Build.Template, "");
  EXPECT_EQ(ParseCommandLine({"--template", ""}).Build.Template, "");
  EXPECT_EQ(ParseCommandLine({"--left="}).Build.Output.LeftPar, "");
}

// Without either option the environment decides; the last of them wins.
TEST(ParseCommandLine, ProxyOptions) {
  // Proxy has three states: no value leaves the choice to the environment, an empty string means
  // no proxy, and other text is the address. An optional without a value does not equal "", so the
  // checks for --no-proxy below would fail if the option were merely ignored.
  EXPECT_FALSE(ParseCommandLine({}).Build.Transport.Proxy.has_value());
  EXPECT_EQ(ParseCommandLine({"--proxy", "http://127.0.0.1:3128"}).Build.Transport.Proxy, "http://127.0.0.1:3128");
  EXPECT_EQ(ParseCommandLine({"--no-proxy"}).Build.Transport.Proxy, "");
  EXPECT_EQ(ParseCommandLine({"--no-proxy", "--proxy=https://p.test"}).Build.Transport.Proxy, "https://p.test");
  EXPECT_EQ(ParseCommandLine({"--proxy=https://p.test", "--no-proxy"}).Build.Transport.Proxy, "");
  // An empty address must be refused, since stored as it is it would read the same as --no-proxy.
  EXPECT_THROW(ParseCommandLine({"--proxy="}), EUsageError);
}

TEST(FailureTally, SummaryLine) {
  TFailureTally none;
  // None is a line that went well; it adds nothing to the tally, and a tally without failures
  // gives an empty summary. The number passed to Summary is the count of lines, and it also
  // decides between "line" and "lines".
  none.Add(http::TFailure::None);
  EXPECT_EQ(none.Summary(1), "");
  TFailureTally one;
  one.Add(http::TFailure::TimedOut);
  EXPECT_EQ(one.Summary(1), "tagloom-cli: 1 of 1 line failed: 1 timed out");
  TFailureTally several;
  using enum http::TFailure;
  // Six entries, two of them None, leave four failures. The reason with the larger count comes
  // first although it was not added first: two look-ups stand before the single cancelled and
  // timed out ones.
  for (const http::TFailure reason : {TimedOut, None, Lookup, Lookup, Cancelled, None}) several.Add(reason);
  EXPECT_EQ(several.Failed(), 4u);
  EXPECT_EQ(several.Summary(6), "tagloom-cli: 4 of 6 lines failed: 2 look-up failed, 1 cancelled, 1 timed out");
  // Answers of 400 and above by status, in order of the status; a failed
  // fetch's status is not counted.
  TFailureTally answers;
  // Four of these six count as bad answers: 404 twice, 410 and 500. 399 lies just below the limit
  // of 400. The timed-out entry added next carries a 404 too, but counts once as a timeout, so the
  // summary still says two answers of 404.
  for (const int status : {410, 200, 404, 404, 399, 500}) answers.Add(None, status);
  answers.Add(TimedOut, 404);
  EXPECT_EQ(answers.Failed(), 1u);
  // With true, bad answers count as failures as well: 1 timeout and 4 answers make 5. The
  // summaries below follow the same split: without the flag the answers stand after a semicolon,
  // outside the "failed" count, and with it they join the list of reasons.
  EXPECT_EQ(answers.Failed(true), 5u);
  EXPECT_EQ(answers.Summary(7),
            "tagloom-cli: 1 of 7 lines failed: 1 timed out; 2 answered 404, 1 answered 410, 1 answered 500");
  EXPECT_EQ(answers.Summary(7, true),
            "tagloom-cli: 5 of 7 lines failed: 1 timed out, 2 answered 404, 1 answered 410, 1 answered 500");
  TFailureTally dead;
  dead.Add(None, 404);
  // No fetch failed, yet the summary is not empty: the bad answer is still told, without the word
  // "failed".
  EXPECT_EQ(dead.Summary(1), "tagloom-cli: 1 line, 1 answered 404");
  EXPECT_EQ(dead.Summary(1, true), "tagloom-cli: 1 of 1 line failed: 1 answered 404");
}

TEST(ParseCommandLine, HelpAndVersion) {
  EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
  EXPECT_TRUE(ParseCommandLine({"-h"}).Help);
  EXPECT_FALSE(ParseCommandLine({"--help"}).Version);
  EXPECT_TRUE(ParseCommandLine({"a.txt", "--version"}).Version);
  EXPECT_FALSE(ParseCommandLine({"--version"}).Help);
  EXPECT_NE(UsageText().find("Usage: tagloom-cli [OPTIONS] [FILE|URL...]"), std::string::npos);
  // The placeholders of the table, each whole on its line.
  const std::string help = UsageText();
  for (const TPlaceholderRow& row : Placeholders) {
    const std::string name(row.Name);
    // The search includes the space or line break before the name, so a name that occurs only as
    // the tail of a longer word does not pass.
    EXPECT_TRUE(help.find(" " + name) != std::string::npos || help.find("\n" + name) != std::string::npos)
        << name;
  }
  EXPECT_TRUE(ParseCommandLine({"-V"}).Version);
}

// The one-letter forms give what the long ones give, alone, with the value
// joined, and bundled.
TEST(ParseCommandLine, ShortOptions) {
  const TCliOptions options =
      ParseCommandLine({"-j", "3", "-t2", "-o", "out.html", "-q", "-A", "Bot/1", "a.txt"});
  EXPECT_EQ(options.Build.Jobs, 3);
  EXPECT_EQ(options.Build.Transport.ReceiveTimeoutMs, 2000);
  EXPECT_EQ(options.OutputFile, "out.html");
  EXPECT_TRUE(options.Quiet);
  EXPECT_EQ(options.Build.Transport.UserAgent, "Bot/1");
  EXPECT_EQ(options.Files, (std::vector<std::string>{"a.txt"}));
  // In a bundle, letters without a value are read one by one, and the first letter that takes a
  // value claims the rest: "-qj5" is -q and then -j with "5".
  const TCliOptions bundled = ParseCommandLine({"-qj5", "--strict", "--user-agent=X Y"});
  EXPECT_TRUE(bundled.Quiet);
  EXPECT_TRUE(bundled.Strict);
  EXPECT_EQ(bundled.Build.Jobs, 5);
  EXPECT_EQ(bundled.Build.Transport.UserAgent, "X Y");
  EXPECT_FALSE(ParseCommandLine({}).Quiet);
  EXPECT_EQ(ParseCommandLine({}).Build.Transport.UserAgent, "");  // the retriever's own
}

// With a scheme the port may be left out, and the scheme's case does not matter; without one the
// port is required, which is why "notaurl" fails. Ports 0 and 65536 fall just outside the valid
// range, and a colon with no digits after it is refused. An IPv6 host needs both its brackets.
TEST(IsProxyAddress, SchemesAndBareHostPort) {
  const struct {
    const char* Proxy;
    bool Good;
  } cases[] = {
      {"http://127.0.0.1:3128", true}, {"HTTPS://proxy.test", true}, {"socks4://h:1080", true},
      {"socks4a://h:1080/", true},     {"socks5://u:p@h:1080", true}, {"socks5h://[::1]:9050", true},
      {"proxy.test:3128", true},       {"[::1]:8080", true},          {"127.0.0.1:1", true},
      {"notaurl", false},              {"ftp://x", false},            {"http://", false},
      {"socks5://:1080", false},       {"proxy.test:", false},        {"proxy.test:0", false},
      {"proxy.test:65536", false},     {"proxy.test:80x", false},     {"a b:80", false},
      {"[::1", false},                 {"socks6://h:1", false},       {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProxyAddress(c.Proxy), c.Good) << c.Proxy;
}

struct TBadCase {
  std::vector<std::string> Args;
  std::string Message;  // part of the message
};

// Test names show the arguments, not the bytes of the case.
void PrintTo(const TBadCase& c, std::ostream* os) {
  // Brackets around each argument keep empty ones and blanks visible: -o with an empty name prints
  // as [-o][].
  for (const auto& a : c.Args) *os << '[' << a << ']';
}

class ParseCommandLineErrorTest : public ::testing::TestWithParam<TBadCase> {};

TEST_P(ParseCommandLineErrorTest, RaisesAUsageError) {
  // The exception is caught by hand because its text is compared as well as its type. FAIL leaves
  // the test when nothing was thrown, and an exception of another type passes the handler and
  // fails the test in GoogleTest.
  try {
    ParseCommandLine(GetParam().Args);
    FAIL() << "no error";
  } catch (const EUsageError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().Message), std::string::npos) << error.what();
  }
}

// "-3" after --jobs is taken as its value, not as an option, and the 20-digit number must be
// refused rather than wrap round. "1e3" and "nan" are refused although common floating-point
// parsers take them. Errors of short options name the long form, as -j does with '--jobs', but an
// unknown letter in a bundle is named alone: "-qx" reports '-x'. The --ca-file cases show that the
// file is tried while parsing; they rely on "/" being a folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineErrorTest,
    ::testing::Values(TBadCase{{"--bogus"}, "unknown option '--bogus'"},
                      TBadCase{{"-x"}, "unknown option '-x'"},
                      TBadCase{{"--format", "0"}, "bad number for --format: '0'"},
                      TBadCase{{"--format", "5"}, "bad number for --format: '5'"},
                      TBadCase{{"--format", "2x"}, "bad number for --format: '2x'"},
                      TBadCase{{"--format", " 2"}, "bad number for --format"},
                      TBadCase{{"--format="}, "bad number for --format: ''"},
                      TBadCase{{"--format"}, "option '--format' needs a value"},
                      TBadCase{{"--jobs", "0"}, "bad number for --jobs"},
                      TBadCase{{"--jobs", "257"}, "bad number for --jobs"},
                      TBadCase{{"--jobs", "-3"}, "bad number for --jobs"},
                      TBadCase{{"--jobs", "99999999999999999999"}, "bad number for --jobs"},
                      TBadCase{{"--timeout", "0"}, "bad number for --timeout"},
                      TBadCase{{"--timeout", "-1"}, "bad number for --timeout"},
                      TBadCase{{"--timeout", "abc"}, "bad number for --timeout"},
                      TBadCase{{"--timeout", "1e3"}, "bad number for --timeout"},
                      TBadCase{{"--timeout", "nan"}, "bad number for --timeout"},
                      TBadCase{{"--timeout", "3601"}, "bad number for --timeout"},
                      TBadCase{{"--no-date=yes"}, "option '--no-date' takes no value"},
                      TBadCase{{"--escape", "rtf"}, "bad form for --escape: 'rtf'"},
                      TBadCase{{"--escape=HTML"}, "bad form for --escape: 'HTML'"},
                      TBadCase{{"-j"}, "option '--jobs' needs a value"},
                      TBadCase{{"-qx"}, "unknown option '-x'"},
                      TBadCase{{"-j0"}, "bad number for --jobs: '0'"},
                      TBadCase{{"--proxy", "notaurl"}, "no proxy address for --proxy: 'notaurl'"},
                      TBadCase{{"--proxy=ftp://x"}, "no proxy address for --proxy: 'ftp://x'"},
                      TBadCase{{"-A", "a\r\nX-Evil: 1"}, "bad text for --user-agent"},
                      TBadCase{{"--user-agent="}, "bad text for --user-agent"},
                      TBadCase{{"-o", ""}, "missing file name for --output"},
                      TBadCase{{"--ca-file", "/nonexistent/ca.pem"}, "cannot read file for --ca-file"},
                      TBadCase{{"--ca-file", "/"}, "cannot read file for --ca-file '/': Is a directory"}));

struct TProgressCase {
  std::size_t Done, Given;
  std::string Address;
  std::size_t Columns;
  std::string Expected;
};

// Done and Given are not printed, so the first two cases show the same text and differ only by
// their index.
void PrintTo(const TProgressCase& c, std::ostream* os) { *os << '[' << c.Address << "] in " << c.Columns; }

class ProgressTextTest : public ::testing::TestWithParam<TProgressCase> {};

TEST_P(ProgressTextTest, FitsTheTerminal) {
  const TProgressCase& c = GetParam();
  EXPECT_EQ(ProgressText(c.Done, c.Given, c.Address, c.Columns), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressTextTest,
    ::testing::Values(
        TProgressCase{0, 4, "http://a/", 80, "[--------------------] 0/4 http://a/"},
        TProgressCase{1, 4, "http://a/", 80, "[#####---------------] 1/4 http://a/"},
        TProgressCase{4, 4, "", 80, "[####################] 4/4"},
        TProgressCase{2, 4, "http://example.com/", 33, "[##########----------] 2/4 http:"},
        // A wide character takes two columns and is never cut; half-width
        // kana take one.
        TProgressCase{2, 4, "http://例え.jp/", 37, "[##########----------] 2/4 http://例"},
        TProgressCase{2, 4, "http://例え.jp/", 38, "[##########----------] 2/4 http://例"},
        TProgressCase{2, 4, "例え", 30, "[##########----------] 2/4 例"},
        TProgressCase{2, 4, "例え", 31, "[##########----------] 2/4 例"},
        TProgressCase{2, 4, "ｶﾀｶﾅ", 32, "[##########----------] 2/4 ｶﾀｶﾅ"},
        TProgressCase{1, 2, "a\r\nb\x7f", 80, "[##########----------] 1/2 a  b "},
        TProgressCase{1, 2, "a\xff\xe4" "b", 80, "[##########----------] 1/2 a??b"}));

}  // namespace
}  // namespace tagloom
