// The document's fields: document.title and the first meta element of each
// key, with markup, comments, scripts and references around and inside.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "markup/document_fields.h"

namespace {

// Parses small pages with ReadDocumentFields and checks the title and the two meta contents it
// returns. Many rows place a decoy title or meta inside a comment, script, template or svg, ahead
// of the real one, so a reader that takes the first match in the raw text fails them. Results are
// tied to keys by position alone: slot 0 answers for description and slot 1 for og:image, so
// reordering this array means changing the indexes in the test body too.
constexpr std::array<std::string_view, 2> Keys = {"description", "og:image"};

// An absent optional and an empty string are different expectations. "<title>Half" is never closed
// and yields no title, while "<title> </title>" yields an empty one that still beats a later
// title. In the same way an empty content attribute counts as a value, but a meta without content
// is passed over for the next one with the same key.
struct TCase {
  const char* Name;
  std::string Page;
  std::optional<std::string> Title;
  // Content is compared with its white space intact: "  a\n b " keeps its blanks and line break,
  // whereas in Title runs of white space collapse to one space and the ends are stripped.
  std::optional<std::string> Description;
  // The default lets a row stop after Description; such a row still asserts that no og:image
  // content was found.
  std::optional<std::string> Image = std::nullopt;
};

// Names the row in failure output, where the page itself would be long and hard to recognise.
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

class DocumentFieldsTable : public ::testing::TestWithParam<TCase> {};

TEST_P(DocumentFieldsTable, ReadsAsTheDocumentGivesThem) {
  const TCase& c = GetParam();
  const tagloom::TDocumentFields fields = tagloom::ReadDocumentFields(c.Page, Keys);
  EXPECT_EQ(fields.Title, c.Title);
  // ASSERT rather than EXPECT, because the indexing below would read past the end of a shorter
  // vector. It also requires a slot for a key that was not found, which then holds an absent
  // value.
  ASSERT_EQ(fields.MetaContents.size(), Keys.size());
  EXPECT_EQ(fields.MetaContents[0], c.Description);
  EXPECT_EQ(fields.MetaContents[1], c.Image);
}

// The genuine meta that rows append after a decoy. Finding its content proves that the reader
// skipped the decoy and also resumed at the right place afterwards. In EmptyContentIsAValue the
// roles turn round: it comes second and must lose to the empty content before it.
const std::string Description = "<meta name=description content=\"The real one\">";

// Two script rows depend on where the element really ends. In DescriptionAfterScriptWithMarkup,
// "</script" followed by a quote is no end tag, so the script runs on to the next one. In
// DescriptionAfterEscapedScript, the "<script>" after "<!--" makes the first "</script>" close
// only the inner level. NestedSvgTitle needs depth in the same way: the inner end tag leaves one
// svg open, so "icon" is still a picture's title.
INSTANTIATE_TEST_SUITE_P(
    Pages, DocumentFieldsTable,
    ::testing::Values(
        // The title.
        TCase{"LessThanInTitle", "<title>a<b and 1 < 2</title>", "a<b and 1 < 2", std::nullopt},
        TCase{"TitleInComment", "<!-- <title>old</title> --><title>real</title>", "real", std::nullopt},
        TCase{"TitleInScriptString",
              "<script>document.write('<title>' + title + '</title>');</script><title>real</title>" + Description,
              "real", "The real one"},
        TCase{"TitleInNoscript", "<noscript><title>no</title></noscript><title>yes</title>", "yes", std::nullopt},
        TCase{"TitleInTemplate", "<template><title>t</title></template><title>real</title>", "real", std::nullopt},
        TCase{"TitleInAttribute", "<meta content='<title>x</title>'><title>y</title>", "y", std::nullopt},
        TCase{"FirstTitleWins", "<title>a</title><TITLE>b</TITLE>", "a", std::nullopt},
        TCase{"EmptyFirstTitleStillWins", "<title> </title><title>b</title>", "", std::nullopt},
        TCase{"WhiteSpaceStrippedAndCollapsed", "<title>\r\n  Two\t\f lines\n</title>", "Two lines", std::nullopt},
        TCase{"ReferencesDecoded", "<title>Fish &amp; Chips &ndash; caf&eacute; &#8220;x&#8221;</title>",
              "Fish & Chips – café “x”", std::nullopt},
        TCase{"MarkupInTitleIsText", "<title><b>bold</b> &lt;i&gt;</title>", "<b>bold</b> <i>", std::nullopt},
        TCase{"TitleCutOffByTheEnd", "<title>Half", std::nullopt, std::nullopt},
        TCase{"NoTitle", "<p>text</p>", std::nullopt, std::nullopt},
        // An svg or math title is the picture's, not the document's, up to
        // the end of that element or a tag that leaves foreign content.
        TCase{"SvgTitleBeforeTitle", "<head><svg><g><title>icon</title></g></svg><title>Real</title>", "Real",
              std::nullopt},
        TCase{"MathTitleBeforeTitle", "<math><title>m</title></math><title>Real</title>", "Real", std::nullopt},
        TCase{"NestedSvgTitle", "<svg><svg></svg><title>icon</title></svg><title>Real</title>", "Real",
              std::nullopt},
        TCase{"SelfClosingSvgOpensNothing", "<svg/><title>Real</title>", "Real", std::nullopt},
        TCase{"TagLeavesForeignContent", "<svg><p>x<title>Real</title>", "Real", std::nullopt},
        TCase{"FontWithoutAttributesStaysInSvg", "<svg><font><title>icon</title></font></svg><title>Real</title>",
              "Real", std::nullopt},
        TCase{"FontWithColourLeavesSvg", "<svg><font color=red><title>Real</title>", "Real", std::nullopt},
        TCase{"TitleInForeignObjectIsHtml", "<svg><foreignObject><title>Real</title></foreignObject></svg>", "Real",
              std::nullopt},
        TCase{"SvgTitleAfterForeignObject",
              "<svg><foreignObject></foreignObject><title>icon</title></svg><title>Real</title>", "Real", std::nullopt},
        TCase{"TitleInHtmlAnnotation", "<math><annotation-xml encoding=\"TEXT/HTML\"><title>Real</title>", "Real",
              std::nullopt},
        TCase{"TitleInOtherAnnotation",
              "<math><annotation-xml><title>m</title></annotation-xml></math><title>Real</title>", "Real",
              std::nullopt},
        TCase{"MetaLeavesSvgAndCounts", "<svg>" + Description + "<title>Real</title>", "Real", "The real one"},
        // The description and other metas.
        TCase{"DescriptionAfterScriptWithMarkup",
              "<script>var s = '<meta name=description content=wrong>'; if (a < b) s += '</script';</script>" +
                  Description,
              std::nullopt, "The real one"},
        TCase{"DescriptionAfterEscapedScript",
              "<script><!-- document.write('<script>x()</script>'); --></script>" + Description, std::nullopt,
              "The real one"},
        TCase{"DescriptionInComment", "<!-- <meta name=description content=old> -->" + Description, std::nullopt,
              "The real one"},
        TCase{"DescriptionInStyle", "<style>a::after{content:'<meta name=description content=x>'}</style>" +
                                        Description, std::nullopt, "The real one"},
        TCase{"DescriptionInNoscript", "<noscript><meta name=description content=x></noscript>" + Description,
              std::nullopt, "The real one"},
        TCase{"DescriptionInTemplate", "<template><meta name=description content=x></template>" + Description,
              std::nullopt, "The real one"},
        TCase{"DescriptionInTitle", "<title><meta name=description content=x></title>" + Description,
              "<meta name=description content=x>", "The real one"},
        TCase{"ContentReferencesDecoded", "<meta name=description content=\"Tom &amp; Jerry&#39;s &quot;show&quot; &hellip;\">",
              std::nullopt, "Tom & Jerry's \"show\" …"},
        TCase{"ContentAsWritten", "<meta name=description content=\"  a\n b \">", std::nullopt, "  a\n b "},
        TCase{"KeyInAnyCaseAndBlanks", "<meta NAME=\" Description \" CONTENT=x>", std::nullopt, "x"},
        TCase{"KeyWrittenWithReference", "<meta property=\"og&#x3A;image\" content=\"/a.png?x=1&amp;y=2\">",
              std::nullopt, std::nullopt, "/a.png?x=1&y=2"},
        TCase{"FirstWithContentWins",
              "<meta name=description><meta name=description content=a><meta name=description content=b>",
              std::nullopt, "a"},
        TCase{"EmptyContentIsAValue", "<meta name=description content=''>" + Description, std::nullopt, ""},
        TCase{"MetaCutOffByTheEnd", "<meta name=description content=\"x", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
