// Character references as the HTML standard's tokenizer reads them, in text
// and in attribute values.

#include <gtest/gtest.h>

#include <string>

#include "markup/character_references.h"

namespace {

using tagloom::TReferenceContext;

// Decodes each row's raw string twice with AppendDecodedReferences, once as text and once as an
// attribute value, and compares both results with the row's expectations. The two expectations
// part where a name without its semicolon is followed by a letter, a digit or an equals sign:
// "&lt1" gives "<1" in text but stays as written in an attribute value. In the other rows, numeric
// references included, both contexts agree.
struct TCase {
  const char* Name;
  std::string Raw;
  std::string Text;       // read in text
  std::string Attribute;  // read in an attribute value
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TCase.
// A failing row is then shown by its name instead of a dump of the struct.
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

class ReferenceTable : public ::testing::TestWithParam<TCase> {};

TEST_P(ReferenceTable, DecodesAsTheStandardReads) {
  const TCase& c = GetParam();
  // The decoder appends, so each context gets its own string that starts empty; a shared one would
  // carry the first result into the second comparison.
  std::string text, attribute;
  tagloom::AppendDecodedReferences(c.Raw, TReferenceContext::Text, text);
  tagloom::AppendDecodedReferences(c.Raw, TReferenceContext::AttributeValue, attribute);
  EXPECT_EQ(text, c.Text);
  EXPECT_EQ(attribute, c.Attribute);
}

// The closing lambda makes Name part of the test's name, so a new row needs a unique Name of
// letters and digits. The second number in PastTheLastCodePoint does not fit in 64 bits and must
// still give U+FFFD, not a wrapped value.
INSTANTIATE_TEST_SUITE_P(
    References, ReferenceTable,
    ::testing::Values(
        // Named references, with and without ";".
        TCase{"Amp", "Fish &amp; Chips", "Fish & Chips", "Fish & Chips"},
        TCase{"CapitalAmp", "&AMP;", "&", "&"},
        TCase{"NoSemicolonAtEnd", "a&amp", "a&", "a&"},
        TCase{"OldNameWithoutSemicolon", "caf&eacute", "café", "café"},
        TCase{"OldNameBeforeLetter", "&ampx", "&x", "&ampx"},
        TCase{"OldNameBeforeEquals", "?a=1&copy=2", "?a=1©=2", "?a=1&copy=2"},
        TCase{"OldNameBeforeDigit", "&lt1", "<1", "&lt1"},
        TCase{"OldNameBeforeOther", "&lt-", "<-", "<-"},
        TCase{"LongestNameWins", "&notin; &notit;", "∉ ¬it;", "∉ &notit;"},
        TCase{"NameOnlyWithSemicolon", "&hellip &hellip;", "&hellip …", "&hellip …"},
        TCase{"TwoCodePoints", "&NotEqualTilde;", "\u2242\u0338", "\u2242\u0338"},
        TCase{"LongestOfTheTable", "&CounterClockwiseContourIntegral;", "∳", "∳"},
        TCase{"CaseMatters", "&Eacute;&eacute;&EACUTE;", "Éé&EACUTE;", "Éé&EACUTE;"},
        TCase{"UnknownNameStays", "&bogus; &", "&bogus; &", "&bogus; &"},
        TCase{"AmpersandsInARow", "&&amp;&", "&&&", "&&&"},
        TCase{"QueryOfAnAddress", "/a.png?x=1&amp;y=2&z=3", "/a.png?x=1&y=2&z=3", "/a.png?x=1&y=2&z=3"},
        // Numeric references.
        TCase{"Decimal", "&#58;&#58", "::", "::"},
        TCase{"Hexadecimal", "og&#x3A;image &#X3a;", "og:image :", "og:image :"},
        TCase{"AstralCharacter", "&#x1F600;", "😀", "😀"},
        TCase{"NoDigits", "&#; &#x; &#xg;", "&#; &#x; &#xg;", "&#; &#x; &#xg;"},
        TCase{"Zero", "&#0;", "\uFFFD", "\uFFFD"},
        TCase{"Surrogate", "&#xD800;", "\uFFFD", "\uFFFD"},
        TCase{"PastTheLastCodePoint", "&#x110000;&#99999999999999999999;", "\uFFFD\uFFFD", "\uFFFD\uFFFD"},
        TCase{"Windows1252Range", "&#128;&#x82;&#x9F;", "€‚Ÿ", "€‚Ÿ"},
        TCase{"Windows1252Hole", "&#x81;", "\u0081", "\u0081"},
        TCase{"ControlStays", "&#1;", "\x01", "\x01"},
        TCase{"DigitsEndAtOther", "&#38x", "&x", "&x"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
