// When ReceiveChunk ends an exchange: "<body" seen (across block edges), the
// answer complete by its own framing, or the size limit reached.

#include <gtest/gtest.h>

#include "retrieval/page_info.h"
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

std::vector<TCase> Cases() {
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string headEnd = "\r\n\r\n";
  return {
      {"BodyInFirstBlock", BodyAt(100), 1025, "<body"},
      {"BodySplitOverBlockEdge", BodyAt(1022), 1025, "<body"},
      {"BodyCompletedByLastByteOfBlock", BodyAt(1020), 1025, "<body"},
      {"BodyInCapitals", BodyAt(2000, "<BoDy"), 1025, "<BoDy"},
      {"BodyNamedLikeBodyguard", BodyAt(30, "<bodyguard"), 1025, "<body"},
      {"NoBodyReadsUntilClose", "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'z'), 1025, ""},
      {"ContentLengthDone", ok + "Content-Length: 5\r\n\r\nabcdeEXTRA", 1, "abcde"},
      {"ContentLengthZero", "HTTP/1.1 302 Found\r\nLocation: /\r\ncontent-length:0\r\n\r\njunk", 3,
       headEnd},
      {"ContentLengthNotReached", ok + "Content-Length: 50\r\n\r\nshort", 4, ""},
      {"ContentLengthsDisagree", ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 1, ""},
      {"ContentLengthNotANumber", ok + "Content-Length: +5\r\n\r\nabcde", 1, ""},
      {"LastChunk", chunked + "5\r\nabcde\r\n0\r\n\r\n", 2, "\r\n0\r\n"},
      {"LastChunkWithExtensions", chunked + "3;a=b\r\nabc\r\n00 ; x\r\n\r\n", 1, "00 ; x\r\n"},
      {"ChunkedWinsOverLength",
       ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 1,
       "\r\n0\r\n"},
      {"ChunkSizeThatDoesNotRead", chunked + "x5\r\nabcde\r\n0\r\n\r\n", 1, ""},
      {"ChunkWithoutLineEnd", chunked + "3\r\nabcX\r\n0\r\n\r\n", 1, ""},
      {"OtherTransferCodingReadsUntilClose",
       ok + "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nab", 1, ""},
      {"NoContent", "HTTP/1.1 204 No Content\r\n\r\nstray", 1, headEnd},
      {"NotModified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", 5, headEnd},
      {"Informational", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 1, headEnd},
      {"BareLineFeeds", "HTTP/1.1 204 No Content\n\nstray", 1, "\n\n"},
      {"NoStatusLineReadsUntilClose", "ICY 200 OK\r\nContent-Length: 0\r\n\r\n", 1, ""},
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

TEST(ReceiveChunk, ByteByByteStopsOnTheY) {
  TPageRetriever retriever({}, {});
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\n<p><BODY>";
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const bool goOn = retriever.ReceiveChunk(&answer[i], 1);
    EXPECT_EQ(goOn, answer[i] != 'Y') << "at byte " << i;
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

}  // namespace
