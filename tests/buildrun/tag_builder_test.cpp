// Template expansion, the fallback title, the output line and the line rules.
#include "buildrun/tag_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tagloom {
namespace {

// Starting record of the expansion cases. Every placeholder has a value of its own, so one filled
// from the wrong field changes the result, and no value holds a sign that escaping would alter.
// Input stays empty: the record still counts as a line for BuildOutputLine because Url is set.
TPageInfo SamplePage() {
  TPageInfo info;
  info.Url = "http://example.com/";
  info.Host = "example.com";
  info.Page = "/";
  info.Status = "HTTP/1.1 200 OK";
  // No placeholder reads this number: the case status_code_has_none expects #STATUSCODE# to stay
  // in the text as written.
  info.StatusCode = 200;
  info.ContentType = "text/html";
  info.Charset = "EUC-JP";
  info.Title = "Example";
  info.Description = "A sample site";
  info.Image = "https://example.com/card.png";
  info.SiteName = "Examples";
  return info;
}

// One row of the expansion table. The rows fill it by position, so a new field belongs at the end
// with a default, as OneLine has, or each row must change.
struct TExpandCase {
  // Becomes the last part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores, or GoogleTest rejects it.
  const char* Name;
  std::string Template;
  // A plain function pointer, so a row's lambda cannot capture anything. The test calls it without
  // a check, which is why rows with nothing to change pass NoChange and not null.
  void (*Change)(TPageInfo&);
  std::string Expected;
  bool OneLine = false;
};

void NoChange(TPageInfo&) {}

class ExpandTemplateTest : public ::testing::TestWithParam<TExpandCase> {};

// Each row edits its own new SamplePage, so a change made for one case cannot reach the next.
TEST_P(ExpandTemplateTest, GivesTheExpectedText) {
  TPageInfo info = SamplePage();
  GetParam().Change(info);
  // The form argument is left out, so these rows also pin the default form: the expected texts
  // carry the entities and percent codes of the HTML form.
  EXPECT_EQ(ExpandTemplate(GetParam().Template, info, GetParam().OneLine), GetParam().Expected);
}

// Two escapings meet in this table. Addresses are percent-encoded and keep their ampersand, while
// texts get entities: a quote becomes %22 in #URL# but &quot; in #TITLE#. Matching needs both hash
// signs: in "##URL##" the inner five characters are replaced and the outer hashes stay, and "#URL
// #TITLE" holds no placeholder at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTemplateTest,
    ::testing::Values(
        TExpandCase{"format1", DefaultTemplates[0], NoChange,
                    "<li><a target=\"link\" href=\"http://example.com/\">Example</a>...A sample site"},
        TExpandCase{"format2", DefaultTemplates[1], NoChange,
                    "<br><a target=\"link\" href=\"http://example.com/\">Example</a>...A sample site"},
        TExpandCase{"format3", DefaultTemplates[2], NoChange,
                    "<a target=\"link\" href=\"http://example.com/\">Example</a>...A sample site"},
        TExpandCase{"format4_empty", DefaultTemplates[3], NoChange, ""},
        TExpandCase{"all_fields",
                    "#URL#|#HOST#|#PAGE#|#STATUS#|#CONTENTTYPE#|#CHARSET#|#TITLE#|#DESCRIPTION#|#IMAGE#|#SITENAME#",
                    NoChange,
                    "http://example.com/|example.com|/|HTTP/1.1 200 OK|text/html|EUC-JP|Example|A sample site|"
                    "https://example.com/card.png|Examples"},
        TExpandCase{"card", "<a href=\"#URL#\"><img src=\"#IMAGE#\" alt=\"\">#TITLE# #SiteName#</a>", NoChange,
                    "<a href=\"http://example.com/\"><img src=\"https://example.com/card.png\" alt=\"\">Example "
                    "Examples</a>"},
        TExpandCase{"lower_case", "#url# #title#", NoChange, "http://example.com/ Example"},
        TExpandCase{"mixed_case", "#Url# #tItLe# #Description#", NoChange,
                    "http://example.com/ Example A sample site"},
        TExpandCase{"every_occurrence", "#TITLE#-#TITLE#-#title#", NoChange, "Example-Example-Example"},
        // One pass: a value is never searched for placeholders.
        TExpandCase{"field_holds_later_placeholder", "#URL#",
                    [](TPageInfo& i) { i.Url = "http://example.com/#TITLE#"; },
                    "http://example.com/#TITLE#"},
        TExpandCase{"title_holds_description_placeholder", "#TITLE# #DESCRIPTION#",
                    [](TPageInfo& i) { i.Title = "#DESCRIPTION#"; }, "#DESCRIPTION# A sample site"},
        TExpandCase{"field_holds_earlier_placeholder", "#TITLE#",
                    [](TPageInfo& i) { i.Title = "see #URL#"; }, "see #URL#"},
        TExpandCase{"field_holds_its_own_placeholder", "#TITLE#",
                    [](TPageInfo& i) { i.Title = "#TITLE#"; }, "#TITLE#"},
        TExpandCase{"hashes_around", "##URL##", NoChange, "#http://example.com/#"},
        TExpandCase{"incomplete_placeholder", "#URL #TITLE", NoChange, "#URL #TITLE"},
        TExpandCase{"status_code_has_none", "#STATUSCODE#", NoChange, "#STATUSCODE#"},
        TExpandCase{"japanese_text", "「#TITLE#」",
                    [](TPageInfo& i) { i.Title = "日本語のページ"; }, "「日本語のページ」"},
        TExpandCase{"empty_record", "[#URL#][#TITLE#][#DESCRIPTION#][#IMAGE#][#SITENAME#]",
                    [](TPageInfo& i) { i = TPageInfo{}; }, "[][][][][]"},
        // Addresses: what would end an attribute or a line is percent-encoded.
        TExpandCase{"url_breaks_out_of_href", "<a href=\"#URL#\">",
                    [](TPageInfo& i) { i.Url = "http://x/\"><img src=x onerror=alert(1)>"; },
                    "<a href=\"http://x/%22%3E%3Cimg%20src=x%20onerror=alert(1)%3E\">"},
        TExpandCase{"url_controls", "#URL#", [](TPageInfo& i) { i.Url = "http://x/a\tb\x1B[31m\x7F\xC2\x9B\r"; },
                    "http://x/a%09b%1B[31m%7F%C2%9B%0D"},
        TExpandCase{"url_as_written_otherwise", "#URL#",
                    [](TPageInfo& i) { i.Url = "HTTP://例え.jp/a%20b?c=1&d='2'#f"; },
                    "HTTP://例え.jp/a%20b?c=1&d='2'#f"},
        TExpandCase{"host_and_page", "#HOST# #PAGE#",
                    [](TPageInfo& i) {
                      // The host follows the address rule, not the text rule, so its quote is
                      // expected as %22 and not as &quot;.
                      i.Host = "x\"y";
                      i.Page = "/a b<c>";
                    },
                    "x%22y /a%20b%3Cc%3E"},
        // Texts of the answer: markup signs as entities, controls dropped.
        TExpandCase{"description_markup", "<a title=\"#DESCRIPTION#\">",
                    [](TPageInfo& i) { i.Description = "x <img src=x onerror=alert(1)// y"; },
                    "<a title=\"x &lt;img src=x onerror=alert(1)// y\">"},
        TExpandCase{"quotes_in_title", "<a title='#TITLE#'>", [](TPageInfo& i) { i.Title = "say \"hi\" 'now'"; },
                    "<a title='say &quot;hi&quot; &#39;now&#39;'>"},
        // A field is plain text: what looks like an entity is text too.
        TExpandCase{"ampersands_are_text", "#TITLE#", [](TPageInfo& i) { i.Title = "Fish & Chips &amp;"; },
                    "Fish &amp; Chips &amp;amp;"},
        TExpandCase{"every_answer_field", "#STATUS#|#CONTENTTYPE#|#CHARSET#|#SITENAME#",
                    [](TPageInfo& i) {
                      i.Status = "HTTP/1.1 200 <b>";
                      i.ContentType = "text/\"html\"";
                      // Only the control bytes 1B and 07 go. The printable rest of the escape
                      // sequence stays, which gives "]0;xutf-8".
                      i.Charset = "\x1B]0;x\x07utf-8";
                      // Has all four signs <, >, & and ", and shows that each is escaped once: the
                      // ampersand of a written &lt; must not turn into &amp;lt;.
                      i.SiteName = "<Shop> & \"Co\"";
                    },
                    "HTTP/1.1 200 &lt;b&gt;|text/&quot;html&quot;|]0;xutf-8|&lt;Shop&gt; &amp; &quot;Co&quot;"},
        TExpandCase{"terminal_escapes_dropped", "#TITLE#",
                    [](TPageInfo& i) { i.Title = "\x1B[2J\tTi\x7Ftle\xC2\x9B\xC2\x85 \xC2\xA3""5 \xC2\xA9"; },
                    "[2J Title \xC2\xA3""5 \xC2\xA9"},
        TExpandCase{"tab_and_form_feed_as_blanks", "#DESCRIPTION#",
                    [](TPageInfo& i) { i.Description = "and\ttab\fend"; }, "and tab end"},
        TExpandCase{"fallback_title_quotes", "#TITLE#", [](TPageInfo& i) { i = TPageInfo{}; i.Url = "http://x/\"&"; },
                    "http://x/&quot;&amp;"},
        // Line breaks: kept for the window, one blank each on one line.
        TExpandCase{"line_breaks_kept", "#TITLE#", [](TPageInfo& i) { i.Title = "a\r\nb\nc\rd"; },
                    "a\r\nb\nc\rd"},
        TExpandCase{"line_breaks_as_blanks", "#TITLE#|#DESCRIPTION#",
                    [](TPageInfo& i) {
                      // CR LF counts as one break and a lone LF or CR as one each, so three breaks
                      // give three blanks: "a b c d".
                      i.Title = "a\r\nb\nc\rd";
                      // Blanks are neither merged nor trimmed. The two LFs give two blanks before
                      // the x; after it the lone CR and the CR LF give two more, hence "  x  ".
                      i.Description = "\n\nx\r\r\n";
                    },
                    "a b c d|  x  ", true}),
    [](const auto& info) { return std::string(info.param.Name); });

