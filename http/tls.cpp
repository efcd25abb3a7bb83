/*
 * Carries one exchange over TLS on a connected socket, with OpenSSL reading and writing through a
 * custom BIO. OpenTlsChannel hands the socket to a channel and completes the handshake before
 * anyone can send or receive. When the socket is not ready, the BIO sets a retry flag, OpenSSL
 * reports it as a "want", and the channel waits on the exchange's clock and repeats the call.
 * Handshake and SendAll raise on failure and return false on cancel, while Receive turns every
 * such end into 0.
 */
#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "http/http.h"
#include "http/transport.h"

namespace http::detail {

namespace {

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the
// peer has gone. This one sends with MSG_NOSIGNAL and is otherwise the same.
int BioWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
  ssize_t r = send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
  // The retry flag is what makes SSL_get_error report a want instead of a fatal system error.
  // Without it a full send buffer would end the exchange.
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_write(bio);
  }
  return static_cast<int>(r);
}

// A recv of 0 sets no retry flag, so OpenSSL takes it as the end of the stream and not as a reason
// to wait.
int BioRead(BIO* bio, char* data, int length) {
  BIO_clear_retry_flags(bio);
  int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
  ssize_t r = recv(fd, data, static_cast<std::size_t>(length), 0);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_read(bio);
  }
  return static_cast<int>(r);
}

// BioWrite sends straight to the socket, so there is nothing to flush and the answer is success.
// OpenSSL flushes during the handshake and would fail on 0.
long BioCtrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// OpenSSL refuses to read or write through a BIO that is not marked as initialised.
int BioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Built once, on first use, and shared by all channels for the life of the process. It has no
// destroy callback, so freeing a BIO leaves the descriptor open for its TSocket to close.
const BIO_METHOD* NoSignalSocketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "no-SIGPIPE socket");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioCtrl);
    BIO_meth_set_create(m, BioCreate);
    return m;
  }();
  return method;
}

// The first reason in OpenSSL's error queue, or `fallback`.
std::string OpenSslReason(const std::string& fallback) {
  unsigned long code = ERR_get_error();
  // Drops the remaining entries too, so that a later failure does not report an old reason.
  ERR_clear_error();
  if (code == 0) return fallback;
  const char* reason = ERR_reason_error_string(code);
  return reason ? reason : fallback;
}

// The buffer has room for the larger IPv6 form, and the parsed bytes are discarded. An IPv6
// address counts only without brackets.
bool IsAddressLiteral(const std::string& name) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

// Owns the socket and both OpenSSL objects. The options and the clock are held by reference and
// must outlive the channel. Handshake has to return true before SendAll or Receive is called.
class TTlsChannel : public TChannel {
 public:
  TTlsChannel(TSocket socket, const TTransportOptions& options, const TExchangeClock& clock)
      : FSocket(std::move(socket)), FOptions(options), FClock(clock) {}

  ~TTlsChannel() override {
    // No close_notify: the exchange ends as the peer's close would, and a
    // peer that already went must not be written to.
    if (FSsl) SSL_free(FSsl);
    // Both pointers may still be null if Handshake raised early. The socket member is destroyed
    // after this body, so the descriptor outlives the SSL object using it.
    if (FCtx) SSL_CTX_free(FCtx);
  }

