// The page values of a whole answer: the input is what a server sends, handed
// to the retrieval in blocks of 1025 bytes by an exchange without sockets (the
// same answer again for every redirection it follows). The retrieval must not
// throw, must make at most three requests, and must fill the record with UTF-8.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "retrieval/page_info.h"
#include "text/utf8.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

http::TTransportOptions ShortDeadline() {
  http::TTransportOptions options;
  options.DeadlineMs = 1000;
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static std::string answer;
  static int exchanges = 0;
  // One retriever for every input, as a worker of a build run keeps one for
  // many pages; what one input leaves behind must not change the next.
  // A deadline of a second: a Retry-After of a second or more never fits,
  // nor a date beyond the next second, so no input makes the retriever wait
  // long.
  static tagloom::TPageRetriever retriever(
      ShortDeadline(), [](const http::TRequest&, const http::TReceiveEvent& receiver,
             const http::TTransportOptions&) {
        ++exchanges;
        for (std::size_t at = 0; at < answer.size(); at += http::ReceiveBlockSize) {
          const int count = static_cast<int>(
              std::min<std::size_t>(http::ReceiveBlockSize, answer.size() - at));
          if (!receiver(answer.data() + at, count)) break;
        }
        return http::TExchangeEnd{http::TFailure::None, "", true};
      });
  answer.assign(reinterpret_cast<const char*>(data), size);
  exchanges = 0;
  tagloom::TPageInfo info;
  retriever.GetPageInfo("http://fuzz.invalid/start", info);
  // The first request, two redirections and one retry at most.
  Check(exchanges >= 1 && exchanges <= 4);
  for (const std::string* field : {&info.Url, &info.Host, &info.Page, &info.Status,
                                   &info.ContentType, &info.Charset, &info.Title,
                                   &info.Description})
    Check(tagloom::IsWellFormedUtf8(*field));
  Check(info.StatusCode >= -1);
  return 0;
}
