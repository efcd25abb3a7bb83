// Every placeholder of a hostile page in each output form, and the rules each
// form keeps.
#include "buildrun/field_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildrun/tag_builder.h"

namespace tagloom {
namespace {

// Quotes, "](", markup, what looks like entities, bidi controls, line and
// paragraph separators, a terminal escape.
TPageInfo HostilePage() {
  TPageInfo info;
  info.Input = "  http://x.test/p(1) \"q\"<b>?a=1&b=2";
  info.Url = "http://x.test/p(1) \"q\"<b>?a=1&b=2";
  info.Host = "x.test";
  info.Page = "/p(1) \"q\"<b>?a=1&b=2";
  info.Status = "HTTP/1.1 200 OK";
  info.StatusCode = 200;
  info.ContentType = "text/html";
  info.Charset = "utf-8";
  info.Title = "x](javascript:alert(1)) [y *em* `c` <script> 'q' \"d\" &amp;";
  info.Description = "gnp\u202E.exe \u2066iso\u2069 a\u2028b\u2029c\r\nd\x1B[31m\tok\xC2\x9B";
  info.Image = "https://x.test/i.png?a=1&b=2 (c)\u202E";
  info.SiteName = "Tom & Jerry's #1 | ~x~ _u_ !";
  return info;
}

struct TFormCase {
  const char* Name;
  TFieldForm Form;
  bool OneLine;
  std::vector<std::string> Values;  // in the order of the placeholder table
};

class FieldFormsTest : public ::testing::TestWithParam<TFormCase> {};

TEST_P(FieldFormsTest, WriteEveryPlaceholder) {
  const auto values = PlaceholderValues(HostilePage(), GetParam().Form, GetParam().OneLine);
  ASSERT_EQ(GetParam().Values.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].Name, Placeholders[i].Name);
    EXPECT_EQ(values[i].Value, GetParam().Values[i]) << values[i].Name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldFormsTest,
    ::testing::Values(
        TFormCase{"html", TFieldForm::Html, false,
                  {"http://x.test/p(1)%20%22q%22%3Cb%3E?a=1&b=2", "x.test", "/p(1)%20%22q%22%3Cb%3E?a=1&b=2",
                   "HTTP/1.1 200 OK", "text/html", "utf-8",
                   "x](javascript:alert(1)) [y *em* `c` &lt;script&gt; &#39;q&#39; &quot;d&quot; &amp;amp;",
                   "gnp.exe iso a\nb\nc\r\nd[31m ok", "https://x.test/i.png?a=1&amp;b=2%20(c)%E2%80%AE",
                   "Tom &amp; Jerry&#39;s #1 | ~x~ _u_ !"}},
        TFormCase{"html_one_line", TFieldForm::Html, true,
                  {"http://x.test/p(1)%20%22q%22%3Cb%3E?a=1&b=2", "x.test", "/p(1)%20%22q%22%3Cb%3E?a=1&b=2",
                   "HTTP/1.1 200 OK", "text/html", "utf-8",
                   "x](javascript:alert(1)) [y *em* `c` &lt;script&gt; &#39;q&#39; &quot;d&quot; &amp;amp;",
                   "gnp.exe iso a b c d[31m ok", "https://x.test/i.png?a=1&amp;b=2%20(c)%E2%80%AE",
                   "Tom &amp; Jerry&#39;s #1 | ~x~ _u_ !"}},
        TFormCase{"json", TFieldForm::Json, false,
                  {"http://x.test/p(1) \"q\"<b>?a=1&b=2", "x.test", "/p(1) \"q\"<b>?a=1&b=2", "HTTP/1.1 200 OK",
                   "text/html", "utf-8", "x](javascript:alert(1)) [y *em* `c` <script> 'q' \"d\" &amp;",
                   "gnp.exe iso a\nb\nc\r\nd[31m ok", "https://x.test/i.png?a=1&b=2 (c)",
                   "Tom & Jerry's #1 | ~x~ _u_ !"}},
        TFormCase{"markdown", TFieldForm::Markdown, true,
                  {"http://x.test/p%281%29%20%22q%22%3Cb%3E?a=1&b=2", "x.test",
                   "/p%281%29%20%22q%22%3Cb%3E?a=1&b=2", "HTTP/1.1 200 OK", "text/html", "utf-8",
                   "x\\]\\(javascript:alert\\(1\\)\\) \\[y \\*em\\* \\`c\\` \\<script\\> 'q' \"d\" \\&amp;",
                   "gnp.exe iso a b c d\\[31m ok", "https://x.test/i.png?a=1&b=2%20%28c%29%E2%80%AE",
                   "Tom \\& Jerry's \\#1 \\| \\~x\\~ \\_u\\_ \\!"}},
        TFormCase{"text", TFieldForm::Text, true,
                  {"http://x.test/p(1) \"q\"<b>?a=1&b=2", "x.test", "/p(1) \"q\"<b>?a=1&b=2", "HTTP/1.1 200 OK",
                   "text/html", "utf-8", "x](javascript:alert(1)) [y *em* `c` <script> 'q' \"d\" &amp;",
                   "gnp.exe iso a b c d[31m ok", "https://x.test/i.png?a=1&b=2 (c)",
                   "Tom & Jerry's #1 | ~x~ _u_ !"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The Markdown template of the README: a title cannot choose the link, and an
// address cannot end it early.
TEST(FieldForms, MarkdownLinkStaysOneLink) {
  TPageInfo info = HostilePage();
  info.Url = "http://x.test/a)b\\";
  EXPECT_EQ(ExpandTemplate("[#TITLE#](#URL#)", info, true, TFieldForm::Markdown),
            "[x\\]\\(javascript:alert\\(1\\)\\) \\[y \\*em\\* \\`c\\` \\<script\\> 'q' \"d\" \\&amp;]"
            "(http://x.test/a%29b%5C)");
}

// The template's own text is never escaped, only the values.
TEST(FieldForms, TemplateTextStaysAsWritten) {
  TPageInfo info;
  info.Url = "http://x.test/";
  info.Title = "a&b";
  for (TFieldForm form : {TFieldForm::Html, TFieldForm::Markdown, TFieldForm::Text}) {
    const std::string out = ExpandTemplate("<b>*#TITLE#*</b> & [x](#URL#)", info, true, form);
    EXPECT_TRUE(out.starts_with("<b>*")) << out;
    EXPECT_TRUE(out.ends_with("*</b> & [x](http://x.test/)")) << out;
  }
}

// Addresses whose scheme can run script are written as nothing in every form,
// as a field of their own and as the title standing in for a missing one.
TEST(FieldForms, ScriptAddressesAreNothing) {
  for (const char* address : {"javascript:alert(1)", " \x01VBScript:x", "DATA:text/html,<script>", "java\tscript:x"}) {
    SCOPED_TRACE(address);
    TPageInfo info;
    info.Input = address;
    info.Url = address;
    info.Image = address;
    for (TFieldForm form : {TFieldForm::Html, TFieldForm::Json, TFieldForm::Markdown, TFieldForm::Text}) {
      for (const TPlaceholder& value : PlaceholderValues(info, form, true)) EXPECT_EQ(value.Value, "") << value.Name;
    }
  }
}

// Bytes that are no UTF-8 never join into a character once a control between
// them is gone: U+2028 and U+202E cannot be assembled.
TEST(FieldForms, BrokenBytesStayApart) {
  const std::string broken = "a\xE2\x80\x01\xA8 b\xE2\x80\x7F\xAE";
  EXPECT_EQ(WriteField(broken, TFieldKind::Text, TFieldForm::Html, true), "a\uFFFD\uFFFD b\uFFFD\uFFFD");
  EXPECT_EQ(WriteField(broken, TFieldKind::Text, TFieldForm::Text), "a\uFFFD\uFFFD b\uFFFD\uFFFD");
  EXPECT_EQ(WriteField(broken, TFieldKind::LineAddress, TFieldForm::Html), "a%E2%80%01%A8%20b%E2%80%7F%AE");
  EXPECT_EQ(WriteField(broken, TFieldKind::LineAddress, TFieldForm::Json), "a\uFFFD\uFFFD b\uFFFD\uFFFD");
}

TEST(FieldForms, FormNamesOfTheEscapeOption) {
  EXPECT_EQ(FieldFormNamed("html"), TFieldForm::Html);
  EXPECT_EQ(FieldFormNamed("markdown"), TFieldForm::Markdown);
  EXPECT_EQ(FieldFormNamed("text"), TFieldForm::Text);
  EXPECT_EQ(FieldFormNamed("json"), std::nullopt);  // --json is its own option
  EXPECT_EQ(FieldFormNamed("HTML"), std::nullopt);
  EXPECT_EQ(FieldFormNamed(""), std::nullopt);
}

}  // namespace
}  // namespace tagloom
