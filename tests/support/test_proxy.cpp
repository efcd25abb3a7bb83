#include "tests/support/test_proxy.h"

#include "tests/support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

constexpr int SliceMs = 20;

void BlockSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, SliceMs) > 0) return true;
  }
  return false;
}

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

}  // namespace

TTestProxy::TTestProxy(TMode mode) : FMode(mode) {
  FListenFd = ListenOnLoopback(64, FPort, "TestProxy");
  fcntl(FListenFd, F_SETFL, fcntl(FListenFd, F_GETFL) | O_NONBLOCK);
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TTestProxy::~TTestProxy() { Stop(); }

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
}

std::string TTestProxy::Url() const { return "http://127.0.0.1:" + std::to_string(FPort); }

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
  std::string head;
  char buffer[16384];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    if (!WaitReadable(fd, FStop)) break;
    const ssize_t r = recv(fd, buffer, sizeof buffer, 0);
    if (r <= 0) break;
    head.append(buffer, static_cast<std::size_t>(r));
  }
  const std::string line = head.substr(0, head.find("\r\n"));
  {
    std::lock_guard lock(FMutex);
    FRequestLines.push_back(line);
  }
  if (FMode == TMode::Refuse) {
    SendAll(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (FMode == TMode::NeedsCredentials) {
    SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                "Content-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (line.starts_with("CONNECT ")) {
    const std::string authority = line.substr(8, line.find(' ', 8) - 8);
    const int target = ConnectLoopback(authority);
    if (target < 0) {
      SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n")) {
      // Bytes after the head already belong to the tunnel.
      const std::size_t end = head.find("\r\n\r\n") + 4;
      bool open = end >= head.size() || SendAll(target, head.substr(end));
      while (open && !FStop) {
        pollfd p[2] = {{fd, POLLIN, 0}, {target, POLLIN, 0}};
        if (poll(p, 2, SliceMs) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
          if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t r = recv(p[i].fd, buffer, sizeof buffer, 0);
          open = r > 0 && SendAll(p[1 - i].fd, std::string(buffer, static_cast<std::size_t>(r)));
        }
      }
      close(target);
    } else {
      close(target);
    }
  } else {
    const std::string page = std::string("<title>") + Title + "</title>";
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                    "\r\nConnection: close\r\n\r\n" + page);
  }
  shutdown(fd, SHUT_WR);
  // Let the client read the answer and close first, so no reset cuts it.
  for (int i = 0; i < 100 && WaitReadable(fd, FStop); ++i) {
    if (recv(fd, buffer, sizeof buffer, 0) <= 0) break;
  }
  close(fd);
}

}  // namespace testsupport
