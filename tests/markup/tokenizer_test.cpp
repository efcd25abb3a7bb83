// The markup tokenizer: what it hands over for markup around and inside
// tags, comments, RCDATA, raw text and script data; the same whether the
// page comes at once or byte by byte.

#include <gtest/gtest.h>

#include <string>

#include "markup/tokenizer.h"

namespace {

using tagloom::TMarkupTag;
using tagloom::TMarkupTokenizer;

// Writes what the tokenizer hands over as one line: tags as "[name a=v]",
// "[/name]" and "[name/]", text as it comes (pieces joined).
class TTrace : public tagloom::TMarkupSink {
 public:
  bool OnTag(const TMarkupTag& tag) override {
    Line += '[';
    if (tag.End) Line += '/';
    Line += tag.Name;
    for (const auto& attribute : tag.Attributes) Line += ' ' + attribute.Name + '=' + attribute.Value;
    if (tag.SelfClosing) Line += '/';
    Line += ']';
    return tag.Name != StopAt;
  }
  void OnText(std::string_view text) override { Line += text; }

  std::string Line;
  std::string StopAt = "\x01";  // no tag is named so
};

std::string Trace(std::string_view page, std::size_t block) {
  TTrace trace;
  TMarkupTokenizer tokenizer(trace);
  bool goOn = true;
  for (std::size_t pos = 0; pos < page.size() && goOn; pos += block) goOn = tokenizer.Feed(page.substr(pos, block));
  if (goOn) tokenizer.Finish();
  return trace.Line;
}

struct TCase {
  const char* Name;
  std::string Page;
  std::string Trace;
};

void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

class TokenizerTable : public ::testing::TestWithParam<TCase> {};

TEST_P(TokenizerTable, HandsOverTagsAndText) {
  const TCase& c = GetParam();
  EXPECT_EQ(Trace(c.Page, c.Page.size() + 1), c.Trace);
}

// Each byte a block of its own: the state carries over every edge.
TEST_P(TokenizerTable, ByteByByteGivesTheSame) {
  const TCase& c = GetParam();
  EXPECT_EQ(Trace(c.Page, 1), c.Trace);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TokenizerTable,
    ::testing::Values(
        // Tags and attributes.
        TCase{"TagsAndText", "<p class=a>x</p>", "[p class=a]x[/p]"},
        TCase{"NamesInAnyCase", "<META NAME=x Content='Y'>", "[meta name=x content=Y]"},
        TCase{"Quotings", "<a b=\"1 2\" c='3>4' d=5/6 e>", "[a b=1 2 c=3>4 d=5/6 e=]"},
        TCase{"BlanksAroundSigns", "<a\n b \t=\n 'x' >", "[a b=x]"},
        TCase{"RepeatedAttributeFirstWins", "<a x=1 X=2 x=3 y=4>", "[a x=1 y=4]"},
        TCase{"EqualsStartsAName", "<a =x>", "[a =x=]"},
        TCase{"SelfClosing", "<br/><img src=a />", "[br/][img src=a/]"},
        TCase{"NoSpaceBetweenAttributes", "<a b='1'c=2>", "[a b=1 c=2]"},
        TCase{"ReferencesInValues", "<a t='&amp;&ampx&#x3A;'>", "[a t=&&ampx:]"},
        TCase{"ReferencesInText", "a &lt;b&gt; &amp c", "a <b> & c"},
        TCase{"EndTagAttributesKept", "</p x=1>", "[/p x=1]"},
        TCase{"NulInNamesAndValues", std::string("<a\0 b\0=c\0 d='e\0' f=\"\0g\">", 24),
              "[a\uFFFD b\uFFFD=c\uFFFD d=e\uFFFD f=\uFFFDg]"},
        // What "<" and "</" start when no tag follows.
        TCase{"LessThanInText", "1 < 2 <3 <>", "1 < 2 <3 <>"},
        TCase{"EmptyEndTagIsNothing", "a</>b", "ab"},
        TCase{"EndTagOfNoLetterIsBogusComment", "a</ x>b", "ab"},
        TCase{"ProcessingInstructionIsBogusComment", "<?xml version='1.0'?>t", "t"},
        TCase{"Doctype", "<!DOCTYPE html PUBLIC \"a\"><p>", "[p]"},
        TCase{"CdataOutsideForeignContent", "<![CDATA[<b>]]>x", "]]>x"},
        // Comments.
        TCase{"Comment", "<!-- <title>old</title> --><title>real</title>", "[title]real[/title]"},
        TCase{"CommentEndedByBang", "<!-- a --!><b>", "[b]"},
        TCase{"EmptyCommentsEndAtOnce", "<!--><a><!---><b>", "[a][b]"},
        TCase{"DashesInComment", "<!-- a -- b --- --><c>", "[c]"},
        TCase{"CommentNeverClosed", "<!-- <a>", ""},
        TCase{"BangWithoutDashes", "<!x <a>y", "y"},
        // RCDATA.
        TCase{"TitleIsRcdata", "<title>a<b and 1 < 2</title>", "[title]a<b and 1 < 2[/title]"},
        TCase{"TitleEndsOnlyAtItsEndTag", "<title>x</titlex></p>y</TITLE >z", "[title]x</titlex></p>y[/title]z"},
        TCase{"TitleReferencesDecoded", "<title>&lt;b&gt; &amp; caf&eacute;</title>", "[title]<b> & café[/title]"},
        TCase{"TitleCommentIsText", "<title><!-- x --></title>", "[title]<!-- x -->[/title]"},
        TCase{"TextareaIsRcdata", "<textarea><b></textarea>", "[textarea]<b>[/textarea]"},
        TCase{"RcdataAtTheEnd", "<title>a</tit", "[title]a</tit"},
        TCase{"NulInRcdata", std::string("<title>a\0b</title>", 18), "[title]a\uFFFDb[/title]"},
        // Raw text.
        TCase{"StyleIsRawText", "<style>a{content:'<b>&amp;'}</style><c>", "[style][/style][c]"},
        TCase{"NoscriptIsRawText", "<noscript><title>no</title></noscript>", "[noscript][/noscript]"},
        TCase{"IframeIsRawText", "<iframe><meta></iframe>", "[iframe][/iframe]"},
        TCase{"StyleCommentDoesNotHide", "<style><!--</style>x", "[style][/style]x"},
        TCase{"PlaintextToTheEnd", "<plaintext></plaintext><b>&amp;", "[plaintext]</plaintext><b>&amp;"},
        // Script data and its escaped states.
        TCase{"ScriptStrings", "<script>x = '<title>' + t + '</title>';</script><b>", "[script][/script][b]"},
        TCase{"ScriptEndTagInAnyCase", "<script>a</SCRIPT\n>b", "[script][/script]b"},
        TCase{"ScriptOtherEndTags", "<script></style></scripts></script>b", "[script][/script]b"},
        TCase{"ScriptCommentIsNoComment", "<script><!--</script>b", "[script][/script]b"},
        TCase{"ScriptDoubleEscaped", "<script><!--<script></script>x--></script>b", "[script][/script]b"},
        TCase{"ScriptDoubleEscapedEndsAtArrow", "<script><!--<script>--></script>b", "[script][/script]b"},
        TCase{"ScriptEscapedEndsAtArrow", "<script><!-- x --> </script>b", "[script][/script]b"},
        TCase{"ScriptNeverClosed", "<script><meta name=a>", "[script]"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Tokenizer, StopsWhereTheSinkSays) {
  TTrace trace;
  trace.StopAt = "body";
  TMarkupTokenizer tokenizer(trace);
  EXPECT_FALSE(tokenizer.Feed("<head></head><body><p>"));
  EXPECT_FALSE(tokenizer.Feed("<b>"));
  tokenizer.Finish();
  EXPECT_EQ(trace.Line, "[head][/head][body]");
}

TEST(Tokenizer, WithoutAttributesAndText) {
  TTrace trace;
  TMarkupTokenizer tokenizer(trace, {.Attributes = false, .Text = false});
  tokenizer.Feed("<a href=x>t<title>u</title>");
  tokenizer.Finish();
  EXPECT_EQ(trace.Line, "[a][title][/title]");
}

}  // namespace
