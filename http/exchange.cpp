#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "http/http.h"
#include "http/transport.h"

namespace http {

namespace detail {

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r returns its text, in `buffer` or elsewhere.
  std::string text = strerror_r(error, buffer, sizeof buffer);
  while (!text.empty() &&
         (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

TExchangeClock::TExchangeClock(const TTransportOptions& options)
    : FCancel(options.Cancel),
      FHasDeadline(options.DeadlineMs > 0),
      FDeadline(Clock::now() + std::chrono::milliseconds(options.DeadlineMs)) {}

bool TExchangeClock::Cancelled() const { return FCancel && FCancel->load(); }

TWait TExchangeClock::Wait(int fd, short events, int limitMs) const {
  const bool hasLimit = limitMs > 0;
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (Cancelled()) return TWait::Cancelled;
    const Clock::time_point now = Clock::now();
    if (FHasDeadline && now >= FDeadline) return TWait::Deadline;
    if (hasLimit && now >= limit) return TWait::TimedOut;
    Clock::time_point until = now + std::chrono::milliseconds(CancelSliceMs);
    if (FHasDeadline) until = std::min(until, FDeadline);
    if (hasLimit) until = std::min(until, limit);
    // Round up, so that a slice never ends a hair before its time point.
    int sliceMs = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, sliceMs);
    // Errors and hang-ups count as ready: the next call on the socket reports them.
    if (r > 0) return TWait::Ready;
    if (r < 0 && errno != EINTR) return TWait::Ready;
  }
}

TSocket::~TSocket() {
  if (FFd >= 0) close(FFd);
}

TSocket& TSocket::operator=(TSocket&& other) noexcept {
  if (this != &other) {
    if (FFd >= 0) close(FFd);
    FFd = other.Release();
  }
  return *this;
}

int TSocket::Release() {
  int fd = FFd;
  FFd = -1;
  return fd;
}

TSocket ConnectFirst(const std::vector<TResolvedAddress>& addresses,
                     const TTransportOptions& options, const TExchangeClock& clock) {
  int lastError = ECONNREFUSED;
  for (const auto& address : addresses) {
    TSocket socket(::socket(address.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.Valid()) {
      lastError = errno;
      continue;
    }
    const auto* sockAddress = reinterpret_cast<const sockaddr*>(address.Raw.data());
    if (connect(socket.Fd(), sockAddress, static_cast<socklen_t>(address.Raw.size())) == 0) {
      return socket;
    }
    if (errno != EINPROGRESS) {
      lastError = errno;
      continue;
    }
    TWait wait = clock.Wait(socket.Fd(), POLLOUT, options.ConnectTimeoutMs);
    if (wait == TWait::Cancelled) return {};
    if (wait != TWait::Ready) {
      lastError = ETIMEDOUT;
      if (wait == TWait::Deadline) break;  // no time left for another address
      continue;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) return socket;
    lastError = error;
  }
  throw tagloom::EGeneralError(SystemErrorText(lastError));
}

namespace {

class TPlainChannel : public TChannel {
 public:
  TPlainChannel(TSocket socket, const TTransportOptions& options, const TExchangeClock& clock)
      : FSocket(std::move(socket)), FOptions(options), FClock(clock) {}

  bool SendAll(const std::string& bytes) override {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL: a peer that has gone gives EPIPE here, not SIGPIPE.
      ssize_t r = send(FSocket.Fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (r >= 0) {
        sent += static_cast<std::size_t>(r);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) throw tagloom::EGeneralError(SystemErrorText(errno));
      TWait wait = FClock.Wait(FSocket.Fd(), POLLOUT, FOptions.ReceiveTimeoutMs);
      if (wait == TWait::Cancelled) return false;
      if (wait != TWait::Ready) throw tagloom::EGeneralError(SystemErrorText(ETIMEDOUT));
    }
    return true;
  }

  int Receive(char* buffer, int size) override {
    for (;;) {
      ssize_t r = recv(FSocket.Fd(), buffer, static_cast<std::size_t>(size), 0);
      if (r >= 0) return static_cast<int>(r);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
      if (FClock.Wait(FSocket.Fd(), POLLIN, FOptions.ReceiveTimeoutMs) != TWait::Ready) return 0;
    }
  }

 private:
  TSocket FSocket;
  const TTransportOptions& FOptions;
  const TExchangeClock& FClock;
};

bool RunExchange(const std::string& host, const std::string& request,
                 const TReceiveEvent& receiver, const TTransportOptions& options) {
  const TExchangeClock clock(options);
  std::string name;
  std::uint16_t port = 0;
  if (!SplitHostPort(host, options.Tls ? 443 : 80, name, port)) {
    throw tagloom::EGeneralError("[" + host + "] IS INVALID ADDRSS.");
  }
  const std::vector<TResolvedAddress> addresses = ResolveHost(name, port, host);
  TSocket socket = ConnectFirst(addresses, options, clock);
  if (!socket.Valid()) return true;  // cancelled

  std::unique_ptr<TChannel> channel =
      options.Tls ? OpenTlsChannel(std::move(socket), name, options, clock)
                  : OpenPlainChannel(std::move(socket), options, clock);
  if (!channel || !channel->SendAll(request)) return true;  // cancelled

  char buffer[ReceiveBlockSize];
  for (;;) {
    std::memset(buffer, 0, sizeof buffer);
    int count = channel->Receive(buffer, ReceiveBlockSize);
    if (count <= 0) break;
    if (!receiver(buffer, count)) break;
  }
  return true;
}

}  // namespace

std::unique_ptr<TChannel> OpenPlainChannel(TSocket socket, const TTransportOptions& options,
                                           const TExchangeClock& clock) {
  return std::make_unique<TPlainChannel>(std::move(socket), options, clock);
}

}  // namespace detail

bool SendAndReceive(const std::string& host, const std::string& request,
                    const TReceiveEvent& receiver, const TTransportOptions& options) {
  // Every failure, the receiver's included, leaves as the general error with
  // its own text; the socket has been closed by then.
  try {
    return detail::RunExchange(host, request, receiver, options);
  } catch (const tagloom::EGeneralError&) {
    throw;
  } catch (const std::exception& error) {
    throw tagloom::EGeneralError(error.what());
  } catch (...) {
    throw tagloom::EGeneralError("Unknown error");
  }
}

}  // namespace http
