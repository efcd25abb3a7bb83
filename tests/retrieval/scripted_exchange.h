#pragma once
// An exchange for TPageRetriever that needs no socket: each call serves the
// next scripted answer to the receiver in blocks of a chosen size, and records
// what the retriever asked for. With no answer left it fails as a refused
// connection does.

#include <string>
#include <vector>

#include "retrieval/page_info.h"

namespace retrievaltest {

struct TExchangeRecord {
  http::TRequest Request;
  std::string Text;      // the request as it goes on the wire over a direct connection
  bool Tls = false;
  int Calls = 0;         // receiver calls
  std::size_t Fed = 0;   // bytes handed to the receiver
  bool Stopped = false;  // the receiver asked to stop (else the answer ran out: a close)
};

// The request line and header lines that a GET of `request` sends straight
// to the origin: the address from its path on (without fragment), then the
// header lines as given.
inline std::string WireText(const http::TRequest& request) {
  const std::size_t authority = request.Url.find("//");
  std::size_t path = request.Url.find('/', authority == std::string::npos ? 0 : authority + 2);
  std::string target = path == std::string::npos ? "/" : request.Url.substr(path);
  target = target.substr(0, target.find('#'));
  std::string text = "GET " + target + " HTTP/1.1\r\n";
  for (const std::string& line : request.Headers) text += line + "\r\n";
  return text + "\r\n";
}

class TScriptedExchange {
 public:
  explicit TScriptedExchange(std::vector<std::string> answers, std::size_t block = 1025)
      : FAnswers(std::move(answers)), FBlock(block) {}

  tagloom::TExchange Exchange() {
    return [this](const http::TRequest& request, const http::TReceiveEvent& receiver,
                  const http::TTransportOptions&) {
      TExchangeRecord record{request, WireText(request), request.Url.starts_with("https:")};
      if (Records.size() >= FAnswers.size()) {
        Records.push_back(record);
        return http::TExchangeEnd{http::TFailure::Connect, "Connection refused"};
      }
      const std::string& answer = FAnswers[Records.size()];
      for (std::size_t pos = 0; pos < answer.size() && !record.Stopped; pos += FBlock) {
        const std::size_t count = std::min(FBlock, answer.size() - pos);
        ++record.Calls;
        record.Fed += count;
        record.Stopped = !receiver(answer.data() + pos, static_cast<int>(count));
      }
      Records.push_back(record);
      return http::TExchangeEnd{http::TFailure::None, "", true};
    };
  }

  std::vector<TExchangeRecord> Records;

 private:
  std::vector<std::string> FAnswers;
  std::size_t FBlock;
};

}  // namespace retrievaltest
