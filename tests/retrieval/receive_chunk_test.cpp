// When ReceiveChunk ends an exchange: the body start tag read by the markup
// tokenizer (across block edges) or the size limit reached. (The end of an answer by its framing is the transport's:
// see the server tests.)

#include <gtest/gtest.h>

#include <cstdint>

#include "markup/tokenizer.h"
#include "retrieval/page_info.h"
#include "retrieval/page_values.h"
#include "tests/retrieval/scripted_exchange.h"

namespace {

using tagloom::MaxAnswerSize;
using tagloom::TPageInfo;
using tagloom::TPageRetriever;
using retrievaltest::TScriptedExchange;

struct TCase {
  const char* Name;
  std::string Answer;
  std::size_t Block;
  // The receiver stops in the block that brings the end of the first such
  // text; empty: it never stops and the answer is read until the close.
  std::string StopThrough;
};

// "<body" starts `at` bytes into the answer.
std::string BodyAt(std::size_t at, const std::string& tag = "<body") {
  std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  return head + std::string(at - head.size(), 'x') + tag + ">" + std::string(3000, 'y');
}

// An answer of `page` and 5000 bytes after it.
std::string Page(const std::string& page) { return "HTTP/1.1 200 OK\r\n\r\n" + page + std::string(5000, 'z'); }

std::vector<TCase> Cases() {
  return {
      {"BodyInFirstBlock", BodyAt(100), 1025, "<body>"},
      {"BodySplitOverBlockEdge", BodyAt(1022), 1025, "<body>"},
      {"BodyCompletedByLastByteOfBlock", BodyAt(1019), 1025, "<body>"},
      {"BodyInCapitals", BodyAt(2000, "<BoDy"), 1025, "<BoDy>"},
      {"BodyWithAttributes", Page("<body class='a>b' id=x>"), 7, "id=x>"},
      {"BodyNamedLikeBodyguardIsNone", BodyAt(30, "<bodyguard"), 1025, ""},
      {"NoBodyReadsUntilClose", "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'z'), 1025, ""},
      {"BodyEndTagIsNone", Page("<head></head></body>"), 1025, ""},
      // What is no markup of the page.
      {"BodyInHeadScript", Page("<script>if (old) document.write('<body>');</script><body class=real>"), 16,
       "<body class=real>"},
      {"BodyInEscapedScript", Page("<script><!-- x('<script>'); y('<body>') --></script><body class=real>"), 16,
       "<body class=real>"},
      {"BodyInComment", Page("<!-- <body> --><body class=real>"), 5, "<body class=real>"},
      {"BodyInTitle", Page("<title><body></title><body class=real>"), 5, "<body class=real>"},
      {"BodyInStyle", Page("<style>p:after{content:'<body>'}</style><body class=real>"), 5, "<body class=real>"},
      {"BodyInHeaderLine", "HTTP/1.1 200 OK\r\nX-Note: <body>\r\n\r\n" + std::string(3000, 'z'), 10, ""},
      {"BodyInJisText", Page("\x1B$B<body>\x1B(B<body class=real>"), 5, "<body class=real>"},
      {"BodyInJisTextSplitEscape", Page("\x1B$B<body>\x1B(B<body class=real>"), 1, "<body class=real>"},
      {"BodyInJisX0212Text", Page("\x1B$(D<body>\x1B(J<body class=real>"), 3, "<body class=real>"},
      {"UnknownEscapeKeepsTheMarkup", Page("\x1B<body class=real>"), 3, "<body class=real>"},
  };
}

class ReceiveTable : public ::testing::TestWithParam<TCase> {};

TEST_P(ReceiveTable, StopsWhereTheAnswerIsComplete) {
  const TCase& c = GetParam();
  TScriptedExchange exchange({c.Answer}, c.Block);
  TPageRetriever retriever({}, exchange.Exchange());
  TPageInfo info;
  retriever.GetPageInfo("http://a.test/", info);
  ASSERT_FALSE(exchange.Records.empty());
  const auto& record = exchange.Records[0];
  if (c.StopThrough.empty()) {
    EXPECT_FALSE(record.Stopped);
    EXPECT_EQ(record.Fed, c.Answer.size());
  } else {
    const std::size_t through = c.Answer.find(c.StopThrough) + c.StopThrough.size();
    EXPECT_TRUE(record.Stopped);
    EXPECT_EQ(record.Calls, static_cast<int>((through + c.Block - 1) / c.Block));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReceiveTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ReceiveChunk, OneCallWhenBodyComesFirst) {
  TPageRetriever retriever({}, {});
  const std::string block = "HTTP/1.1 200 OK\r\n\r\n<html><body>";
  EXPECT_FALSE(retriever.ReceiveChunk(block.data(), static_cast<int>(block.size())));
}

TEST(ReceiveChunk, ByteByByteStopsAtTheTagsEnd) {
  TPageRetriever retriever({}, {});
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\n<p><BODY>";
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const bool goOn = retriever.ReceiveChunk(&answer[i], 1);
    EXPECT_EQ(goOn, i + 1 < answer.size()) << "at byte " << i;
    if (!goOn) break;
  }
}

const std::string TitleHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n<title>";
const std::string TitleEnd = "</title>";

// An answer whose "</title>" ends `overshoot` bytes after the size limit.
std::string TitleEndingAt(std::size_t overshoot) {
  const std::size_t fill = MaxAnswerSize + overshoot - TitleHead.size() - TitleEnd.size();
  return TitleHead + std::string(fill, 'x') + TitleEnd + std::string(MaxAnswerSize, 'z');
}

TEST(ReceiveChunk, AnswerHeldToTheLimit) {
  for (std::size_t overshoot : {0u, 1u}) {
    TScriptedExchange exchange({TitleEndingAt(overshoot)});
    TPageRetriever retriever({}, exchange.Exchange());
    TPageInfo info;
    retriever.GetPageInfo("http://a.test/", info);
    ASSERT_EQ(exchange.Records.size(), 1u);
    EXPECT_TRUE(exchange.Records[0].Stopped) << overshoot;
    EXPECT_EQ(exchange.Records[0].Fed, (MaxAnswerSize + 1024) / 1025 * 1025) << overshoot;
    EXPECT_EQ(info.StatusCode, 200);
    const std::size_t whole = MaxAnswerSize - TitleHead.size() - TitleEnd.size();
    EXPECT_EQ(info.Title.size(), overshoot == 0 ? whole : 0u) << overshoot;
  }
}

// A head script holding "<body" no longer ends the reading: the description
// after it is received and read.
TEST(ReceiveChunk, HeadScriptHoldingBodyIsReadPast) {
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<script>if (old) document.write('<body');</script>"
      "<meta name=description content=after><body><p>" + std::string(3000, 'z');
  TScriptedExchange exchange({answer}, 16);
  TPageRetriever retriever({}, exchange.Exchange());
  TPageInfo info;
  retriever.GetPageInfo("http://a.test/", info);
  EXPECT_EQ(info.Description, "after");
  ASSERT_FALSE(exchange.Records.empty());
  EXPECT_TRUE(exchange.Records[0].Stopped);
}

// The watch reads with the tokenizer only where a body start tag may begin;
// it must stop in the block where a tokenizer reading every byte meets the
// body start tag, on any mix of the pieces that matter, in any blocks.
class TBodyFinder : public tagloom::TMarkupSink {
 public:
  bool OnTag(const tagloom::TMarkupTag& tag) override { return tag.End || tag.Name != "body"; }
};

TEST(BodyStartWatch, StopsWhereAnEagerTokenizerStops) {
  const char* pieces[] = {"<body>", "<BODY ", "<b>", "<bo", "dy", "<script>", "</script>", "<!--", "-->", "<title>",
                          "</title>", "<style>", "'", "\"", " ", "x", "=", ">", "<", "/", "<a href=", "<p"};
  std::uint32_t seed = 20270102;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    for (int n = next() % 30; n > 0; --n) page += pieces[next() % std::size(pieces)];
    // The byte at which a tokenizer fed byte by byte meets the body.
    std::size_t stop = std::string::npos;
    TBodyFinder finder;
    tagloom::TMarkupTokenizer eager(finder, {.Attributes = false, .Text = false});
    for (std::size_t i = 0; i < page.size(); ++i) {
      if (!eager.Feed(page.substr(i, 1))) {
        stop = head.size() + i;
        break;
      }
    }
    const std::string answer = head + page;
    tagloom::TBodyStartWatch watch;
    const std::size_t block = 1 + next() % 9;
    std::size_t stopped = std::string::npos;
    for (std::size_t end = std::min(block, answer.size());; end = std::min(end + block, answer.size())) {
      if (watch.Feed(std::string_view(answer).substr(0, end))) {
        stopped = end;
        break;
      }
      if (end == answer.size()) break;
    }
    if (stop == std::string::npos) {
      ASSERT_EQ(stopped, std::string::npos) << page;
    } else {
      ASSERT_NE(stopped, std::string::npos) << page;
      ASSERT_LE(stop, stopped - 1) << page;
      ASSERT_GT(stop + block, stopped - 1) << page;
    }
  }
}

}  // namespace