// The output line, with a fixed date and a locale whose separators are the
// slash and the colon.
TLocaleInfo SlashLocale() {
  TLocaleInfo locale;
  locale.DateSeparator = "/";
  locale.TimeSeparator = ":";
  return locale;
}

// A fixed moment that keeps the expected lines independent of the clock. The day is above 12, so
// swapped day and month would show, and the month has one digit, so the expected 03 also checks
// the leading zero.
TDateTime March14() {
  TDateTime when;
  when.Year = 2005;
  when.Month = 3;
  when.Day = 14;
  when.Hour = 9;
  when.Minute = 5;
  when.Second = 7;
  // 14 March 2005 was a Monday. Nothing here derives the weekday from the date, so change both
  // together.
  when.DayOfWeek = 1;
  return when;
}

// One row of the output line table. It holds the finished record instead of an edit to SamplePage,
// since many rows need a nearly empty one. Date and locale are the same for all rows and come from
// the test body.
struct TLineCase {
  const char* Name;
  std::string Template;
  TPageInfo Info;
  TOutputOptions Options;
  std::string Expected;
};

// A record without a title, for which #TITLE# falls back to the address. The fallback is escaped
// as text: "a?b=1&c=2" keeps its ampersand under #URL# but gives "a?b=1&amp;c=2" under #TITLE#.
TPageInfo UrlOnly(const std::string& url) {
  TPageInfo info;
  info.Url = url;
  return info;
}

