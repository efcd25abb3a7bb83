#pragma once
// A loopback TCP server for byte-level tests of anything that talks HTTP.
//
// The server listens on 127.0.0.1 (or ::1) on a free port and serves each
// accepted connection from a script: exact byte blocks, one send call each,
// with chosen pauses, and then an orderly close, a reset or a held-open
// connection. By default a connection first reads the client's request up to
// its blank line (or until the client stops sending for a moment) and records
// it byte for byte. Connections are served in their own threads, so a held
// connection does not keep the next one waiting.
//
// Bounded: every wait inside the server checks a stop flag; Stop() (also run by
// the destructor) closes every socket and joins every thread, so a test that
// forgets a held connection still ends. Server threads block SIGPIPE for
// themselves only, so a client under test still meets SIGPIPE if it sends
// without guarding against it.
//
//   testsupport::TScriptedServer server({
//       testsupport::TScript().Send("HTTP/1.1 200 OK\r\n\r\n").Pause(50).Send("<body>").Close(),
//   });
//   http::SendAndReceive(request, receiver);  // request.Url names server.Host()
//   EXPECT_EQ(server.Requests().at(0), expectedRequestText);
//
// TLS: pass a certificate and key file (TTestCerts makes them); the handshake
// runs before the request is read. A failed handshake closes the connection.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// What one connection does, built by chaining. The steps run in order after
// the request has been read (see DontReadRequest); then the end runs.
class TScript {
 public:
  // One send call with exactly these bytes.
  TScript& Send(std::string bytes);
  // `bytes` cut into blocks of `blockSize` (the last one may be shorter),
  // one send call each, with `pauseMs` between blocks.
  TScript& SendBlocks(const std::string& bytes, std::size_t blockSize, int pauseMs = 0);
  TScript& Pause(int ms);
  // Sends `block` every `intervalMs` until the client closes or the server
  // stops. Steps after it never run; the end still does.
  TScript& Trickle(std::string block, int intervalMs);
  // Half-close: sends FIN but keeps reading, so the client may still send
  // (TCP level only; no TLS close_notify).
  TScript& HalfClose();

  // The end of the connection (the last call wins):
  TScript& Close();  // orderly close (FIN); the default
  TScript& Reset();  // abortive close (SO_LINGER 0): the client sees a reset
  TScript& Hold();   // stays open, reading and discarding, until the client closes or Stop()
  // Keeps the connection for the client's next request, served by the
  // handler (a server made with one) or else closed without an answer.
  TScript& KeepOpen();
  // KeepOpen, with the next request served by `next`.
  TScript& Then(TScript next);

  // Run the steps at once after accepting, without reading the request first.
  TScript& DontReadRequest();

  enum class TEnd { Close, Reset, Hold, KeepOpen };
  struct TStep {
    enum class TKind { Send, Pause, Trickle, HalfClose } Kind;
    std::string Bytes;
    int Ms = 0;
  };
  std::vector<TStep> Steps;
  TEnd End = TEnd::Close;
  bool ReadRequest = true;
  std::shared_ptr<const TScript> Next;  // see Then
};

// Chooses the script of a connection from its request (for answers per path).
// Runs on the connection's thread; when it throws, the connection is closed
// without an answer.
using TScriptHandler = std::function<TScript(const std::string& request)>;

struct TServerOptions {
  bool Ipv6 = false;     // listen on ::1 instead of 127.0.0.1
  std::string BindAddress = {};  // another loopback IPv4 address, e.g. "127.0.0.2" (without Ipv6)
  std::uint16_t Port = 0;   // 0: a free port; else this one (the constructor throws when it is taken)
  std::string CertFile = {};  // both set: every connection is TLS (PEM files)
  std::string KeyFile = {};
};

