/*
 * Plays servers for client tests on loopback sockets: one that follows scripted steps, plain or
 * over TLS, and small helpers for ports that hang, refuse or are free. One accept thread numbers
 * the connections and starts a thread for each, which shakes hands, reads requests, runs a
 * script's steps and carries out its ending. Scripts come from a list by connection number, or
 * from a handler that sees the request. Counters and recorded requests are shared under FMutex,
 * and connection waits run in short slices so that raising FStop ends them.
 */
#include "tests/support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SliceMs = 20;               // how often a wait looks at the stop flag
constexpr int RequestSilenceMs = 2000;    // a request without blank line ends after this silence
constexpr int CloseDrainMs = 2000;        // an orderly close waits this long for the client's close
// Bounds the whole handshake, not each wait within it.
constexpr int HandshakeMs = 5000;
// 64 << 20 is 67,108,864 bytes. ReadRequest checks it before each read of up to 65,536 bytes, so a
// request can end slightly above it.
constexpr std::size_t RequestLimit = 64 << 20;  // a request larger than this is cut there

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// SSL_write reaches the socket without MSG_NOSIGNAL, so writing to a client that has gone would
// raise SIGPIPE and end the test program. Blocking it per thread turns that into an ordinary write
// error and leaves the process-wide handling of the signal to the test.
void BlockSigpipeInThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// One accepted connection, plain or TLS, with waits that give up on stop.
class TConnection {
 public:
  // Takes over fd, which has to be non-blocking for the waits to work; a null ctx means a plain
  // connection. The stop flag is kept by reference, so it has to outlive the connection, which the
  // server ensures by joining its threads in Stop.
  TConnection(int fd, SSL_CTX* ctx, const std::atomic<bool>& stop) : FFd(fd), FStop(stop) {
    if (ctx) {
      FSsl = SSL_new(ctx);
      SSL_set_fd(FSsl, fd);
    }
  }
  ~TConnection() {
    // SSL_set_fd leaves the descriptor's ownership with the caller, so SSL_free does not close it
    // and it is closed separately. FFd is -1 after CloseWithReset.
    if (FSsl) SSL_free(FSsl);
    if (FFd >= 0) close(FFd);
  }

  bool Stopped() const { return FStop.load(); }
  // The TLS handshake resumed an earlier session.
  bool Resumed() const { return FSsl && SSL_session_reused(FSsl) == 1; }

  // Waits for `events` up to `timeoutMs` (-1: until stop). False on stop or time-out.
  bool Wait(short events, int timeoutMs) {
    auto start = Clock::now();
    while (!Stopped()) {
      pollfd p{FFd, events, 0};
      // An error or hang-up also makes poll return above 0, and the caller's next read or write
      // then reports it. The time-out is checked after each slice, so it can run over by about
      // one: with 50 ms, the checks at 20 and 40 go on and the one at 60 gives up.
      if (poll(&p, 1, SliceMs) > 0) return true;
      if (timeoutMs >= 0 && ElapsedMs(start) >= timeoutMs) return false;
    }
    return false;
  }

  bool Handshake() {
    if (!FSsl) return true;
    auto start = Clock::now();
    for (;;) {
      int r = SSL_accept(FSsl);
      if (r == 1) return true;
      // The time left is worked out anew on each round, so a client that sends its handshake in
      // small pieces cannot stretch the limit: after 1200 ms the next wait gets 3800.
      int left = HandshakeMs - ElapsedMs(start);
      int err = SSL_get_error(FSsl, r);
      if (left <= 0) return false;
      if (err == SSL_ERROR_WANT_READ) {
        if (!Wait(POLLIN, left)) return false;
      } else if (err == SSL_ERROR_WANT_WRITE) {
        if (!Wait(POLLOUT, left)) return false;
      } else {
        // OpenSSL keeps errors in a queue per thread, and a leftover entry would make a later
        // SSL_get_error misjudge an unrelated call.
        ERR_clear_error();
        return false;
      }
    }
  }

