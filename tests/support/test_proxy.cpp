/*
 * Runs a proxy on loopback that records what each client asks for and then refuses, demands
 * credentials, answers with its own page or tunnels to a loopback target. One thread accepts
 * connections and hands each to Serve on a thread of its own, where TClientSide hides whether the
 * client speaks plain TCP or TLS. Serve reads either an HTTP head or a SOCKS5 request, and both
 * kinds of tunnel end up in Relay. The threads share the stop flag, and the recorded lines are
 * guarded by the mutex. Stop must join the threads before it releases the listener and the TLS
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

// The longest single poll, and so roughly how late a waiting loop notices the stop flag.
constexpr int SliceMs = 20;

// Affects the calling thread and the threads it starts later. SSL_write has no counterpart to
// MSG_NOSIGNAL, so without this a client that has gone away could end the whole test program.
void BlockSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// False means that the proxy is stopping. A hang-up or socket error also counts as readable, so
// the caller's next read finds the end of the connection.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, SliceMs) > 0) return true;
  }
  return false;
}

// One send may take only part of the bytes, so the loop goes on from where it stopped. Empty input
// succeeds without a call.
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
  // The last colon is the one before the port: "[::1]:443" splits into "[::1]" and "443".
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string host = authority.substr(0, colon);
  const int port = std::stoi(authority.substr(colon + 1));
  if (host == "localhost") host = "127.0.0.1";
  // inet_pton takes an IPv6 address without its brackets.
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
  // A target that refuses the connection also yields -1, so callers answer it just like one off
  // loopback.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The client's side of a proxy connection: the socket, or TLS over it.
class TClientSide {
 public:
  // Takes over `fd`, which the destructor closes. With a null `ctx` the connection is plain and
  // counts as open at once; otherwise Open() tells whether the handshake succeeded.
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
    // SSL_set_fd leaves the socket with its caller, so freeing the session does not close it and
    // the close below is the only one.
    if (FSsl) SSL_free(FSsl);
    close(FFd);
  }
  bool Open() const { return FOpen; }
  int Fd() const { return FFd; }
  // Decrypted bytes waiting inside OpenSSL are invisible to poll, so callers check this before
  // they wait on the socket. If a 1000-byte record is read with a 512-byte buffer, 488 bytes wait
  // here while the socket may stay silent.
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
    // OpenSSL leaves a zero-length SSL_write undefined, so an empty string counts as written
    // without a call.
    const bool written = bytes.empty() || SSL_write(FSsl, bytes.data(), static_cast<int>(bytes.size())) > 0;
    if (!written) ERR_clear_error();
    return written;
  }
  void EndWriting() {
    // Sends the TLS close_notify ahead of the FIN. Reading stays possible afterwards, which the
    // end of Serve relies on.
    if (FSsl) SSL_shutdown(FSsl);
    ERR_clear_error();
    shutdown(FFd, SHUT_WR);
  }

 private:
  int FFd;
  SSL* FSsl = nullptr;
  bool FOpen = true;
};

// Carries bytes both ways between the client and the target until either
// closes or the proxy stops.
void Relay(TClientSide& client, int target, const std::atomic<bool>& stop) {
  char buffer[16384];
  bool open = true;
  while (open && !stop) {
    pollfd p[2] = {{client.Fd(), POLLIN, 0}, {target, POLLIN, 0}};
    // With bytes pending, poll is skipped and `revents` stays zero, so that round serves the
    // client alone. A time-out leads back to the check of `stop`.
    if (!client.Pending() && poll(p, 2, SliceMs) <= 0) continue;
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

// Reads until `bytes` holds at least `count` bytes; false when the client
// ends first.
bool ReadAtLeast(TClientSide& client, std::string& bytes, std::size_t count, const std::atomic<bool>& stop) {
  // Reads whatever has arrived, so `bytes` may end up longer than `count`. Bytes already there
  // count too, which lets a caller ask again with a larger total.
  char buffer[512];
  while (bytes.size() < count) {
    if (!client.Pending() && !WaitReadable(client.Fd(), stop)) return false;
    const int r = client.Read(buffer, sizeof buffer);
    if (r <= 0) return false;
    bytes.append(buffer, static_cast<std::size_t>(r));
  }
  return true;
}

// The SOCKS5 request's target as "host:port" ("[v6]:port" for IPv6), the
// bytes of it consumed; empty when the request is not a CONNECT this proxy
// reads.
std::string ReadSocksTarget(TClientSide& client, const std::atomic<bool>& stop) {
  std::string bytes;
  // Greeting: version, method count, methods; only "no authentication" is offered back.
  if (!ReadAtLeast(client, bytes, 2, stop) || bytes[0] != 5 ||
      !ReadAtLeast(client, bytes, 2 + static_cast<unsigned char>(bytes[1]), stop)) {
    return {};
  }
  // Looks for method 0 in the list that starts at offset 2: the greeting 05 02 00 02 has it at
  // once. A client that does not offer it is dropped without a reply. The explicit length keeps
  // the zero byte in the string.
  if (bytes.find('\0', 2) == std::string::npos || !client.Write(std::string("\x05\x00", 2))) return {};
  bytes.clear();
  // Five bytes cover version, command (1 is CONNECT), a reserved byte, the address type and the
  // first address byte, which for a host name is its length.
  if (!ReadAtLeast(client, bytes, 5, stop) || bytes[0] != 5 || bytes[1] != 1) return {};
  const unsigned char type = static_cast<unsigned char>(bytes[3]);
  // A name counts its length byte too: "localhost" gives 1 + 9 = 10, so 4 + 10 + 2 = 16 bytes are
  // awaited in all. An unknown type gives 0 and is rejected.
  const std::size_t addressLength = type == 1 ? 4 : type == 4 ? 16 : type == 3 ? 1 + static_cast<unsigned char>(bytes[4]) : 0;
  if (addressLength == 0 || !ReadAtLeast(client, bytes, 4 + addressLength + 2, stop)) return {};
  std::string host;
  if (type == 3) {
    host = bytes.substr(5, addressLength - 1);
  } else {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(type == 1 ? AF_INET : AF_INET6, bytes.data() + 4, text, sizeof text);
    // The brackets let ConnectLoopback tell the colons of the address from the one before the
    // port.
    host = type == 1 ? text : "[" + std::string(text) + "]";
  }
  const std::size_t portAt = 4 + addressLength;
  // The port comes high byte first: 0x1F 0x90 is 31 * 256 + 144 = 8080. Without the casts, a byte
  // such as 0x90 would turn negative where char is signed.
  const int port = static_cast<unsigned char>(bytes[portAt]) << 8 | static_cast<unsigned char>(bytes[portAt + 1]);
  return host + ":" + std::to_string(port);
}

// Answers a SOCKS5 CONNECT to `authority` and carries the tunnel: success
// (bound address 0.0.0.0:0, which clients do not use), or "connection not
// allowed by ruleset" for anything off loopback.
void TunnelSocks5(TClientSide& client, const std::string& authority, const std::atomic<bool>& stop) {
  const int target = ConnectLoopback(authority);
  // The length 10 is needed because the reply contains zero bytes, at which a plain C string would
  // end.
  const std::string reply = target >= 0 ? std::string("\x05\x00\x00\x01\0\0\0\0\0\0", 10)
                                        : std::string("\x05\x02\x00\x01\0\0\0\0\0\0", 10);
  if (client.Write(reply) && target >= 0) Relay(client, target, stop);
  if (target >= 0) close(target);
}

}  // namespace

// The accept thread starts last, since it reads the listener and the TLS context set up before it.
TTestProxy::TTestProxy(TMode mode, const TCertPair* tls) : FMode(mode) {
  if (tls) {
    FTls = SSL_CTX_new(TLS_server_method());
    if (!FTls || SSL_CTX_use_certificate_chain_file(FTls, tls->CertFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(FTls, tls->KeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("TestProxy: cannot load " + tls->CertFile);
    }
  }
  FListenFd = ListenOnLoopback(64, FPort, "TestProxy");
  // A connection can vanish between poll and accept. On a blocking listener accept would then wait
  // for the next client, and Stop would wait with it.
  fcntl(FListenFd, F_SETFL, fcntl(FListenFd, F_GETFL) | O_NONBLOCK);
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TTestProxy::~TTestProxy() { Stop(); }

// The accept thread is joined first, so no new connection thread can appear while the others are
// collected. A second call finds nothing left to join, close or free.
void TTestProxy::Stop() {
  FStop = true;
  if (FAcceptThread.joinable()) FAcceptThread.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(FMutex);
    // The threads are joined outside the lock because Serve takes the same mutex to record its
    // request.
    threads.swap(FThreads);
  }
  for (auto& t : threads) t.join();
  if (FListenFd >= 0) close(FListenFd);
  FListenFd = -1;
  if (FTls) SSL_CTX_free(FTls);
  FTls = nullptr;
}

std::string TTestProxy::Url() const {
  if (FMode == TMode::Socks5) return "socks5://127.0.0.1:" + std::to_string(FPort);
  return FTls ? "https://localhost:" + std::to_string(FPort) : "http://127.0.0.1:" + std::to_string(FPort);
}

std::vector<std::string> TTestProxy::RequestLines() const {
  // Connection threads may be adding lines meanwhile, so the caller gets a copy made under the
  // lock.
  std::lock_guard lock(FMutex);
  return FRequestLines;
}

void TTestProxy::AcceptLoop() {
  BlockSigpipe();
  while (!FStop) {
    if (!WaitReadable(FListenFd, FStop)) break;
    // On Linux the accepted socket does not inherit O_NONBLOCK from the listener, so the sends and
    // reads in Serve block as they expect to.
    const int fd = accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(FMutex);
    FThreads.emplace_back([this, fd] { Serve(fd); });
  }
}

void TTestProxy::Serve(int fd) {
  BlockSigpipe();
  // Owns the socket from here on, so each early return below also closes the connection.
  TClientSide client(fd, FTls);
  if (!client.Open()) return;
  if (FMode == TMode::Socks5) {
    const std::string authority = ReadSocksTarget(client, FStop);
    if (authority.empty()) return;
    {
      std::lock_guard lock(FMutex);
      // Recorded before the target is tried, so refused targets are listed as well.
      FRequestLines.push_back("CONNECT " + authority);
    }
    return TunnelSocks5(client, authority, FStop);
  }
  std::string head;
  char buffer[16384];
  // The size limit ends a head that never reaches its blank line. Whatever arrived before the
  // client ended or the proxy stopped is still recorded below.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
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
  // This mode and the next answer every request alike; credentials the client sends are not
  // examined.
  if (FMode == TMode::Refuse) {
    client.Write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (FMode == TMode::NeedsCredentials) {
    client.Write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                 "Content-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (line.starts_with("CONNECT ")) {
    // In "CONNECT localhost:443 HTTP/1.1" the next space is at 21, and 21 - 8 = 13 characters give
    // "localhost:443".
    const std::string authority = line.substr(8, line.find(' ', 8) - 8);
    const int target = ConnectLoopback(authority);
    if (target < 0) {
      client.Write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (client.Write("HTTP/1.1 200 Connection established\r\n\r\n")) {
      // Bytes after the head already belong to the tunnel.
      const std::size_t end = head.find("\r\n\r\n") + 4;
      if (end >= head.size() || SendAll(target, head.substr(end))) Relay(client, target, FStop);
    }
    if (target >= 0) close(target);
  } else {
    // Requests other than CONNECT are not forwarded: the proxy itself answers with this page, by
    // which a test can tell that the proxy was used.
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
