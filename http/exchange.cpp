// One exchange at a time on a client of its own, for callers without an
// event loop (a single retrieval, the tests of the exchange).

#include <optional>

#include "http/http.h"

namespace http {

namespace {

// Whether a client made with `a` serves exchanges asked for with `b` (the
// deadline is each exchange's own).
bool SameClient(const TTransportOptions& a, const TTransportOptions& b) {
  return a.ConnectTimeoutMs == b.ConnectTimeoutMs && a.ReceiveTimeoutMs == b.ReceiveTimeoutMs &&
         a.CaFile == b.CaFile && a.Cancel == b.Cancel && a.Proxy == b.Proxy && a.Resolve == b.Resolve;
}

}  // namespace

TSession::TSession() = default;

TSession::~TSession() = default;

TExchangeEnd TSession::SendAndReceive(const TRequest& request, const TReceiveEvent& receiver,
                                      const TTransportOptions& options) {
  try {
    if (!FClient || !SameClient(FClientOptions, options)) {
      FClient.reset();
      FClient = std::make_unique<TClient>(options);
      FClientOptions = options;
    }
    std::optional<TExchangeEnd> end;
    std::exception_ptr error;
    FClient->Start(request, receiver, options.DeadlineMs, [&](const TExchangeEnd& e, std::exception_ptr raised) {
      end = e;
      error = raised;
    });
    while (!end) FClient->Step(100);
    if (error) std::rethrow_exception(error);
    return *end;
  } catch (const tagloom::EGeneralError&) {
    throw;
  } catch (const std::exception& error) {
    throw tagloom::EGeneralError(error.what());
  } catch (...) {
    throw tagloom::EGeneralError("Unknown error");
  }
}

TExchangeEnd SendAndReceive(const TRequest& request, const TReceiveEvent& receiver,
                            const TTransportOptions& options) {
  TSession session;
  return session.SendAndReceive(request, receiver, options);
}

}  // namespace http