// Leaves out the parentheses together with the date, so an empty template yields an empty line, as
// format4_no_date expects.
TOutputOptions NoDate() {
  TOutputOptions options;
  options.NotDate = true;
  return options;
}

// The line is the expanded template, then LeftPar, the date and RightPar with nothing added
// between them. For #HOST# that is "example.com" + " (" + "14.03.2005" + ")", so the blank before
// the parenthesis has to be part of LeftPar.
TOutputOptions Brackets() {
  TOutputOptions options;
  options.LeftPar = " (";
  // The dots are literal: they come out as dots although the locale's date separator is a slash.
  options.DateFormat = "dd.mm.yyyy";
  options.RightPar = ")";
  return options;
}

class BuildOutputLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(BuildOutputLineTest, GivesTheExpectedLine) {
  const TLineCase& c = GetParam();
  EXPECT_EQ(BuildOutputLine(c.Template, c.Info, c.Options, March14(), SlashLocale()), c.Expected);
}

// An empty tag alone does not suppress the date: format4_only_date expands to nothing and still
// gives ":[2005/03/14]". The line is empty only when the record has neither an address nor a
// non-blank input. SamplePage has just Url and script_line just Input, and both keep their date.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildOutputLineTest,
    ::testing::Values(
        TLineCase{"defaults", DefaultTemplates[2], SamplePage(), {},
                  "<a target=\"link\" href=\"http://example.com/\">Example</a>...A sample site:[2005/03/14]"},
        TLineCase{"fallback_title_escaped", "#URL# #TITLE#", UrlOnly("http://example.com/a?b=1&c=2"), NoDate(),
                  "http://example.com/a?b=1&c=2 http://example.com/a?b=1&amp;c=2"},
        TLineCase{"fallback_title_not_http", DefaultTemplates[0], UrlOnly("ftp://example.com/<x>"), NoDate(),
                  "<li><a target=\"link\" href=\"ftp://example.com/%3Cx%3E\">ftp://example.com/&lt;x&gt;</a>..."},
        TLineCase{"title_markup_made_safe", "#TITLE#",
                  [] { TPageInfo i = SamplePage(); i.Title = "A & <b>B</b>"; return i; }(), NoDate(),
                  "A &amp; &lt;b&gt;B&lt;/b&gt;"},
        TLineCase{"fallback_title_holds_later_placeholder", "#TITLE#",
                  [] { TPageInfo i = UrlOnly("http://x/#DESCRIPTION#"); i.Description = "D"; return i; }(),
                  NoDate(), "http://x/#DESCRIPTION#"},
        TLineCase{"title_with_line_breaks", "<a>#TITLE#</a>",
                  [] { TPageInfo i = SamplePage(); i.Title = "\r\n  First\r\nSecond\n"; return i; }(), {},
                  "<a>\r\n  First\r\nSecond\n</a>:[2005/03/14]"},
        TLineCase{"title_with_line_breaks_on_one_line", "<a>#TITLE#</a>",
                  [] { TPageInfo i = SamplePage(); i.Title = "\r\n  First\r\nSecond\n"; return i; }(),
                  [] { TOutputOptions o; o.OneLine = true; return o; }(), "<a>   First Second </a>:[2005/03/14]"},
        // A blank line gives an empty line: no tag, no date.
        TLineCase{"empty_line", DefaultTemplates[0], TPageInfo{}, {}, ""},
        TLineCase{"blank_line", DefaultTemplates[0], [] { TPageInfo i; i.Input = " \t"; return i; }(), {}, ""},
        // A script line keeps nothing of itself in the tag; the date stays.
        TLineCase{"script_line", DefaultTemplates[0],
                  [] {
                    TPageInfo i;
                    // The leading blank must not hide the scheme. Url stays empty, so this input
                    // is what keeps the line from counting as blank, yet neither the href nor the
                    // fallback title may show it.
                    i.Input = " javascript:alert(1)";
                    i.Failure = http::TFailure::NotHttp;
                    return i;
                  }(),
                  {}, "<li><a target=\"link\" href=\"\"></a>...:[2005/03/14]"},
        TLineCase{"script_address_in_the_record", "[#URL#|#HOST#|#PAGE#|#TITLE#]",
                  [] {
                    TPageInfo i = UrlOnly(" JavaScript:alert(1)");
                    // Neither this host nor the page below looks like a script address by itself.
                    // Both are still expected to be empty, so the decision has to come from the
                    // whole address in Url.
                    i.Host = "javascript";
                    i.Page = "alert(1)";
                    return i;
                  }(),
                  NoDate(), "[|||]"},
        TLineCase{"format4_only_date", DefaultTemplates[3], SamplePage(), {}, ":[2005/03/14]"},
        TLineCase{"format4_no_date", DefaultTemplates[3], SamplePage(), NoDate(), ""},
        TLineCase{"own_parentheses_and_format", "#HOST#", SamplePage(), Brackets(), "example.com (14.03.2005)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// One row of the line splitting table. Lines is compared as a whole, so a missing or extra empty
// line at the end fails the case too.
struct TSplitCase {
  const char* Name;
  std::string Text;
  std::vector<std::string> Lines;
};

class SplitLinesTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitLinesTest, FollowsTheLineRules) {
  EXPECT_EQ(SplitLines(GetParam().Text), GetParam().Lines);
}

// A line feed ends a line and does not separate two: "a\n" is one line, "a\n\n" is two, and text
// after the last break counts only if there is some. One CR directly before the LF belongs to the
// break, so "a\r\r\n" keeps its first CR. A CR without LF is ordinary text here, unlike in
// one-line expansion, where it becomes a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    ::testing::Values(
        TSplitCase{"empty", "", {}},
        TSplitCase{"one_without_break", "a", {"a"}},
        TSplitCase{"one_with_break", "a\n", {"a"}},
        TSplitCase{"two", "a\nb", {"a", "b"}},
        TSplitCase{"empty_between_counts", "a\n\nb\n", {"a", "", "b"}},
        TSplitCase{"only_a_break", "\n", {""}},
        TSplitCase{"two_breaks", "\n\n", {"", ""}},
        TSplitCase{"empty_last_of_several", "a\n\n", {"a", ""}},
        TSplitCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
        TSplitCase{"crlf_empty_between", "a\r\n\r\nb", {"a", "", "b"}},
        TSplitCase{"not_trimmed", " a \t\n\tb ", {" a \t", "\tb "}},
        TSplitCase{"lone_cr_kept", "a\rb\n", {"a\rb"}},
        TSplitCase{"cr_before_crlf_kept", "a\r\r\n", {"a\r"}},
        TSplitCase{"trailing_cr_without_lf_kept", "a\r", {"a\r"}},
        TSplitCase{"japanese", "http://例え.jp/\n", {"http://例え.jp/"}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tagloom
