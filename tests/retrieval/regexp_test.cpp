// FirstSubMatch and the matching rules the retrieval's patterns rely on.

#include <gtest/gtest.h>

#include "text/general_error.h"
#include "retrieval/regexp.h"

namespace {

using namespace std::string_literals;
using tagloom::FirstSubMatch;
using tagloom::TRegExp;

struct TCase {
  const char* Name;
  std::string Text;
  std::string Pattern;
  std::string Expected;
};

class SemanticsTable : public ::testing::TestWithParam<TCase> {};

TEST_P(SemanticsTable, FirstGroupOfFirstMatch) {
  TRegExp regexp;
  std::string value = "stale";
  FirstSubMatch(regexp, GetParam().Text, GetParam().Pattern, value);
  EXPECT_EQ(value, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SemanticsTable,
    ::testing::Values(
        TCase{"LeftmostMatch", "a1 a22", "a([0-9]+)", "1"},
        TCase{"GreedyThenBacktracks", "xaabab!", "x([ab]*)b", "aaba"},
        TCase{"CaretOnlyAtStart", "A\r\nB", "(^B)", ""},
        TCase{"CaretAtStart", "B\r\nB", "(^B)", "B"},
        TCase{"StatusNotAfterLineBreak", "\r\nHTTP/1.1 200 OK", R"~((^HTTP/[0-9]\.[0-9][\s]+[0-9]+))~", ""},
        TCase{"SpaceClassIsSixAsciiSpaces", "a \t\r\n\v\fb", R"(a([\s]*)b)", " \t\r\n\v\f"},
        TCase{"NoBreakAndIdeographicSpacesAreNotSpaces", "a\u00A0\u3000x y", R"(a([^\s]*))",
              "\u00A0\u3000x"},
        TCase{"ZeroByteIsACharacter", "a\0b"s, R"(a([^\s]*))", "\0b"s},
        TCase{"NegatedClassRunsOverLines", "<t>a\r\nb</t>", "<t>([^<]*)<", "a\r\nb"},
        TCase{"CaseIgnored", "LOCATION:/x", R"(Location:[\s]*([^\s]*))", "/x"},
        TCase{"CaseIgnoredInClassRanges", "ID=AbC9", "id=([a-z]+)", "AbC"},
        TCase{"DotIsAFullStop", "HTTP/1x1 HTTP/1.1", R"((HTTP/[0-9]\.[0-9]))", "HTTP/1.1"},
        TCase{"MatchesCharactersNotBytes", "x日本y", "x(..)y", "日本"},
        TCase{"MultiByteCharacterIsNotItsBytes", "\u30A2=1", "[^=](=[0-9])", "=1"},
        TCase{"NoMatchGivesEmpty", "nothing", "(z+)", ""},
        TCase{"GroupThatTookNoPart", "b", "(a)|b", ""},
        TCase{"PatternWithoutGroup", "abc", "b", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FirstSubMatch, BadPatternRaisesAndLeavesValueEmpty) {
  TRegExp regexp;
  std::string value = "stale";
  EXPECT_THROW(FirstSubMatch(regexp, "text", "(unclosed", value), tagloom::EGeneralError);
  EXPECT_EQ(value, "");
}

TEST(FirstSubMatch, TextThatIsNotUtf8Raises) {
  TRegExp regexp;
  std::string value = "stale";
  EXPECT_THROW(FirstSubMatch(regexp, "a\xFF", "(a)", value), tagloom::EGeneralError);
  EXPECT_EQ(value, "");
}

// Exponential backtracking ends at the match limit instead of running on.
TEST(FirstSubMatch, RunawaySearchEndsAtTheLimit) {
  TRegExp regexp;
  std::string value;
  const std::string text = std::string(40, 'x') + "zy";
  EXPECT_THROW(FirstSubMatch(regexp, text, "((x+x+)+y)", value), tagloom::EGeneralError);
}

// Compiled patterns are kept: the same object serves patterns by turns.
TEST(FirstSubMatch, PatternsByTurns) {
  TRegExp regexp;
  std::string a, b;
  for (int i = 0; i < 3; ++i) {
    FirstSubMatch(regexp, "k=1 v=2", "k=([0-9])", a);
    FirstSubMatch(regexp, "k=1 v=2", "v=([0-9])", b);
    EXPECT_EQ(a, "1");
    EXPECT_EQ(b, "2");
  }
}

}  // namespace
