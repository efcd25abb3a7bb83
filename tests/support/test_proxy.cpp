/*
 * Runs a small proxy on loopback with one accept thread and one thread per connection. Each
 * connection thread reads a request head, records its first line under FMutex, and then refuses,
 * asks for credentials, tunnels or answers with a fixed page, depending on FMode and the request.
 * TClientSide hides whether the client speaks plain TCP or TLS. Waits are cut into short slices so
 * that the threads notice FStop, which lets Stop join them before it frees the socket and the TLS
 * context they use.
 */
#include "tests/support/test_proxy.h"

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

#include <stdexcept>

namespace testsupport {

namespace {

// The longest single poll, and so roughly how long a waiting thread takes to notice FStop.
constexpr int SliceMs = 20;

// Affects the calling thread only, so each thread calls it for itself. SendAll passes
// MSG_NOSIGNAL, but OpenSSL's own socket writes don't, and a SIGPIPE from a closed peer would end
// the test program.
void BlockSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// True also on hangup or error, so that the caller's next read or accept reports it; false only
// once `stop` is set.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, SliceMs) > 0) return true;
  }
  return false;
}

// send may take only part of the bytes, so the loop continues from where it stopped.
bool SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

// The loopback address of "host:port" as CONNECT names it; -1 when it is
// not on loopback (this proxy never leaves the machine).
int ConnectLoopback(const std::string& authority) {
  // The last colon is the one before the port: "[::1]:443" splits into "[::1]" and 443, and the
  // brackets are removed below.
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string host = authority.substr(0, colon);
  const int port = std::stoi(authority.substr(colon + 1));
  if (host == "localhost") host = "127.0.0.1";
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  sockaddr_storage address{};
  socklen_t length = 0;
  auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1 && (ntohl(a4->sin_addr.s_addr) >> 24) == 127) {
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) == 1 && IN6_IS_ADDR_LOOPBACK(&a6->sin6_addr)) {
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(sockaddr_in6);
  } else {
    return -1;
  }
  const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The client's side of a proxy connection: the socket, or TLS over it.
class TClientSide {
 public:
  // Takes over `fd`, which the destructor closes even when the handshake fails. Without a context
  // the connection counts as open at once.
  TClientSide(int fd, SSL_CTX* ctx) : FFd(fd) {
    if (!ctx) return;
    // A client that never finishes its handshake must not hold this thread.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    FSsl = SSL_new(ctx);
    SSL_set_fd(FSsl, fd);
    FOpen = SSL_accept(FSsl) == 1;
    if (!FOpen) ERR_clear_error();
  }
  ~TClientSide() {
    if (FSsl) SSL_free(FSsl);
    close(FFd);
  }
  bool Open() const { return FOpen; }
  int Fd() const { return FFd; }
  // Bytes already decrypted inside OpenSSL are invisible to poll, so callers must ask this before
  // they wait on the socket.
  bool Pending() const { return FSsl && SSL_pending(FSsl) > 0; }
  // >0 bytes, else the connection ended.
  int Read(char* buffer, int size) {
    if (!FSsl) return static_cast<int>(recv(FFd, buffer, static_cast<std::size_t>(size), 0));
    const int r = SSL_read(FSsl, buffer, size);
    if (r <= 0) ERR_clear_error();
    return r;
  }
  bool Write(const std::string& bytes) {
    if (!FSsl) return SendAll(FFd, bytes);
    // An empty text counts as written, without calling SSL_write with a length of zero.
    const bool written = bytes.empty() || SSL_write(FSsl, bytes.data(), static_cast<int>(bytes.size())) > 0;
    if (!written) ERR_clear_error();
    return written;
  }
  // Ends only the sending direction, after the TLS close notice if there is one; the client's
  // remaining bytes can still be read.
  void EndWriting() {
    if (FSsl) SSL_shutdown(FSsl);
    ERR_clear_error();
    shutdown(FFd, SHUT_WR);
  }

 private:
  int FFd;
  SSL* FSsl = nullptr;
  bool FOpen = true;
};

}  // namespace

