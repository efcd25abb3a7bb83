#pragma once
// Retrieval of one page's information: status, media type, declared charset,
// title, description and the card's picture and site name, following at most
// two redirections. No Qt here: every worker thread of a build run owns its
// own TPageRetriever, and with it its own HTTP session (its open connections).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/http.h"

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

  // Receiver of one exchange: appends the block; false once the answer is
  // complete (the body start tag seen or the size limit reached).
  bool ReceiveChunk(const char* data, int count);

 private:
  void BeginAttempt();
  void EndAttempt();
  // One request for `url` (absolute, as ResolveUrl writes it); the answer as
  // far as it arrived.
  http::TExchangeEnd Exchange(const std::string& url, int deadlineMs, std::string& answer);

  http::TTransportOptions FOptions;
  TExchange FExchange;
  std::unique_ptr<TRegExp> FRegExp;
  std::unique_ptr<http::TSession> FSession;  // made at the first exchange of its own
  std::unique_ptr<std::string> FReceived;  // exists only during an attempt
  std::unique_ptr<TBodyStartWatch> FBodyWatch;  // of the attempt's answer
};

}  // namespace tagloom
