#pragma once
// Helpers of the transport tests: a recording receiver and a bounded run.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/http.h"

namespace httptest {

// Records every block; returns false after `StopAfter` calls (-1: never),
// and throws std::runtime_error(`FailWith`) on call `FailOn` (-1: never).
struct TRecorder {
  int StopAfter = -1;
  int FailOn = -1;
  std::string FailWith = "receiver failed";
  std::vector<std::string> Blocks;

  http::TReceiveEvent Receiver() {
    return [this](const char* data, int count) {
      Blocks.emplace_back(data, count);
      if (static_cast<int>(Blocks.size()) == FailOn) throw std::runtime_error(FailWith);
      return StopAfter < 0 || static_cast<int>(Blocks.size()) < StopAfter;
    };
  }

  std::string Joined() const {
    std::string all;
    for (const auto& b : Blocks) all += b;
    return all;
  }
};

// Runs `exchange` on a thread of its own. When it has not ended within
// `boundMs` the test fails and `unblock` (closing the server side) makes it
// end, so a missing time-out shows as a failure, never as a hung test.
template <typename TResult>
TResult RunBounded(std::function<TResult()> exchange, int boundMs, std::function<void()> unblock) {
  auto future = std::async(std::launch::async, std::move(exchange));
  if (future.wait_for(std::chrono::milliseconds(boundMs)) != std::future_status::ready) {
    ADD_FAILURE() << "the exchange did not end within " << boundMs << " ms";
    unblock();
  }
  return future.get();
}

// A GET of `path` on `host` ("127.0.0.1:PORT"), with one header line.
inline http::TRequest Request(const std::string& host, const std::string& path = "/",
                              bool tls = false) {
  return {(tls ? "https://" : "http://") + host + path, {"Host: test"}, {}};
}

// What Request(host, path) puts on the wire.
inline std::string RequestText(const std::string& path = "/") {
  return "GET " + path + " HTTP/1.1\r\nHost: test\r\nAccept-Encoding: " + http::AcceptedEncodings() + "\r\n\r\n";
}

// The message of the EGeneralError that `run` raises, or "no error".
inline std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const tagloom::EGeneralError& error) {
    return error.what();
  } catch (const std::exception& error) {
    return std::string("not the general error: ") + error.what();
  }
  return "no error";
}

}  // namespace httptest
