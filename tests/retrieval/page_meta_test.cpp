// The fields of a page's document: one row a page, the card fields out. The
// page's own title, where a row has one, stands in a <title> before it.
#include "retrieval/page_meta.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tagloom::TPageInfo;

// Feeds small pages to TakeDocumentValues and checks the four text fields it leaves in a
// TPageInfo. Each row gives the markup, an optional title and the expected fields; the test body
// joins title and markup into one page, passes it with the answer's address and compares field by
// field. The rows settle which source wins for a field, how picture addresses are resolved or
// refused, how attributes are read, and which text does not count as a meta element. At is the
// answer's address unless a row names another.
constexpr const char* At = "http://example.com/dir/page.html?q=1";

// Rows are filled by position and nearly every member is a string, so a swapped or forgotten value
// still compiles and merely shifts the expectations. Keep the order of the members in step with
// the table.
struct TCase {
  const char* Name;
  std::string Page;
  // Inserted as raw markup, without escaping. Empty means no title element is written, so a row
  // that needs a present but empty one has to put it in Page.
  std::string OwnTitle;  // the page's <title>, if any
  std::string Title;
  // Expected after decoding and white space cleaning: "  two \n\t blanks " comes out as "two
  // blanks". Markup characters in the value stay as they are.
  std::string Description;
  // Expected as an absolute address, or empty where the page names no picture or one whose scheme
  // is refused, such as javascript or data.
  std::string Image;
  std::string SiteName;
  // Last, so that rows can leave it out. SchemeRelativePicture sets an https address because
  // "//cdn.test/a.png" takes its scheme from the answer; with At it would come out as http.
  std::string AnswerUrl = At;
};

// Has to stay in the namespace of TCase for GoogleTest to find it; it names the failing row
// instead of dumping the bytes of its strings.
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

class TakeDocumentValuesTest : public ::testing::TestWithParam<TCase> {};

TEST_P(TakeDocumentValuesTest, GivesTheCardFields) {
  const TCase& c = GetParam();
  // A new object for each row, so a field the page does not supply is compared in its initial
  // state and nothing carries over from another row.
  TPageInfo info;
  // The title goes in front of the row's markup, so it is also read in rows whose markup leaves a
  // comment or script open. Both branches of the conditional become std::string, which lets the
  // empty case be joined to Page as well.
  const std::string page = (c.OwnTitle.empty() ? "" : "<title>" + c.OwnTitle + "</title>") + c.Page;
  tagloom::TakeDocumentValues(page, c.AnswerUrl, info);
  // EXPECT rather than ASSERT, so one run reports every field that differs.
  EXPECT_EQ(info.Title, c.Title);
  EXPECT_EQ(info.Description, c.Description);
  EXPECT_EQ(info.Image, c.Image);
  EXPECT_EQ(info.SiteName, c.SiteName);
}

// The picture is relative on purpose: rows using this head also check its resolution against At,
// where "/img/card.png" replaces the whole path and query.
const std::string OgHead =
    "<meta property=\"og:title\" content=\"Og title\">\n"
    "<meta property=\"og:description\" content=\"Og description\">\n"
    "<meta property=\"og:image\" content=\"/img/card.png\">\n"
    "<meta property=\"og:site_name\" content=\"Shop\">\n";
// Each value differs from its counterpart in OgHead, so a result shows which head it came from.
// There is no site name here, which is why TwitterOnly expects an empty one.
const std::string TwitterHead =
    "<meta name=\"twitter:title\" content=\"Tw title\">\n"
    "<meta name=\"twitter:description\" content=\"Tw description\">\n"
    "<meta name=\"twitter:image\" content=\"https://cdn.test/tw.png\">\n";

