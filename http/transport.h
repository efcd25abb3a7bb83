#pragma once
// Pieces of one exchange, shared by the files of this folder and by its tests:
// the exchange's clock (time-outs, deadline, cancel), the socket waits, the
// connection to the first address that accepts, and the byte channel (plain
// or TLS) the exchange sends and receives through.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http/http.h"

namespace http::detail {

// The system's text for an error number, without trailing blanks, control
// characters and full stops.
std::string SystemErrorText(int error);

// Splits a host as written into the name to resolve and the port: "name",
// "name:81", "[::1]", "[::1]:81". An empty port text means `defaultPort`.
// False when the port is not a number in 1..65535 or the brackets do not close.
bool SplitHostPort(const std::string& host, std::uint16_t defaultPort, std::string& name,
                   std::uint16_t& port);

// Whether a wait ended with the socket ready, or why not.
enum class TWait { Ready, TimedOut, Deadline, Cancelled };

// The time of one exchange: its deadline and its cancel flag. Every wait is
// cut into slices so that a cancel is seen within CancelSliceMs.
class TExchangeClock {
 public:
  static constexpr int CancelSliceMs = 100;
  explicit TExchangeClock(const TTransportOptions& options);

  // Waits until `fd` is ready for `events` (poll flags), at most `limitMs`
  // (<= 0: no limit of its own) and never past the deadline.
  TWait Wait(int fd, short events, int limitMs) const;
  bool Cancelled() const;

 private:
  using Clock = std::chrono::steady_clock;
  const std::atomic<bool>* FCancel;
  bool FHasDeadline;
  Clock::time_point FDeadline;
};

// A socket descriptor closed on every way out.
class TSocket {
 public:
  TSocket() = default;
  explicit TSocket(int fd) : FFd(fd) {}
  ~TSocket();
  TSocket(TSocket&& other) noexcept : FFd(other.Release()) {}
  TSocket& operator=(TSocket&& other) noexcept;
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  int Fd() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  int Release();

 private:
  int FFd = -1;
};

// Connects a non-blocking socket to the addresses in turn until one accepts.
// Returns an invalid socket when the exchange was cancelled; raises
// EGeneralError with the system's text of the last failure when none accepts
// (a connect time-out fails as "Connection timed out").
TSocket ConnectFirst(const std::vector<TResolvedAddress>& addresses,
                     const TTransportOptions& options, const TExchangeClock& clock);

// The bytes of one exchange over a connected socket.
class TChannel {
 public:
  virtual ~TChannel() = default;
  // Sends every byte. False when cancelled; raises EGeneralError on failure
  // or when the peer takes nothing for ReceiveTimeoutMs or past the deadline.
  virtual bool SendAll(const std::string& bytes) = 0;
  // Receives up to `size` bytes: their count, or 0 when the exchange ends
  // here (close, failure, receive time-out, deadline, cancel).
  virtual int Receive(char* buffer, int size) = 0;
};

std::unique_ptr<TChannel> OpenPlainChannel(TSocket socket, const TTransportOptions& options,
                                           const TExchangeClock& clock);

// Runs the TLS handshake with certificate and host-name checks against
// `name`. Returns null when cancelled; raises EGeneralError when the
// handshake fails, the certificate is not trusted or the time runs out.
std::unique_ptr<TChannel> OpenTlsChannel(TSocket socket, const std::string& name,
                                         const TTransportOptions& options,
                                         const TExchangeClock& clock);

}  // namespace http::detail
