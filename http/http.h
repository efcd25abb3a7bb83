#pragma once
// One HTTP exchange over libcurl, and the splitting of an address into host
// and path. The caller names the address and the header lines; libcurl
// resolves, connects (directly or through a proxy), runs TLS and reads the
// answer's framing. Every block of the answer (its status line and header
// lines as the server sent them, then the body with any chunk framing taken
// out) goes to a receiver, which decides when enough has arrived.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/failure.h"
#include "text/general_error.h"

namespace http {

// Receiver of an exchange: the bytes of one block (1..ReceiveBlockSize) and
// their count; returns true to go on receiving. The bytes are valid only
// during the call.
using TReceiveEvent = std::function<bool(const char* data, int count)>;

inline constexpr int ReceiveBlockSize = 1025;

// A limit of 0 or less is no limit. A cancel is seen within 100 ms.
struct TTransportOptions {
  int ConnectTimeoutMs = 10000;   // look-up, connection and TLS handshake together
  int ReceiveTimeoutMs = 15000;   // no byte for this long ends the exchange like a close
  int DeadlineMs = 30000;         // whole exchange; ends it like a close
  std::string CaFile;             // extra trusted CA certificates (PEM); empty: system store only
  const std::atomic<bool>* Cancel = nullptr;  // when set and true, the exchange ends soon
  // Unset: the proxy the environment names (http_proxy, https_proxy,
  // all_proxy, no_proxy, either case); empty: none; else this proxy.
  std::optional<std::string> Proxy;
  // Fixed addresses for names, as a hosts file gives them: libcurl's resolve
  // list ("name:port:address").
  std::vector<std::string> Resolve;
  std::string UserAgent;  // the request's User-Agent; empty: the retriever's default
};

// One GET request.
struct TRequest {
  std::string Url;                   // absolute http or https address as it goes out (ASCII)
  std::vector<std::string> Headers;  // header lines in order, without line ends
  std::string Credentials;           // "user:password" sent as Basic credentials; empty: none
};


struct TExchangeEnd {
  TFailure Failure = TFailure::None;
  std::string Message;  // libcurl's text of the failure; empty when none
  bool Sent = false;    // the request went out, so an answer may have begun
  bool Failed() const { return Failure != TFailure::None; }
};

// The exchanges of one run on one event loop (one libcurl multi handle): one
// connection cache, one look-up cache, one TLS session cache (a session for
// each origin, offered to its next connection) and one CA store for all of
// them; key exchange offers X25519, P-256 and P-384 in that order. A connection a server keeps open serves any later request
// to the same scheme, host, port and proxy. Every member but Wakeup runs on
// the thread that drives the client with Step; receivers and done events run
// inside Step.
class TClient {
 public:
  // How an exchange ended; `error` is what its receiver raised (the end is
  // then a failure of kind Other), null otherwise.
  using TDoneEvent = std::function<void(const TExchangeEnd& end, std::exception_ptr error)>;

  // `options.DeadlineMs` is ignored: each exchange names its own. The idle
  // connections kept are bounded well below the file-descriptor limit.
  explicit TClient(TTransportOptions options);
  ~TClient();
  TClient(const TClient&) = delete;
  TClient& operator=(const TClient&) = delete;

  // Starts one exchange with a deadline of its own (0: none); its done event
  // runs in a later Step, once. The receiver's false ends the exchange without
  // failure. A name the client is looking up already is waited for, without
  // a second look-up; one that failed fails the exchange at once.
  void Start(const TRequest& request, TReceiveEvent receiver, int deadlineMs, TDoneEvent done);
  // Waits up to `waitMs` for network events (less when a timer is due or
  // Wakeup is called), then advances every exchange.
  void Step(int waitMs);
  // Thread-safe: a Step that is waiting returns soon.
  void Wakeup();
  // Ends every exchange now, each done event with Cancelled; also done by
  // Step once the options' cancel flag is set.
  void CancelAll();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// One exchange at a time on a client of its own: a connection the server
// keeps open after an answer read to its end serves the next request to the
// same host and port. Not thread-safe: one a thread.
class TSession {
 public:
  TSession();
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // One exchange. The receiver's false ends it without failure; a failure
  // after some blocks ends it too, and those blocks stand. An exception the
  // receiver raises leaves as EGeneralError with its text.
  TExchangeEnd SendAndReceive(const TRequest& request, const TReceiveEvent& receiver,
                              const TTransportOptions& options = {});

 private:
  std::unique_ptr<TClient> FClient;
  TTransportOptions FClientOptions;  // what FClient was made with
};

// One exchange in a session of its own.
TExchangeEnd SendAndReceive(const TRequest& request, const TReceiveEvent& receiver,
                            const TTransportOptions& options = {});

// The Accept-Encoding value a request offers: every coding the library
// decodes ("gzip, deflate" and br, zstd where it has them).
const std::string& AcceptedEncodings();

// True when `url` begins with "http" (case-sensitive); host and path are set
// then, and left untouched otherwise.
bool SplitUrl(const std::string& url, std::string& host, std::string& path);

bool IsOctet(const std::string& text);
bool IsDottedAddress(const std::string& text);

}  // namespace http