  // False when cancelled; raises on every failure.
  bool Handshake(const std::string& name) {
    FCtx = SSL_CTX_new(TLS_client_method());
    if (!FCtx) Fail("TLS is not available");
    SSL_CTX_set_min_proto_version(FCtx, TLS1_2_VERSION);
    SSL_CTX_set_verify(FCtx, SSL_VERIFY_PEER, nullptr);
    // Missing default certificates are no failure here, since the CA file below may supply them.
    // That file adds to the defaults and does not replace them.
    if (SSL_CTX_set_default_verify_paths(FCtx) != 1) ERR_clear_error();
    if (!FOptions.CaFile.empty() &&
        SSL_CTX_load_verify_locations(FCtx, FOptions.CaFile.c_str(), nullptr) != 1) {
      ERR_clear_error();
      Fail("Cannot read the CA file " + FOptions.CaFile);
    }
    FSsl = SSL_new(FCtx);
    if (!FSsl) Fail(OpenSslReason("TLS is not available"));
    if (IsAddressLiteral(name)) {
      // No server name for an address; the certificate must name the address.
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(FSsl), name.c_str());
    } else {
      SSL_set_tlsext_host_name(FSsl, name.c_str());
      // A wildcard must fill a whole label: "*.example.com" can match, "w*.example.com" cannot.
      SSL_set_hostflags(FSsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      SSL_set1_host(FSsl, name.c_str());
    }
    BIO* bio = BIO_new(NoSignalSocketMethod());
    if (!bio) Fail(OpenSslReason("TLS is not available"));
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(FSocket.Fd())));
    // The SSL object now owns the BIO, which serves both directions, so SSL_free releases it.
    SSL_set_bio(FSsl, bio, bio);

    for (;;) {
      // SSL_get_error also looks at the error queue, so a leftover entry could make a plain want
      // look like a failure.
      ERR_clear_error();
      int r = SSL_connect(FSsl);
      if (r == 1) return true;
      int error = SSL_get_error(FSsl, r);
      if (IsWant(error)) {
        // The connect limit starts anew with each wait; the clock's deadline bounds the handshake
        // as a whole.
        if (!WaitOrFail(error, FOptions.ConnectTimeoutMs)) return false;
        continue;
      }
      // Checked first, so that a rejected certificate is reported by its own reason and not as a
      // general handshake failure.
      long verify = SSL_get_verify_result(FSsl);
      if (verify != X509_V_OK) {
        ERR_clear_error();
        Fail(std::string("Certificate verify failed: ") + X509_verify_cert_error_string(verify));
      }
      if (error == SSL_ERROR_SYSCALL) {
        // Saved before further calls can change errno.
        int saved = errno;
        std::string fallback = r == 0 || saved == 0 ? "Connection closed by the server"
                                                    : SystemErrorText(saved);
        Fail("TLS handshake failed: " + OpenSslReason(fallback));
      }
      Fail("TLS handshake failed: " + OpenSslReason("protocol error"));
    }
  }

  bool SendAll(const std::string& bytes) override {
    // Moves on only after a successful write, so a repeated call sees the same position and
    // length. Empty input returns true without calling SSL_write.
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ERR_clear_error();
      // A retried SSL_write gets the same arguments, as OpenSSL requires.
      int r = SSL_write(FSsl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
      if (r > 0) {
        sent += static_cast<std::size_t>(r);
        continue;
      }
      int error = SSL_get_error(FSsl, r);
      if (IsWant(error)) {
        if (!WaitOrFail(error, FOptions.ReceiveTimeoutMs)) return false;
        continue;
      }
      if (error == SSL_ERROR_SYSCALL && errno != 0) Fail(SystemErrorText(errno));
      Fail(OpenSslReason("Connection closed by the server"));
    }
    return true;
  }

  int Receive(char* buffer, int size) override {
    for (;;) {
      ERR_clear_error();
      int r = SSL_read(FSsl, buffer, size);
      if (r > 0) return r;
      int error = SSL_get_error(FSsl, r);
      if (!IsWant(error)) {
        // close_notify, a close without it, or a failure: the exchange ends.
        ERR_clear_error();
        return 0;
      }
      // Uses WaitFor and not WaitOrFail, because a time-out, the deadline or a cancel ends the
      // reception quietly.
      if (WaitFor(error, FOptions.ReceiveTimeoutMs) != TWait::Ready) return 0;
    }
  }

 private:
  static bool IsWant(int sslError) {
    return sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE;
  }

  // Waits until the socket can go the way OpenSSL wants it to.
  TWait WaitFor(int sslError, int limitMs) const {
    // The direction comes from OpenSSL and not from the caller: a write may have to wait for
    // incoming TLS data, and a read for room to send.
    return FClock.Wait(FSocket.Fd(), sslError == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, limitMs);
  }

  // As WaitFor; false when cancelled, and a time-out or the deadline raises.
  bool WaitOrFail(int sslError, int limitMs) const {
    const TWait wait = WaitFor(sslError, limitMs);
    if (wait == TWait::Cancelled) return false;
    if (wait != TWait::Ready) Fail(SystemErrorText(ETIMEDOUT));
    return true;
  }

  [[noreturn]] static void Fail(const std::string& message) {
    throw tagloom::EGeneralError(message);
  }

  TSocket FSocket;
  const TTransportOptions& FOptions;
  const TExchangeClock& FClock;
  SSL_CTX* FCtx = nullptr;
  SSL* FSsl = nullptr;
};

}  // namespace

std::unique_ptr<TChannel> OpenTlsChannel(TSocket socket, const std::string& name,
                                         const TTransportOptions& options,
                                         const TExchangeClock& clock) {
  // The channel owns the socket from here on, so a cancelled or failed handshake also closes it.
  auto channel = std::make_unique<TTlsChannel>(std::move(socket), options, clock);
  if (!channel->Handshake(name)) return nullptr;
  return channel;
}

}  // namespace http::detail