// A source is chosen before its address is judged: in JavascriptPictureDoesNotFallBack the
// og:image value is picked, then refused, and Image stays empty although TwitterHead offers a
// usable picture. A blank description, by contrast, counts as absent and falls back. For
// "../a.png?x=1#top" the directory /dir/ is left, giving /a.png?x=1#top. The last rows end inside
// a script, a comment or a tag, and what stands there gives no field. The lambda's names must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Pages, TakeDocumentValuesTest,
    ::testing::Values(
        // Which field comes from where.
        TCase{"OpenGraphOnly", OgHead, "", "Og title", "Og description", "http://example.com/img/card.png", "Shop"},
        TCase{"OwnTitleAndDescriptionWin", "<meta name=\"description\" content=\"Own description\">" + OgHead,
              "Own title", "Own title", "Own description", "http://example.com/img/card.png", "Shop"},
        TCase{"TwitterOnly", TwitterHead, "", "Tw title", "Tw description", "https://cdn.test/tw.png", ""},
        TCase{"OpenGraphBeforeTwitterWhereverTheyStand", TwitterHead + OgHead, "", "Og title", "Og description",
              "http://example.com/img/card.png", "Shop"},
        TCase{"BlankOwnDescriptionFallsBack", "<meta name=description content=' '>" + TwitterHead, "", "Tw title",
              "Tw description", "https://cdn.test/tw.png", ""},
        TCase{"NoMetaElements", "<p>text</p>", "", "", "", "", ""},
        // Pictures, resolved against the address of the answer.
        TCase{"RelativePicture", "<meta property=og:image content=img/a.png>", "", "", "",
              "http://example.com/dir/img/a.png", ""},
        TCase{"DotSegmentsInPicture", "<meta property=og:image content=../a.png?x=1#top>", "", "", "",
              "http://example.com/a.png?x=1#top", ""},
        TCase{"SchemeRelativePicture", "<meta property=og:image content=//cdn.test/a.png>", "", "", "",
              "https://cdn.test/a.png", "", "https://example.com/"},
        TCase{"AbsolutePicture", "<meta property=og:image content=\"HTTPS://CDN.test/A.png\">", "", "", "",
              "https://cdn.test/A.png", ""},
        TCase{"PictureUrl", "<meta property=og:image:url content=/u.png><meta property=og:image:secure_url content=/s.png>",
              "", "", "", "http://example.com/u.png", ""},
        TCase{"PictureSecureUrl", "<meta property=og:image:secure_url content=https://cdn.test/s.png>", "", "", "",
              "https://cdn.test/s.png", ""},
        TCase{"JavascriptPicture", "<meta property=og:image content=\"javascript:alert(1)\">", "", "", "", "", ""},
        // References are decoded before the address is read, as a browser
        // reads the attribute: a scheme hidden in one is that scheme.
        TCase{"SchemeHiddenInReference", "<meta property=og:image content=\" &#x6A;avascript:alert(1)\">", "", "",
              "", "", ""},
        TCase{"ReferencesInQuery", "<meta property=og:image content=\"/a.png?x=1&amp;y=2\">", "", "", "",
              "http://example.com/a.png?x=1&y=2", ""},
        TCase{"KeyWrittenWithReference", "<meta property=\"og&#x3A;image\" content=\"/a&period;png\">", "", "",
              "", "http://example.com/a.png", ""},
        TCase{"DataPicture", "<meta name=twitter:image content=\"data:image/png;base64,AAAA\">", "", "", "", "", ""},
        TCase{"JavascriptPictureDoesNotFallBack",
              "<meta property=og:image content=javascript:x>" + TwitterHead, "", "Tw title", "Tw description", "", ""},
        TCase{"PictureWithBlanksAndMarkup", "<meta property=og:image content='/a b\"<c>.png'>", "", "", "",
              "http://example.com/a%20b%22%3Cc%3E.png", ""},
        // Attribute orders and quotings, as a parser reads a start tag.
        TCase{"ContentBeforeName", "<meta content=\"Before\" name=\"description\">", "", "", "Before", "", ""},
        TCase{"SingleQuotesHoldDoubleQuote", "<meta name='description' content='say \"hi\"'>", "", "",
              "say \"hi\"", "", ""},
        TCase{"DoubleQuotesHoldSingleQuote", "<meta name=\"description\" content=\"it's\">", "", "", "it's", "", ""},
        TCase{"UnquotedValues", "<meta name=description content=plain/>", "", "", "plain/", "", ""},
        TCase{"BlanksAndBreaksAroundSigns", "<META\n NAME = \"Description\"\tCONTENT\n=\n'Spaced' />", "", "",
              "Spaced", "", ""},
        TCase{"KeyFoldedAndTrimmed", "<meta property=\" OG:Title \" content=T>", "", "T", "", "", ""},
        TCase{"WhiteSpaceStrippedAndCollapsed", "<meta name=description content=\"  two \n\t blanks \">"
              "<meta property=og:site_name content=' A\r\nB '>", "", "", "two blanks", "", "A B"},
        TCase{"ReferencesDecoded", "<meta name=description content=\"a &amp; b &lt;i&gt; &quot;q&quot; &#39;\">",
              "", "", "a & b <i> \"q\" '", "", ""},
        TCase{"MarkupKeptForTheBuilder", "<meta name=\"description\" content=\"x <img src=x onerror=alert(1)// y\">",
              "", "", "x <img src=x onerror=alert(1)// y", "", ""},
        TCase{"GreaterThanInQuotedValue", "<meta content=\"a>b\" name=description>", "", "", "a>b", "", ""},
        TCase{"FirstElementWins",
              "<meta name=description content=First><meta name=description content=Second>", "", "", "First", "",
              ""},
        TCase{"ElementWithoutContentSkipped",
              "<meta name=description><meta name=description content=Second>", "", "", "Second", "", ""},
        TCase{"FirstOfRepeatedAttribute", "<meta name=description name=other content=a content=b>", "", "", "a",
              "", ""},
        TCase{"NameAndPropertyBoth", "<meta name=description property=og:description content=Both>", "", "",
              "Both", "", ""},
        TCase{"Japanese", "<meta property=og:site_name content=\"例示のお店\"><meta name=description content=説明>",
              "", "", "説明", "", "例示のお店"},
        // What is no meta element.
        TCase{"LongerTagName", "<metadata name=description content=x><meta name=description content=y>", "", "",
              "y", "", ""},
        TCase{"InsideComment", "<!-- <meta name=description content=x> --><meta name=description content=y>", "",
              "", "y", "", ""},
        TCase{"InsideScript",
              "<script>document.write('<meta name=description content=x>')</script foo>"
              "<meta name=description content=y>",
              "", "", "y", "", ""},
        TCase{"InsideStyle", "<STYLE>a{content:'<meta name=description content=x>'}</Style><meta name=description "
              "content=y>", "", "", "y", "", ""},
        TCase{"ScriptNeverClosed", "<script><meta name=description content=x>", "", "", "", "", ""},
        TCase{"CommentNeverClosed", "<!-- <meta name=description content=x>", "", "", "", "", ""},
        TCase{"TagNeverClosed", "<meta name=description content=\"x", "", "", "", "", ""},
        TCase{"UnquotedValueAtTheEnd", "<meta name=description content=x", "", "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
