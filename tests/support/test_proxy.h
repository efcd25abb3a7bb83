#pragma once
// An HTTP proxy on loopback for the tests (plain or https), or a SOCKS5 one: it answers absolute-form requests
// itself (it never forwards them), tunnels CONNECT to loopback addresses only,
// or refuses everything, or asks for credentials. It records the first line
// of every request it reads. Bounded like TScriptedServer: Stop (also run by
// the destructor) closes every socket and joins every thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_certs.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace testsupport {

class TTestProxy {
 public:
  enum class TMode {
    Serve,         // absolute-form GET: answered with Page; CONNECT: tunnelled
    Refuse,        // 403 to every request, CONNECT included
    NeedsCredentials,  // 407 with a Basic challenge
    Socks5,        // a SOCKS5 proxy without authentication: tunnels to loopback only
  };

  // The page an absolute-form GET gets: "<title>" + Title + "</title>".
  static constexpr const char* Title = "through the proxy";

  // With `tls`, an https proxy: clients speak TLS to it first.
  explicit TTestProxy(TMode mode = TMode::Serve, const TCertPair* tls = nullptr);
  ~TTestProxy();
  TTestProxy(const TTestProxy&) = delete;
  TTestProxy& operator=(const TTestProxy&) = delete;

  void Stop();
  std::uint16_t Port() const { return FPort; }
  // "http://127.0.0.1:PORT", "https://localhost:PORT" with TLS, "socks5://127.0.0.1:PORT".
  std::string Url() const;
  // The request lines read so far ("GET http://... HTTP/1.1", "CONNECT host:port HTTP/1.1";
  // of SOCKS5 "CONNECT host:port", the host as the client named it).
  std::vector<std::string> RequestLines() const;

 private:
  void AcceptLoop();
  void Serve(int fd);

  TMode FMode;
  SSL_CTX* FTls = nullptr;
  int FListenFd = -1;
  std::uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FAcceptThread;
  mutable std::mutex FMutex;
  std::vector<std::thread> FThreads;
  std::vector<std::string> FRequestLines;
};

}  // namespace testsupport