class TScriptedServer {
 public:
  // Connection i is served by scripts[i]; connections beyond the list have
  // their request read and are closed without an answer.
  explicit TScriptedServer(std::vector<TScript> scripts, TServerOptions options = {});
  // Every connection reads its request and is served by handler(request).
  explicit TScriptedServer(TScriptHandler handler, TServerOptions options = {});
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  // Closes the listener and every connection, joins all threads. Idempotent.
  void Stop();

  std::uint16_t Port() const { return FPort; }
  // "127.0.0.1:PORT" or "[::1]:PORT" (or the BindAddress): the host part of an address.
  std::string Host() const;
  // "http://" (or "https://" with TLS) + Host() + path.
  std::string Url(const std::string& path = "/") const;

  // The requests read so far, exact bytes, in the order connections were
  // accepted and, within one connection, in the order they came (a
  // connection that reads no request records nothing).
  std::vector<std::string> Requests() const;
  // With TLS: the server name (SNI) each connection's client sent, "" for
  // none, in the order connections were accepted.
  std::vector<std::string> ServerNames() const;
  // Connections accepted so far.
  int Connections() const;
  // The most connections open at one time so far (accepted and not yet
  // ended by either side).
  int MostOpenAtOnce() const;
  // With TLS: the connections whose handshake resumed an earlier session.
  int ResumedSessions() const;
  // Waits until at least `count` connections have been accepted; false on time-out.
  bool WaitForConnections(int count, int timeoutMs) const;
  // Waits until at least `count` connections have run their script to its
  // end (a held one ends when the client closes); false on time-out.
  bool WaitForFinished(int count, int timeoutMs) const;

 private:
  struct TTls;
  void Start(TServerOptions options);
  void AcceptLoop();
  void Serve(int fd, int index);

  std::vector<TScript> FScripts;
  TScriptHandler FHandler;
  std::unique_ptr<TTls> FTls;
  std::string FHostAddress;
  int FListenFd = -1;
  std::uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FAcceptThread;

  mutable std::mutex FMutex;
  mutable std::condition_variable FAccepted;
  std::vector<std::thread> FConnectionThreads;
  std::vector<std::pair<int, std::string>> FRequests;  // (connection index, request)
  std::vector<std::pair<int, std::string>> FServerNames;
  int FConnections = 0;
  int FFinished = 0;
  int FMostOpen = 0;
  int FResumed = 0;
};

// A loopback listener that never accepts and whose backlog is full, so a new
// connection attempt to it neither succeeds nor is refused: it hangs until
// the connecting side gives up. Closing it (destructor) makes pending
// attempts fail.
class TUnacceptingListener {
 public:
  TUnacceptingListener();
  ~TUnacceptingListener();
  TUnacceptingListener(const TUnacceptingListener&) = delete;
  TUnacceptingListener& operator=(const TUnacceptingListener&) = delete;

  std::uint16_t Port() const { return FPort; }
  std::string Host() const;  // "127.0.0.1:PORT"
  void Close();

 private:
  int FListenFd = -1;
  std::vector<int> FFillers;
  std::uint16_t FPort = 0;
};

// A loopback port on which nothing listens now (taken from the system and
// released again), for a server that is to bind it.
std::uint16_t FreeLoopbackPort(bool ipv6 = false);

// A loopback port bound and never listened on, held for the object's life:
// a connection to it is refused, and no other test of a parallel run can take
// the port meanwhile (as it could a released one).
class TRefusedPort {
 public:
  TRefusedPort();
  ~TRefusedPort();
  TRefusedPort(const TRefusedPort&) = delete;
  TRefusedPort& operator=(const TRefusedPort&) = delete;
  std::uint16_t Port() const { return FPort; }

 private:
  int FFd = -1;
  std::uint16_t FPort = 0;
};

// A socket listening on 127.0.0.1 on a free port (set in `port`), with room
// for `backlog` pending connections. Throws std::runtime_error naming `who`.
int ListenOnLoopback(int backlog, std::uint16_t& port, const std::string& who);

}  // namespace testsupport