  // >0 bytes read, 0 the client closed, -1 failure, time-out or stop.
  int Read(char* buffer, int size, int timeoutMs) {
    // Reading comes before waiting because SSL may already hold decrypted bytes that poll on the
    // socket cannot see. Each wait gets the full timeoutMs again, so it limits silence rather than
    // the total time.
    for (;;) {
      if (FSsl) {
        int r = SSL_read(FSsl, buffer, size);
        if (r > 0) return r;
        int err = SSL_get_error(FSsl, r);
        if (err == SSL_ERROR_ZERO_RETURN) return 0;
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
          if (!Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeoutMs)) return -1;
          continue;
        }
        ERR_clear_error();
        // A client that just closes its socket without close_notify counts as a close.
        return (err == SSL_ERROR_SYSCALL || err == SSL_ERROR_SSL) ? 0 : -1;
      }
      ssize_t r = recv(FFd, buffer, size, 0);
      if (r >= 0) return static_cast<int>(r);
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        if (!Wait(POLLIN, timeoutMs)) return -1;
        continue;
      }
      return -1;
    }
  }

  // Returns false when the client is gone or the server stops. There is no time-out: a client that
  // stops reading holds this call until then. done moves only after a successful write, so a
  // repeated SSL_write gets the same pointer and length, as OpenSSL demands of a retry.
  bool WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      if (FSsl) {
        int r = SSL_write(FSsl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (r > 0) {
          done += r;
          continue;
        }
        int err = SSL_get_error(FSsl, r);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
          if (!Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, -1)) return false;
          continue;
        }
        ERR_clear_error();
        return false;
      }
      ssize_t r = send(FFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (r > 0) {
        done += r;
      } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (!Wait(POLLOUT, -1)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // Reads the request up to and including its blank line, or what came
  // before the client closed or fell silent.
  // `firstSilenceMs` bounds the wait for its first byte (-1: until the client
  // closes or the server stops).
  std::string ReadRequest(int firstSilenceMs = RequestSilenceMs) {
    std::string request;
    char buffer[65536];
    while (request.size() < RequestLimit) {
      int r = Read(buffer, sizeof buffer, request.empty() ? firstSilenceMs : RequestSilenceMs);
      if (r <= 0) break;
      // Only the new bytes and the three before them can complete the blank line.
      std::size_t from = request.size() < 3 ? 0 : request.size() - 3;
      // If the request so far ends in "\r\n\r" and this read brings "\n", from points at the first
      // "\r" and the search succeeds. Bytes that arrive behind the blank line in the same read,
      // such as the start of a body, stay in the result.
      request.append(buffer, r);
      if (request.find("\r\n\r\n", from) != std::string::npos) break;
    }
    return request;
  }

  // True while the client has not closed (reads and discards what it sends).
  bool ClientOpen(int waitMs) {
    pollfd p{FFd, POLLIN, 0};
    // Bytes already decrypted inside SSL do not wake poll, so they are asked for first. With
    // nothing to read within waitMs the client counts as open, unless the server is stopping.
    if (FSsl && SSL_pending(FSsl) > 0) p.revents = POLLIN;
    else if (poll(&p, 1, waitMs) <= 0) return !Stopped();
    char buffer[4096];
    // Drains everything available, since a close only shows up behind the bytes sent before it. A
    // client that shuts down just its sending side counts as closed too.
    for (;;) {
      if (FSsl) {
        int r = SSL_read(FSsl, buffer, sizeof buffer);
        if (r > 0) continue;
        int err = SSL_get_error(FSsl, r);
        if (err == SSL_ERROR_WANT_READ) return true;
        ERR_clear_error();
        return false;
      }
      ssize_t r = recv(FFd, buffer, sizeof buffer, 0);
      if (r > 0) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
      return false;
    }
  }

  void Sleep(int ms) {
    auto start = Clock::now();
    while (!Stopped() && ElapsedMs(start) < ms) {
      // The last slice is shortened to what remains: 50 ms is slept as roughly 20, 20 and 10.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(SliceMs, ms - ElapsedMs(start))));
    }
  }

  void CloseOrderly() {
    if (FSsl) {
      // Sends close_notify while the socket can still be written; the shutdown after it ends the
      // sending direction, so the client sees an orderly TLS end followed by the end of the
      // stream.
      SSL_shutdown(FSsl);
      ERR_clear_error();
    }
    shutdown(FFd, SHUT_WR);
    // Closing with unread bytes would send a reset; wait for the client's close.
    auto start = Clock::now();
    while (ElapsedMs(start) < CloseDrainMs && ClientOpen(SliceMs)) {
      if (Stopped()) break;
    }
  }

  void HalfClose() { shutdown(FFd, SHUT_WR); }

  std::string ServerName() const {
    const char* name = FSsl ? SSL_get_servername(FSsl, TLSEXT_NAMETYPE_host_name) : nullptr;
    return name ? name : "";
  }

  void CloseWithReset() {
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset
    // instead of an orderly end. FFd is then set to -1 so that the destructor does not close the
    // same number again, which another thread may have been given meanwhile.
    linger l{1, 0};
    setsockopt(FFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(FFd);
    FFd = -1;
  }

  void HoldUntilClientCloses() {
    while (!Stopped() && ClientOpen(SliceMs)) {
    }
  }

 private:
  int FFd;
  SSL* FSsl = nullptr;
  const std::atomic<bool>& FStop;
};

// Carries out the steps in order and abandons the rest once a send fails or the server stops. It
// reports nothing back, so Serve still applies the script's ending.
void RunSteps(TConnection& connection, const TScript& script) {
  for (const auto& step : script.Steps) {
    if (connection.Stopped()) break;
    bool goOn = true;
    switch (step.Kind) {
      case TScript::TStep::TKind::Send:
        goOn = connection.WriteAll(step.Bytes);
        break;
      case TScript::TStep::TKind::Pause:
        connection.Sleep(step.Ms);
        break;
      case TScript::TStep::TKind::HalfClose:
        connection.HalfClose();
        break;
      case TScript::TStep::TKind::Trickle:
        // ClientOpen doubles as the pause between blocks, so a close by the client is noticed
        // during the interval. The loop ends only when a write fails, the client closes or the
        // server stops, so steps placed after a Trickle are not reached.
        while (connection.WriteAll(step.Bytes) && connection.ClientOpen(step.Ms) &&
               !connection.Stopped()) {
        }
        goOn = false;
        break;
    }
    if (!goOn) break;
  }
}

}  // namespace

// Holds the one context that the server's TLS connections share. Session data lives in it, which
// lets a client resume on a later connection a session begun on an earlier one.
struct TScriptedServer::TTls {
  SSL_CTX* Ctx = nullptr;
  ~TTls() {
    if (Ctx) SSL_CTX_free(Ctx);
  }
};

TScript& TScript::Send(std::string bytes) {
  Steps.push_back({TStep::TKind::Send, std::move(bytes), 0});
  return *this;
}

// Puts pauses between blocks, not before the first or after the last: 10 bytes in blocks of 4
// become sends of 4, 4 and 2 with two pauses. blockSize has to be above 0 for the loop to advance.
TScript& TScript::SendBlocks(const std::string& bytes, std::size_t blockSize, int pauseMs) {
  for (std::size_t at = 0; at < bytes.size(); at += blockSize) {
    if (at > 0 && pauseMs > 0) Pause(pauseMs);
    Send(bytes.substr(at, blockSize));
  }
  return *this;
}

TScript& TScript::Pause(int ms) {
  Steps.push_back({TStep::TKind::Pause, {}, ms});
  return *this;
}

TScript& TScript::Trickle(std::string block, int intervalMs) {
  Steps.push_back({TStep::TKind::Trickle, std::move(block), intervalMs});
  return *this;
}

TScript& TScript::HalfClose() {
  Steps.push_back({TStep::TKind::HalfClose, {}, 0});
  return *this;
}

// Close, Reset, Hold and KeepOpen write the same field, so the last one called wins, wherever it
// stands among the steps. Serve acts on it after the steps have run.
TScript& TScript::Close() {
  End = TEnd::Close;
  return *this;
}

TScript& TScript::Reset() {
  End = TEnd::Reset;
  return *this;
}

TScript& TScript::Hold() {
  End = TEnd::Hold;
  return *this;
}

TScript& TScript::KeepOpen() {
  End = TEnd::KeepOpen;
  return *this;
}

// Chains the script for the next request on the same connection. A later call to Close, Reset or
// Hold on this script ends the connection before next is reached.
TScript& TScript::Then(TScript next) {
  End = TEnd::KeepOpen;
  Next = std::make_shared<const TScript>(std::move(next));
  return *this;
}

// Affects only the first round of a connection taken from the script list; Serve reads a request
// before every later round, and always when a handler is set.
TScript& TScript::DontReadRequest() {
  ReadRequest = false;
  return *this;
}

TScriptedServer::TScriptedServer(std::vector<TScript> scripts, TServerOptions options)
    : FScripts(std::move(scripts)) {
  Start(std::move(options));
}

TScriptedServer::TScriptedServer(TScriptHandler handler, TServerOptions options)
    : FHandler(std::move(handler)) {
  Start(std::move(options));
}

TScriptedServer::~TScriptedServer() { Stop(); }

// TLS is used only when both files are named. A constructor that throws runs no destructor, so the
// failure paths after socket close the descriptor themselves.
void TScriptedServer::Start(TServerOptions options) {
  if (!options.CertFile.empty() && !options.KeyFile.empty()) {
    FTls = std::make_unique<TTls>();
    FTls->Ctx = SSL_CTX_new(TLS_server_method());
    if (!FTls->Ctx ||
        SSL_CTX_use_certificate_chain_file(FTls->Ctx, options.CertFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(FTls->Ctx, options.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("ScriptedServer: cannot load " + options.CertFile);
    }
  }

  int family = options.Ipv6 ? AF_INET6 : AF_INET;
  FListenFd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FListenFd < 0) throw std::runtime_error("ScriptedServer: socket");
  int one = 1;
  // Lets a fixed port be bound again while connections of an earlier server on it are still in
  // TIME_WAIT.
  setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (options.Ipv6) setsockopt(FListenFd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  sockaddr_storage address{};
  socklen_t length;
  if (options.Ipv6) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
    a6->sin6_family = AF_INET6;
    a6->sin6_addr = in6addr_loopback;
    a6->sin6_port = htons(options.Port);
    length = sizeof(sockaddr_in6);
    FHostAddress = "[::1]";
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
    a4->sin_family = AF_INET;
    FHostAddress = options.BindAddress.empty() ? "127.0.0.1" : options.BindAddress;
    if (inet_pton(AF_INET, FHostAddress.c_str(), &a4->sin_addr) != 1 ||
        (ntohl(a4->sin_addr.s_addr) >> 24) != 127) {
      close(FListenFd);
      throw std::runtime_error("ScriptedServer: not a loopback address: " + FHostAddress);
    }
    a4->sin_port = htons(options.Port);
    length = sizeof(sockaddr_in);
  }
  if (bind(FListenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      // Room for many clients connecting at once (a run with 128 in flight):
      // a full backlog drops connection attempts, which retry after a second.
      listen(FListenFd, 1024) != 0 ||
      getsockname(FListenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(FListenFd);
    throw std::runtime_error("ScriptedServer: cannot listen on loopback");
  }
  // With port 0 the kernel picks a free one, and getsockname has put the actual number into
  // address.
  FPort = ntohs(options.Ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                             : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  // A client can vanish between poll and accept4; a blocking accept would then sleep without
  // looking at the stop flag.
  SetNonBlocking(FListenFd);
  // Started last, because the loop uses the listening socket set up above.
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

// The accept thread is joined first, so no connection thread can be added afterwards. The others
// are joined without the lock, since each needs FMutex to finish. A second call finds nothing left
// to join or close.
void TScriptedServer::Stop() {
  FStop = true;
  if (FAcceptThread.joinable()) FAcceptThread.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    threads.swap(FConnectionThreads);
  }
  for (auto& t : threads) t.join();
  if (FListenFd >= 0) {
    close(FListenFd);
    FListenFd = -1;
  }
}

void TScriptedServer::AcceptLoop() {
  BlockSigpipeInThisThread();
  while (!FStop) {
    pollfd p{FListenFd, POLLIN, 0};
    if (poll(&p, 1, SliceMs) <= 0) continue;
    int fd = accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Numbering, counting and storing the thread happen under one lock, so index follows the order
    // of acceptance. With 5 accepted and 2 finished, 3 are open, and FMostOpen keeps the highest
    // such figure.
    std::lock_guard<std::mutex> lock(FMutex);
    int index = FConnections++;
    FMostOpen = std::max(FMostOpen, FConnections - FFinished);
    FConnectionThreads.emplace_back([this, fd, index] { Serve(fd, index); });
    FAccepted.notify_all();
  }
}

void TScriptedServer::Serve(int fd, int index) {
  BlockSigpipeInThisThread();
  // Declared before the connection and therefore destroyed after it: when FFinished rises, the
  // socket is already closed. It also covers the early returns, so a failed handshake counts as
  // finished.
  struct TFinish {
    TScriptedServer* Server;
    ~TFinish() {
      std::lock_guard<std::mutex> lock(Server->FMutex);
      ++Server->FFinished;
      Server->FAccepted.notify_all();
    }
  } finish{this};
  TConnection connection(fd, FTls ? FTls->Ctx : nullptr, FStop);
  if (!connection.Handshake()) return;
  if (FTls) {
    std::lock_guard<std::mutex> lock(FMutex);
    FServerNames.emplace_back(index, connection.ServerName());
    if (connection.Resumed()) ++FResumed;
  }

  TScript script;
  bool readRequest = true;
  if (!FHandler) {
    // A connection numbered beyond the list gets a default-constructed script.
    if (index < static_cast<int>(FScripts.size())) script = FScripts[index];
    readRequest = script.ReadRequest;
  }
  for (bool first = true;; first = false) {
    if (readRequest) {
      // The first request is recorded even when it is empty, as from a client that connects and
      // stays silent; a later one may take as long as the client keeps the connection.
      std::string request = connection.ReadRequest(first ? RequestSilenceMs : -1);
      // A kept connection that the client closes, or lets fall silent, ends here.
      if (!first && request.empty()) return;
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FRequests.emplace_back(index, request);
      }
      if (FHandler) {
        // A throwing handler must not end the test program from this thread.
        try {
          script = FHandler(request);
        } catch (...) {
          script = TScript().Close();
        }
      }
    }
    RunSteps(connection, script);
    if (script.End != TScript::TEnd::KeepOpen) break;
    if (script.Next) {
      // Copied out first because script itself holds the pointer to Next; assigning straight from
      // it could release the object while it is being read.
      TScript next = *script.Next;
      script = std::move(next);
    } else if (!FHandler) {
      // The last script of a chain that asks to stay open still gets one more request read and
      // recorded, which is answered by closing without a byte. With a handler, that request yields
      // a new script instead.
      script = TScript().Close();
    }
    readRequest = true;
  }

  switch (script.End) {
    case TScript::TEnd::Close:
    case TScript::TEnd::KeepOpen:
      connection.CloseOrderly();
      break;
    case TScript::TEnd::Reset:
      connection.CloseWithReset();
      break;
    case TScript::TEnd::Hold:
      connection.HoldUntilClientCloses();
      break;
  }
}

std::string TScriptedServer::Host() const { return FHostAddress + ":" + std::to_string(FPort); }

std::string TScriptedServer::Url(const std::string& path) const {
  return std::string(FTls ? "https://" : "http://") + Host() + path;
}

namespace {

// Records are appended as they arrive, with connections interleaved. The stable sort groups them
// by connection and keeps the order within each: (1,A), (0,B), (1,C) gives B, A, C. It works on a
// copy, so the server's own record stays as it was.
std::vector<std::string> InConnectionOrder(std::vector<std::pair<int, std::string>> sorted) {
  std::stable_sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> result;
  for (auto& r : sorted) result.push_back(r.second);
  return result;
}

}  // namespace

std::vector<std::string> TScriptedServer::Requests() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return InConnectionOrder(FRequests);
}

std::vector<std::string> TScriptedServer::ServerNames() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return InConnectionOrder(FServerNames);
}

// Waits until count connections in total since the start have finished; false on time-out.
// Acceptances and finishes notify the same condition variable, so the predicate decides which of
// them matters.
bool TScriptedServer::WaitForFinished(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(FMutex);
  return FAccepted.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return FFinished >= count; });
}

