#pragma once
// Retrieval of one page's information: status, media type, declared charset,
// title, description and the card's picture and site name, following at most
// two redirections. No Qt here. A fetch runs as steps: the address, each
// request with its answer (the redirections), the reading of the page; a
// build run's event loop advances many retrievers that way, GetPageInfo runs
// one fetch to its end on a session of its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/http.h"
#include "http/url_resolve.h"

namespace tagloom {

// Texts are UTF-8 (status and headers read as CP932, the page decoded by its
// declared charset).
struct TPageInfo {
  std::string Input;  // the address line as read
  std::string Url;    // empty for a blank line and for a scheme that can run script
  std::string Host;
  std::string Page;
  std::string Status;
  std::int32_t StatusCode = 0;
  std::string ContentType;
  std::string Charset;
  std::string Title;
  std::string Description;
  std::string Image;     // the card's picture, an absolute http or https address
  std::string SiteName;  // the site's name from og:site_name
  http::TFailure Failure = http::TFailure::None;  // why the fetch failed

  bool Failed() const { return Failure != http::TFailure::None; }

  void Reset() { *this = TPageInfo{}; }
  bool operator==(const TPageInfo&) const = default;
};

// The exchange a retriever runs; empty: the retriever's own HTTP session.
// Tests may supply another.
using TExchange = std::function<http::TExchangeEnd(const http::TRequest& request,
                                                   const http::TReceiveEvent& receiver,
                                                   const http::TTransportOptions& options)>;

class TRegExp;
class TBodyStartWatch;

// An answer is held to this many bytes; reaching it ends receiving.
inline constexpr std::size_t MaxAnswerSize = 1 << 20;

class TPageRetriever {
 public:
  explicit TPageRetriever(http::TTransportOptions options = {},
                          TExchange exchange = {});
  ~TPageRetriever();
  TPageRetriever(const TPageRetriever&) = delete;
  TPageRetriever& operator=(const TPageRetriever&) = delete;

  // Fills `info` for one address line. Resets it first; never throws.
  void GetPageInfo(const std::string& line, TPageInfo& info);

  // What a fetch needs next.
  enum class TStep {
    Request,   // an exchange: NextRequest, then TakeAnswer
    ReadPage,  // the answer is in: ReadPage
    Done,      // `info` is complete
  };
  // The steps of one fetch, for an event loop; none throws. BeginFetch resets
  // `info` and takes the address line.
  TStep BeginFetch(const std::string& line, TPageInfo& info);
  // The request to make now and what is left of the address's deadline
  // (0: none), which starts at its first request. False when the deadline
  // has passed: `info` is then complete.
  bool NextRequest(http::TRequest& request, int& deadlineMs, TPageInfo& info);
  // The end of the exchange NextRequest asked for; its answer came through
  // ReceiveChunk.
  TStep TakeAnswer(const http::TExchangeEnd& end, TPageInfo& info);
  // The page's values from the answer TakeAnswer kept; `info` is complete then.
  void ReadPage(TPageInfo& info);
  // The size of the answer ReadPage is to read.
  std::size_t PageSize() const { return FAnswer.size(); }
  // The address of the request NextRequest gives ("scheme://host:port"), to
  // count exchanges per host; empty before BeginFetch.
  std::string RequestOrigin() const;
  // The same for the first request of an address line; empty for a line
  // that needs none.
  static std::string OriginOfLine(const std::string& line);

  // Receiver of one exchange: appends the block; false once the answer is
  // complete (the body start tag seen or the size limit reached).
  bool ReceiveChunk(const char* data, int count);

 private:
  void BeginAttempt();
  void EndAttempt();
  TStep FollowRedirection(std::string_view head, TPageInfo& info);
  // After the https request of a line without a scheme: whether it is asked
  // for over http now (FUrl and the record's address changed).
  bool FallBackToHttp(const http::TExchangeEnd& end, TPageInfo& info);
  // The exchange of `request`, on the injected exchange or the own session.
  http::TExchangeEnd Exchange(const http::TRequest& request, int deadlineMs);

  http::TTransportOptions FOptions;
  TExchange FExchange;
  std::unique_ptr<TRegExp> FRegExp;
  std::unique_ptr<http::TSession> FSession;  // made at the first exchange of its own
  std::unique_ptr<std::string> FReceived;  // exists only during an attempt
  std::unique_ptr<TBodyStartWatch> FBodyWatch;  // of the attempt's answer

  // The fetch in progress.
  std::optional<http::TUrl> FUrl;  // the address the next request asks for
  int FRequests = 0;
  std::string FSchemeLess;  // a line without a scheme, while its https request is the one made
  bool FFellBack = false;   // that request failed and the address is asked for over http
  std::chrono::steady_clock::time_point FDeadline;
  std::string FAnswer;  // a 200 answer left for ReadPage
  std::size_t FBodyStart = 0;
};

}  // namespace tagloom