TTestProxy::TTestProxy(TMode mode, const TCertPair* tls) : FMode(mode) {
  if (tls) {
    FTls = SSL_CTX_new(TLS_server_method());
    if (!FTls || SSL_CTX_use_certificate_chain_file(FTls, tls->CertFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(FTls, tls->KeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("TestProxy: cannot load " + tls->CertFile);
    }
  }
  FListenFd = ListenOnLoopback(64, FPort, "TestProxy");
  // A client may vanish between poll and accept. A blocking accept would then hang, and Stop would
  // wait for its thread.
  fcntl(FListenFd, F_SETFL, fcntl(FListenFd, F_GETFL) | O_NONBLOCK);
  // Started last, because the thread uses the listening socket and the TLS context at once.
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TTestProxy::~TTestProxy() { Stop(); }

// The accept thread is joined first, so no connection thread can be added afterwards. The others
// are joined outside the lock because Serve takes FMutex to record its line. A later call finds
// nothing left to release.
void TTestProxy::Stop() {
  FStop = true;
  if (FAcceptThread.joinable()) FAcceptThread.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(FMutex);
    threads.swap(FThreads);
  }
  for (auto& t : threads) t.join();
  if (FListenFd >= 0) close(FListenFd);
  FListenFd = -1;
  if (FTls) SSL_CTX_free(FTls);
  FTls = nullptr;
}

std::string TTestProxy::Url() const {
  return FTls ? "https://localhost:" + std::to_string(FPort) : "http://127.0.0.1:" + std::to_string(FPort);
}

std::vector<std::string> TTestProxy::RequestLines() const {
  std::lock_guard lock(FMutex);
  return FRequestLines;
}

void TTestProxy::AcceptLoop() {
  BlockSigpipe();
  while (!FStop) {
    if (!WaitReadable(FListenFd, FStop)) break;
    const int fd = accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(FMutex);
    FThreads.emplace_back([this, fd] { Serve(fd); });
  }
}

void TTestProxy::Serve(int fd) {
  BlockSigpipe();
  TClientSide client(fd, FTls);
  if (!client.Open()) return;
  std::string head;
  char buffer[16384];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    // A stop, a closed connection or a read error ends the loop with whatever part of the head has
    // arrived.
    if (!client.Pending() && !WaitReadable(fd, FStop)) break;
    const int r = client.Read(buffer, sizeof buffer);
    if (r <= 0) break;
    head.append(buffer, static_cast<std::size_t>(r));
  }
  const std::string line = head.substr(0, head.find("\r\n"));
  {
    std::lock_guard lock(FMutex);
    FRequestLines.push_back(line);
  }
  if (FMode == TMode::Refuse) {
    client.Write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (FMode == TMode::NeedsCredentials) {
    client.Write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                 "Content-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (line.starts_with("CONNECT ")) {
    // In "CONNECT localhost:443 HTTP/1.1" the authority starts at 8 and the next blank is at 21,
    // which gives the 13 characters "localhost:443".
    const std::string authority = line.substr(8, line.find(' ', 8) - 8);
    const int target = ConnectLoopback(authority);
    if (target < 0) {
      client.Write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (client.Write("HTTP/1.1 200 Connection established\r\n\r\n")) {
      // Bytes after the head already belong to the tunnel.
      const std::size_t end = head.find("\r\n\r\n") + 4;
      bool open = end >= head.size() || SendAll(target, head.substr(end));
      while (open && !FStop) {
        pollfd p[2] = {{fd, POLLIN, 0}, {target, POLLIN, 0}};
        // With pending TLS bytes poll is skipped and both revents stay 0, so this pass serves only
        // the client. A timeout goes back to check FStop.
        if (!client.Pending() && poll(p, 2, SliceMs) <= 0) continue;
        // Hangup and error also lead to a read, whose result then ends the tunnel.
        if (client.Pending() || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
          const int r = client.Read(buffer, sizeof buffer);
          open = r > 0 && SendAll(target, std::string(buffer, static_cast<std::size_t>(r)));
        }
        if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t r = recv(target, buffer, sizeof buffer, 0);
          open = r > 0 && client.Write(std::string(buffer, static_cast<std::size_t>(r)));
        }
      }
    }
    if (target >= 0) close(target);
  } else {
    const std::string page = std::string("<title>") + Title + "</title>";
    client.Write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                 "\r\nConnection: close\r\n\r\n" + page);
  }
  client.EndWriting();
  // Let the client read the answer and close first, so no reset cuts it.
  for (int i = 0; i < 100 && (client.Pending() || WaitReadable(fd, FStop)); ++i) {
    if (client.Read(buffer, sizeof buffer) <= 0) break;
  }
}

}  // namespace testsupport
