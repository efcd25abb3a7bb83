// The links of a page: every http or https address its <a> elements link to,
// in document order, resolved against its <base>.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retrieval/page_links.h"

namespace {

// Runs ReadLinks over a table of small pages and compares the whole returned vector, so a missing,
// extra, repeated or misplaced link fails the row. At serves as the address of every page, and its
// directory, file name and query each show in some result: "a.html" becomes /dir/a.html, "/b"
// drops /dir, "#top" keeps page.html?q=1 in front of the fragment, and an empty href gives At
// itself.
constexpr const char* At = "http://example.com/dir/page.html?q=1";

struct TCase {
  const char* Name;
  std::string Page;
  // Absolute addresses in the order expected, duplicates kept; an empty list means the page must
  // give no link at all.
  std::vector<std::string> Links;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TCase;
// without it a failing row would be printed as raw bytes.
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

class ReadLinksTest : public ::testing::TestWithParam<TCase> {};

TEST_P(ReadLinksTest, GivesTheAddressesInOrder) {
  const TCase& c = GetParam();
  EXPECT_EQ(tagloom::ReadLinks(c.Page, At), c.Links);
}

// RelativeBase takes two steps: "/other/" is resolved against At first, then "a" against the
// result, giving /other/a. Where the base cannot be resolved, At stays in force and "a" gives
// /dir/a. The lambda makes Name part of the test's name, so it must be unique in this table and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, ReadLinksTest,
    ::testing::Values(
        TCase{"RelativeAndAbsolute", "<a href=a.html>1</a><A HREF='/b'>2</A><a href=\"https://other.test/c\">3</a>",
              {"http://example.com/dir/a.html", "http://example.com/b", "https://other.test/c"}},
        TCase{"RepeatedStayInOrder", "<a href=/x></a><a href=/y></a><a href=/x></a>",
              {"http://example.com/x", "http://example.com/y", "http://example.com/x"}},
        TCase{"OtherSchemesLeftOut",
              "<a href='javascript:alert(1)'></a><a href=mailto:a@b.test></a><a href=ftp://f.test/></a><a href=/ok>",
              {"http://example.com/ok"}},
        TCase{"WithoutHrefNoLink", "<a name=top></a><a>x</a>", {}},
        TCase{"FragmentAndEmpty", "<a href=#top></a><a href=''></a>",
              {"http://example.com/dir/page.html?q=1#top", "http://example.com/dir/page.html?q=1"}},
        TCase{"ReferencesDecoded", "<a href=\"/s?a=1&amp;b=2&copy=3\"></a><a href=\"&#x2F;&#x2F;cdn.test/x\">",
              {"http://example.com/s?a=1&b=2&copy=3", "http://cdn.test/x"}},
        // The first <base> with an href, wherever it stands.
        TCase{"BaseAppliesToEveryLink", "<a href=a></a><base href=https://base.test/sub/><a href=../b></a>",
              {"https://base.test/sub/a", "https://base.test/b"}},
        TCase{"RelativeBase", "<base href=/other/><a href=a></a>", {"http://example.com/other/a"}},
        TCase{"FirstBaseWithHrefWins", "<base target=x><base href=/one/><base href=/two/><a href=a>",
              {"http://example.com/one/a"}},
        TCase{"BaseThatDoesNotResolve", "<base href='http://[bad/'><a href=a>", {"http://example.com/dir/a"}},
        // What is no link of the document.
        TCase{"InCommentScriptStyleNoscript",
              "<!-- <a href=/c> --><script>'<a href=/s>'</script><style>a{}</style><noscript><a href=/n></noscript>"
              "<a href=/real>",
              {"http://example.com/real"}},
        TCase{"InTemplate", "<template><a href=/t><base href=/b/></template><a href=a>",
              {"http://example.com/dir/a"}},
        TCase{"InTitleOrTextarea", "<title><a href=/t></title><textarea><a href=/x></textarea>", {}},
        TCase{"TagCutOffByTheEnd", "<a href=/ok><a href=/cut", {"http://example.com/ok"}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
