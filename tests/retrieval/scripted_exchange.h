#pragma once
// An exchange for TPageRetriever that needs no socket: each call serves the
// next scripted answer to the receiver in blocks of a chosen size, and records
// what the retriever asked for. With no answer left it fails as a refused
// connection does.

#include <string>
#include <vector>

#include "text/general_error.h"
#include "retrieval/page_info.h"

namespace retrievaltest {

struct TExchangeRecord {
  std::string Host;
  std::string Request;
  bool Tls = false;
  int Calls = 0;         // receiver calls
  std::size_t Fed = 0;   // bytes handed to the receiver
  bool Stopped = false;  // the receiver asked to stop (else the answer ran out: a close)
};

class TScriptedExchange {
 public:
  explicit TScriptedExchange(std::vector<std::string> answers, std::size_t block = 1025)
      : FAnswers(std::move(answers)), FBlock(block) {}

  tagloom::TExchange Exchange() {
    return [this](const std::string& host, const std::string& request,
                  const http::TReceiveEvent& receiver, const http::TTransportOptions& options) {
      TExchangeRecord record{host, request, options.Tls};
      if (Records.size() >= FAnswers.size()) {
        Records.push_back(record);
        throw tagloom::EGeneralError("Connection refused");
      }
      const std::string& answer = FAnswers[Records.size()];
      for (std::size_t pos = 0; pos < answer.size() && !record.Stopped; pos += FBlock) {
        const std::size_t count = std::min(FBlock, answer.size() - pos);
        ++record.Calls;
        record.Fed += count;
        record.Stopped = !receiver(answer.data() + pos, static_cast<int>(count));
      }
      Records.push_back(record);
      return true;
    };
  }

  std::vector<TExchangeRecord> Records;

 private:
  std::vector<std::string> FAnswers;
  std::size_t FBlock;
};

}  // namespace retrievaltest