int TScriptedServer::ResumedSessions() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FResumed;
}

int TScriptedServer::MostOpenAtOnce() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FMostOpen;
}

int TScriptedServer::Connections() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FConnections;
}

// Counts a connection from its acceptance, before any handshake or request.
bool TScriptedServer::WaitForConnections(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(FMutex);
  return FAccepted.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return FConnections >= count; });
}

// Binds to port 0 so that the kernel chooses, and sets port only on success. The caller owns the
// returned descriptor.
int ListenOnLoopback(int backlog, std::uint16_t& port, const std::string& who) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error(who + ": cannot listen on loopback");
  }
  port = ntohs(address.sin_port);
  return fd;
}

TUnacceptingListener::TUnacceptingListener() {
  // The kernel completes connections on its own until the queue is full, even though nobody
  // accepts them. The smallest backlog keeps the number needed to fill it low.
  FListenFd = ListenOnLoopback(0, FPort, "UnacceptingListener");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(FPort);
  // Fill the backlog: connect until an attempt no longer completes at once.
  for (int i = 0; i < 64; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Filler sockets stay open, since closing them here would give up the connections meant to
    // occupy the queue.
    FFillers.push_back(fd);
    int r = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (r == 0) continue;
    // A non-blocking connect normally reports that it is in progress; becoming ready within 200 ms
    // means it was settled and the queue may still have room.
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 200) <= 0) return;  // this attempt hangs: the backlog is full
  }
  throw std::runtime_error("UnacceptingListener: the backlog never filled");
}

