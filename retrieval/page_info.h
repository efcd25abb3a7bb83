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
#include <vector>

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
  // What the run keeps of the answer: the last address asked for (as
  // ResolveUrl writes it), the final answer's validators as sent.
  std::string FinalUrl;
  std::string ETag;
  std::string LastModified;
  // Built from a kept record without a request; when the values were fetched
  // (or last confirmed), zero when the run does not know.
  bool Cached = false;
  std::chrono::sys_seconds Fetched{};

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
  // Header lines the request to a record's final address carries (the
  // validators of a revalidation): `goesToFinal` tells, for each request's
  // address, whether it is that one. Given after BeginFetch, for its fetch.
  void SetValidators(std::function<bool(const std::string& url)> goesToFinal, std::vector<std::string> headers);
  // How long to wait before the request NextRequest gives next (a retry
  // after Retry-After); 0: at once.
  int RetryDelayMs() const { return FRetryDelayMs; }
  // The size of the answer ReadPage is to read.
  std::size_t PageSize() const { return FAnswer.size(); }
  // The address of the request NextRequest gives ("scheme://host:port"), to
  // count exchanges per host; empty before BeginFetch.
  std::string RequestOrigin() const;
  // The line's own address in `info` (Input, Url, Host, Page, or the
  // failure of a line not to fetch), as BeginFetch sets it; true for a line
  // to fetch.
  static bool AddressOfLine(const std::string& line, TPageInfo& info);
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
  // Whether the failed exchange or passing answer is tried once more (within
  // the deadline); sets the wait before it.
  bool RetryFailure(const http::TExchangeEnd& end, bool nothingArrived);
  bool RetryAnswer(std::string_view head, int code);
  std::int64_t DeadlineLeftMs() const;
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
  bool FRetried = false;       // the one retry of the fetch is used
  bool FRetryPending = false;  // the next request repeats the last one
  int FRetryDelayMs = 0;
  std::function<bool(const std::string&)> FGoesToFinal;
  std::vector<std::string> FValidatorHeaders;
};

}  // namespace tagloom