TUnacceptingListener::~TUnacceptingListener() { Close(); }

// Clearing the list and resetting the descriptor lets the destructor run after an explicit Close
// without closing anything twice.
void TUnacceptingListener::Close() {
  for (int fd : FFillers) close(fd);
  FFillers.clear();
  if (FListenFd >= 0) close(FListenFd);
  FListenFd = -1;
}

std::string TUnacceptingListener::Host() const { return "127.0.0.1:" + std::to_string(FPort); }

std::uint16_t FreeLoopbackPort(bool ipv6) {
  int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address{};
  socklen_t length;
  if (ipv6) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
    a6->sin6_family = AF_INET6;
    a6->sin6_addr = in6addr_loopback;
    length = sizeof(sockaddr_in6);
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
    a4->sin_family = AF_INET;
    a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof(sockaddr_in);
  }
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("FreeLoopbackPort: cannot bind");
  }
  // Closing frees the number for the caller to bind; nothing holds it from here on.
  close(fd);
  return ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                    : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Binds without ever listening, so connection attempts are refused, while holding the socket open
// keeps others from being given the port.
TRefusedPort::TRefusedPort() {
  FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (FFd >= 0) close(FFd);
    throw std::runtime_error("TRefusedPort: cannot bind");
  }
  FPort = ntohs(address.sin_port);
}

TRefusedPort::~TRefusedPort() { close(FFd); }

}  // namespace testsupport
