// The exchanges of one run on one libcurl multi handle. Each exchange is a
// transfer of its own; the client hands its blocks to the receiver, keeps an
// idle timer of its own for it (libcurl's low-speed limit counts whole
// seconds), lets one look-up of a name run at a time, and decides after a
// receiver's stop whether the rest of the answer is worth reading so that its
// connection can serve the next request.

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>

#include "http/curl_failure.h"
#include "http/http.h"
#include "http/url_resolve.h"
#include "text/ascii.h"

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

// After the receiver has enough, the rest of an answer is read only when it
// is known to be short: by its length, or a chunked answer that ends within
// this many bytes; it is read for at most DrainMs. Otherwise the connection
// is closed, so a stop never waits on a large page.
constexpr curl_off_t DrainLimit = 256 * 1024;
constexpr int DrainMs = 500;
// Timers (idle, deadlines of waiting exchanges, look-up gates) are looked at
// this often at least.
constexpr int SweepMs = 10;
constexpr int MaxWaitMs = 50;
// Easy handles kept for reuse.
constexpr std::size_t SpareHandles = 64;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw tagloom::EGeneralError("the HTTP library cannot start");
    }
  });
}

bool IsInterimStatusLine(std::string_view line) {
  // "HTTP/x.y 1xx": an interim answer (100 Continue, 103 Early Hints).
  if (!line.starts_with("HTTP/")) return false;
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  const std::size_t code = line.find_first_not_of(' ', blank);
  return code != std::string_view::npos && code + 3 <= line.size() && line[code] == '1' &&
         tagloom::IsAsciiDigit(line[code + 1]) && tagloom::IsAsciiDigit(line[code + 2]);
}

bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// Called for every header line: compares in place, without a copy.
bool IsChunkedLine(std::string_view line) {
  constexpr std::string_view Name = "transfer-encoding:";
  return tagloom::StartsWithIgnoreCase(line, Name) && tagloom::ContainsIgnoreCase(line.substr(Name.size()), "chunked");
}

struct TSlist {
  curl_slist* List = nullptr;
  TSlist() = default;
  TSlist(const TSlist&) = delete;
  TSlist& operator=(const TSlist&) = delete;
  ~TSlist() { curl_slist_free_all(List); }
  void Add(const std::string& line) {
    curl_slist* longer = curl_slist_append(List, line.c_str());
    if (!longer) throw std::bad_alloc();
    List = longer;
  }
};

// The name an address asks the resolver for; empty for an address literal.
std::string LookupName(const std::string& url) {
  const std::optional<TUrl> parsed = ParseUrl("", url);
  if (!parsed) return {};
  const std::string& host = parsed->Host;
  if (host.empty() || host.front() == '[' || host == "localhost" || IsDottedAddress(host)) return {};
  return host;
}

// Where a TLS session may be offered again.
std::string OriginOf(const std::string& url) {
  const std::optional<TUrl> parsed = ParseUrl("", url);
  return parsed ? parsed->Origin() : url;
}

// The idle connections kept: well below the descriptor limit, which the
// exchanges in flight and the rest of the process need too.
long MaxIdleConnections() {
  rlimit limit{};
  long files = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    files = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
  }
  return std::clamp(files / 2 - 320, 8L, 2048L);
}

}  // namespace

const std::string& AcceptedEncodings() {
  static const std::string encodings = [] {
    InitCurlOnce();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    std::string list;
    if (info->features & CURL_VERSION_LIBZ) list = "gzip, deflate";
    if (info->features & CURL_VERSION_BROTLI) list += list.empty() ? "br" : ", br";
    if (info->features & CURL_VERSION_ZSTD) list += list.empty() ? "zstd" : ", zstd";
    return list;
  }();
  return encodings;
}

struct TClient::TImpl {
  // One exchange in progress.
  struct TTransfer {
    TRequest Request;
    TReceiveEvent Receiver;
    TDoneEvent Done;
    CURL* Easy = nullptr;  // set while libcurl runs it
    TSlist Headers;
    char ErrorText[CURL_ERROR_SIZE] = {};
    bool HasDeadline = false;
    Clock::time_point Deadline;
    std::string Gate;       // the name whose look-up this exchange waits for or makes
    bool OwnsGate = false;  // this exchange makes the look-up
    bool Finished = false;

    // Receiving.
    std::array<char, ReceiveBlockSize> Block;
    int Filled = 0;
    bool Stopped = false;      // the receiver has enough
    bool Draining = false;     // reading the rest of the answer to keep its connection
    Clock::time_point StoppedAt;
    curl_off_t Drained = 0;
    bool Chunked = false;
    std::exception_ptr Error;  // raised by the receiver
    bool AtHeadStart = true;   // the next header line is a status line
    bool InInterim = false;    // inside the head of an interim answer
    bool HeadDone = false;     // the final head has ended; later header lines are trailers
    Clock::time_point LastByte = Clock::now();
    bool AnyByte = false;
    bool Connected = false;
    std::list<std::unique_ptr<TTransfer>>::iterator Self;  // in Transfers

    void Deliver() {
      if (Filled == 0 || Stopped || Error) return;
      try {
        if (!Receiver(Block.data(), Filled)) Stop();
      } catch (...) {
        Error = std::current_exception();
      }
      Filled = 0;
    }

    void Stop() {
      Stopped = true;
      StoppedAt = Clock::now();
      curl_off_t length = -1, received = 0;
      curl_easy_getinfo(Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      curl_easy_getinfo(Easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
      Draining = (length >= 0 && length - received <= DrainLimit) || (length < 0 && Chunked);
    }

    void Append(const char* data, std::size_t size) {
      while (size > 0 && !Stopped && !Error) {
        const std::size_t take = std::min<std::size_t>(size, ReceiveBlockSize - Filled);
        std::memcpy(Block.data() + Filled, data, take);
        Filled += static_cast<int>(take);
        data += take;
        size -= take;
        if (Filled == ReceiveBlockSize) Deliver();
      }
    }

    // False when the transfer must end now.
    bool TakeBody(const char* data, std::size_t size) {
      LastByte = Clock::now();
      AnyByte = true;
      if (!Stopped) {
        Append(data, size);
        // A block ends where the bytes of one read end, as a socket receive would.
        Deliver();
        if (!Stopped) return !Error;
      }
      // What came after the stop counts as drained, in decoded bytes: a
      // compression bomb cannot hide behind a short length.
      Drained += static_cast<curl_off_t>(size);
      return Draining && Drained <= 4 * DrainLimit;
    }

    bool TakeHeaderLine(std::string_view line) {
      LastByte = Clock::now();
      AnyByte = true;
      // A stop inside the head: the rest of the answer is never worth reading.
      if (Stopped) return !Error && Draining && HeadDone;
      if (HeadDone) return !Error;
      if (AtHeadStart) {
        AtHeadStart = false;
        InInterim = IsInterimStatusLine(line);
      }
      if (IsBlankLine(line)) {
        AtHeadStart = true;
        if (InInterim) {
          InInterim = false;
          return true;
        }
        HeadDone = true;
      }
      if (InInterim) return true;
      if (IsChunkedLine(line)) Chunked = true;
      // Header lines wait for the body in the block, so that an answer that
      // came in one piece reaches the receiver in one call.
      Append(line.data(), line.size());
      return !Error;
    }
  };

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const std::size_t bytes = size * count;
    return transfer->TakeHeaderLine(std::string_view(data, bytes)) ? bytes : 0;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const std::size_t bytes = size * count;
    return transfer->TakeBody(data, bytes) ? bytes : 0;
  }

  // Look-ups by name: one at a time, and what came of them.
  enum class TLookup { Pending, Resolved, Failed };
  struct TGate {
    TLookup State = TLookup::Pending;
    TFailure Failure = TFailure::None;
    std::deque<TTransfer*> Waiting;
  };

  TTransportOptions Options;
  CURLM* Multi = nullptr;
  // TLS sessions by origin and server name, for the next connection there:
  // libcurl's own cache keeps 8 for a whole run, too few for its hosts.
  std::map<std::string, SSL_SESSION*> Sessions;
  X509_STORE* Store = nullptr;
  bool StoreFailed = false;  // the CA file could not be read
  TSlist Resolve;
  std::list<std::unique_ptr<TTransfer>> Transfers;  // every exchange whose done event has not run
  // Ended without libcurl (look-up failed earlier, time-out), with their ends.
  std::vector<std::pair<TTransfer*, TExchangeEnd>> Ending;
  std::map<std::string, TGate> Gates;
  std::vector<CURL*> Spare;
  Clock::time_point LastSweep = Clock::now();

  explicit TImpl(TTransportOptions options) : Options(std::move(options)) {
    InitCurlOnce();
    Multi = curl_multi_init();
    if (!Multi) throw std::bad_alloc();
    // Connections and look-ups are the multi handle's own, for every
    // exchange of the client; TLS sessions are kept here (OnSslContext).
    if (curl_multi_setopt(Multi, CURLMOPT_MAXCONNECTS, MaxIdleConnections()) != CURLM_OK) {
      curl_multi_cleanup(Multi);
      throw tagloom::EGeneralError("the HTTP library refuses a bound on its connections");
    }
    for (const std::string& entry : Options.Resolve) Resolve.Add(entry);
    MakeStore();
  }

  ~TImpl() {
    for (auto& transfer : Transfers) {
      if (transfer->Easy) Release(*transfer);
    }
    for (CURL* easy : Spare) curl_easy_cleanup(easy);
    curl_multi_cleanup(Multi);
    for (auto& [key, session] : Sessions) SSL_SESSION_free(session);
    if (Store) X509_STORE_free(Store);
  }

  // The trusted certificates, parsed once for every connection of the
  // client: the system store and the CA file.
  void MakeStore() {
    Store = X509_STORE_new();
    if (!Store) throw std::bad_alloc();
    if (X509_STORE_set_default_paths(Store) != 1) ERR_clear_error();
    if (!Options.CaFile.empty() && X509_STORE_load_file(Store, Options.CaFile.c_str()) != 1) {
      StoreFailed = true;
      ERR_clear_error();
    }
    // As libcurl sets its own store: an intermediate in the store may end a chain.
    X509_STORE_set_flags(Store, X509_V_FLAG_PARTIAL_CHAIN);
  }

  // The origin a connection's SSL_CTX was made for (every connection gets
  // a context of its own from libcurl).
  static int OriginIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &FreeOrigin);
    return index;
  }
  static void FreeOrigin(void*, void* origin, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<std::string*>(origin);
  }

  static std::string SessionKey(const SSL* ssl) {
    const auto* origin = static_cast<const std::string*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), OriginIndex()));
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    return (origin ? *origin : std::string()) + " " + (name ? name : "");
  }

  static TImpl* OwnerOf(const SSL* ssl) { return static_cast<TImpl*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))); }

  // A session the server gave: kept for the next connection to its origin.
  static int OnNewSession(SSL* ssl, SSL_SESSION* session) {
    TImpl* self = OwnerOf(ssl);
    if (!self) return 0;
    constexpr std::size_t MaxSessions = 4096;
    const std::string key = SessionKey(ssl);
    auto found = self->Sessions.find(key);
    if (found != self->Sessions.end()) {
      SSL_SESSION_free(found->second);
      found->second = session;
    } else {
      if (self->Sessions.size() >= MaxSessions) {
        SSL_SESSION_free(self->Sessions.begin()->second);
        self->Sessions.erase(self->Sessions.begin());
      }
      self->Sessions.emplace(key, session);
    }
    return 1;  // the reference is ours now
  }

  static void OnTlsInfo(const SSL* ssl, int where, int) {
    TImpl* self = OwnerOf(ssl);
    if (!self) return;
    if (!(where & SSL_CB_HANDSHAKE_START)) return;
    // Before the first message is written: offer the origin's session.
    const auto found = self->Sessions.find(SessionKey(ssl));
    if (found != self->Sessions.end() && SSL_SESSION_is_resumable(found->second)) {
      SSL_set_session(const_cast<SSL*>(ssl), found->second);
    }
  }

  static CURLcode OnSslContext(CURL* easy, void* context, void* user) {
    auto* self = static_cast<TImpl*>(user);
    auto* ctx = static_cast<SSL_CTX*>(context);
    if (self->StoreFailed) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(ctx, self->Store);
    SSL_CTX_set_app_data(ctx, self);
    TTransfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    auto origin = std::make_unique<std::string>(transfer ? OriginOf(transfer->Request.Url) : std::string());
    if (SSL_CTX_set_ex_data(ctx, OriginIndex(), origin.get()) == 1) origin.release();
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
    SSL_CTX_sess_set_new_cb(ctx, &OnNewSession);
    SSL_CTX_set_info_callback(ctx, &OnTlsInfo);
    return CURLE_OK;
  }

  CURL* TakeHandle() {
    if (!Spare.empty()) {
      CURL* easy = Spare.back();
      Spare.pop_back();
      curl_easy_reset(easy);
      return easy;
    }
    CURL* easy = curl_easy_init();
    if (!easy) throw std::bad_alloc();
    return easy;
  }

  // The first option libcurl refused (one this build lacks, say), or CURLE_OK.
  CURLcode Configure(TTransfer& transfer, long timeoutMs) {
    CURL* easy = transfer.Easy;
    CURLcode refused = CURLE_OK;
    auto Keep = [&refused](CURLcode code) {
      if (refused == CURLE_OK) refused = code;
    };
    const TRequest& request = transfer.Request;
    Keep(curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer));
    Keep(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.ErrorText));
    Keep(curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str()));
    Keep(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    Keep(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1));
    // The caller gives the request target as it must go out.
    Keep(curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L));
    Keep(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.Headers.List));
    Keep(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    // Whatever coding the library decodes is offered, and an answer in one
    // of them is decoded, asked for or not: receivers see decoded bytes.
    Keep(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, AcceptedEncodings().c_str()));
    // An answer without a status line is handed over as it came.
    Keep(curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L));
    Keep(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    Keep(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    // A look-up still running when the exchange ends is left to finish by
    // itself instead of being waited for.
    Keep(curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
    if (Options.ConnectTimeoutMs > 0) {
      Keep(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Options.ConnectTimeoutMs)));
    }
    if (timeoutMs > 0) Keep(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs));
    Keep(curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    Keep(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    Keep(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    // Key exchange in the order browsers offer it, whatever the system's
    // configuration lists first (X25519 costs a fraction of P-384).
    Keep(curl_easy_setopt(easy, CURLOPT_SSL_EC_CURVES, "X25519:P-256:P-384"));
    // The trusted certificates come from the client's one store (OnSslContext).
    Keep(curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr));
    Keep(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
    Keep(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext));
    Keep(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this));
    Keep(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L));
    Keep(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L));
    Keep(curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, Options.CaFile.empty() ? nullptr : Options.CaFile.c_str()));
    if (Options.Proxy) Keep(curl_easy_setopt(easy, CURLOPT_PROXY, Options.Proxy->c_str()));
    Keep(curl_easy_setopt(easy, CURLOPT_RESOLVE, Resolve.List));
    if (!request.Credentials.empty()) {
      Keep(curl_easy_setopt(easy, CURLOPT_USERPWD, request.Credentials.c_str()));
      Keep(curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)));
    }
    // The sessions are offered by OnTlsInfo, not from libcurl's cache.
    Keep(curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L));
    Keep(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader));
    Keep(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
    Keep(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody));
    Keep(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
    return refused;
  }

  void Start(const TRequest& request, TReceiveEvent receiver, int deadlineMs, TDoneEvent done) {
    auto owned = std::make_unique<TTransfer>();
    TTransfer& transfer = *owned;
    transfer.Request = request;
    transfer.Receiver = std::move(receiver);
    transfer.Done = std::move(done);
    transfer.HasDeadline = deadlineMs > 0;
    transfer.Deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    bool namesEncodings = false;
    for (const std::string& line : request.Headers) {
      transfer.Headers.Add(line);
      namesEncodings = namesEncodings || tagloom::StartsWithIgnoreCase(line, "Accept-Encoding:");
    }
    // The codings offered go last; libcurl's own Accept line stays out.
    if (!namesEncodings && !AcceptedEncodings().empty()) {
      transfer.Headers.Add("Accept-Encoding: " + AcceptedEncodings());
    }
    transfer.Headers.Add("Accept:");
    Transfers.push_back(std::move(owned));
    transfer.Self = std::prev(Transfers.end());
    // Through a proxy the proxy looks names up; fixed addresses need none.
    const std::string name = Options.Resolve.empty() && !Options.Proxy ? LookupName(request.Url) : std::string();
    if (name.empty()) {
      Launch(transfer);
      return;
    }
    transfer.Gate = name;
    auto [gate, made] = Gates.try_emplace(name);
    if (made) {
      transfer.OwnsGate = true;
      Launch(transfer);
    } else if (gate->second.State == TLookup::Resolved) {
      Launch(transfer);
    } else if (gate->second.State == TLookup::Failed) {
      EndWithout(transfer, {gate->second.Failure, "the look-up of " + name + " failed earlier in this run", false});
    } else {
      gate->second.Waiting.push_back(&transfer);
    }
  }

  // Hands the exchange to libcurl, with what is left of its deadline.
  void Launch(TTransfer& transfer) {
    long timeoutMs = 0;
    if (transfer.HasDeadline) {
      timeoutMs = static_cast<long>(
          std::chrono::ceil<std::chrono::milliseconds>(transfer.Deadline - Clock::now()).count());
      if (timeoutMs <= 0) {
        EndWithout(transfer, {TFailure::TimedOut, "the deadline passed before the request", false});
        return;
      }
    }
    transfer.Easy = TakeHandle();
    if (const CURLcode refused = Configure(transfer, timeoutMs); refused != CURLE_OK) {
      Spare.push_back(transfer.Easy);
      transfer.Easy = nullptr;
      const std::string why = std::string("the exchange cannot be set up: ") + curl_easy_strerror(refused);
      EndWithout(transfer, {TFailure::Other, why, false});
      return;
    }
    transfer.LastByte = Clock::now();
    if (curl_multi_add_handle(Multi, transfer.Easy) != CURLM_OK) {
      Spare.push_back(transfer.Easy);
      transfer.Easy = nullptr;
      EndWithout(transfer, {TFailure::Other, "the exchange cannot start", false});
    }
  }

  // An end decided without libcurl; its done event runs in the next Step.
  // A waiting one leaves its gate's queue now: a look-up that settles before
  // the next Step must not hand it to libcurl (its done event would free it
  // there).
  void EndWithout(TTransfer& transfer, TExchangeEnd end) {
    transfer.Finished = true;
    if (!transfer.Gate.empty()) {
      const auto gate = Gates.find(transfer.Gate);
      if (gate != Gates.end()) {
        auto& waiting = gate->second.Waiting;
        waiting.erase(std::remove(waiting.begin(), waiting.end(), &transfer), waiting.end());
      }
    }
    Ending.emplace_back(&transfer, std::move(end));
  }

  // Takes the transfer out of libcurl; the connection goes back to the cache
  // when its answer was read to the end, else it is closed.
  void Release(TTransfer& transfer) {
    curl_multi_remove_handle(Multi, transfer.Easy);
    if (Spare.size() < SpareHandles) {
      Spare.push_back(transfer.Easy);
    } else {
      curl_easy_cleanup(transfer.Easy);
    }
    transfer.Easy = nullptr;
  }

  // The end of a transfer libcurl ran; `code` is libcurl's or CURLE_OK for
  // an end decided here with `own`.
  TExchangeEnd EndOf(TTransfer& transfer, CURLcode code, const TExchangeEnd* own) {
    // The blocks that arrived stand, also when the exchange failed.
    transfer.Deliver();
    TExchangeEnd end;
    if (transfer.Stopped) {
      // The receiver had enough: what came after does not matter.
    } else if (own) {
      end = *own;
    } else {
      end = {detail::FailureOfTransfer(code, transfer.Easy), code == CURLE_OK ? "" : transfer.ErrorText};
      if (end.Failed() && end.Message.empty()) end.Message = curl_easy_strerror(code);
    }
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(transfer.Easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    end.Sent = transfer.Connected || pretransfer > 0 || transfer.AnyByte;
    return end;
  }

  // Settles the look-up this exchange made: resolved, failed, or left
  // undecided (cancelled), so that a waiting exchange tries again.
  void SettleGate(TTransfer& transfer, TFailure failure) {
    if (!transfer.OwnsGate) return;
    transfer.OwnsGate = false;
    auto found = Gates.find(transfer.Gate);
    if (found == Gates.end()) return;
    std::deque<TTransfer*> waiting = std::move(found->second.Waiting);
    found->second.Waiting.clear();
    if (failure == TFailure::None) {
      found->second.State = TLookup::Resolved;
      for (TTransfer* next : waiting) Launch(*next);
    } else if (failure == TFailure::Cancelled) {
      Gates.erase(found);
      if (waiting.empty()) return;
      TTransfer* next = waiting.front();
      waiting.pop_front();
      TGate& gate = Gates[next->Gate];
      gate.Waiting = std::move(waiting);
      next->OwnsGate = true;
      Launch(*next);
    } else {
      found->second.State = TLookup::Failed;
      found->second.Failure = failure;
      for (TTransfer* next : waiting) {
        EndWithout(*next, {failure, "the look-up of " + next->Gate + " failed earlier in this run", false});
      }
    }
  }

  void Finish(TTransfer& transfer, CURLcode code, const TExchangeEnd* own = nullptr) {
    if (transfer.Finished && transfer.Easy == nullptr) return;
    transfer.Finished = true;
    TExchangeEnd end = EndOf(transfer, code, own);
    if (transfer.OwnsGate) {
      curl_off_t lookupTime = 0;
      curl_easy_getinfo(transfer.Easy, CURLINFO_NAMELOOKUP_TIME_T, &lookupTime);
      const bool unresolved = end.Failure == TFailure::Lookup ||
                              (!end.Sent && lookupTime == 0 &&
                               (end.Failure == TFailure::TimedOut || end.Failure == TFailure::Cancelled));
      Release(transfer);
      SettleGate(transfer, unresolved ? end.Failure : TFailure::None);
    } else {
      Release(transfer);
    }
    RunDone(transfer, end);
  }

  void RunDone(TTransfer& transfer, const TExchangeEnd& end) {
    std::exception_ptr error = transfer.Error;
    TExchangeEnd reported = end;
    if (error) reported = {TFailure::Other, "the receiver failed", end.Sent};
    TDoneEvent done = std::move(transfer.Done);
    Forget(transfer);
    if (done) done(reported, error);
  }

  void Forget(TTransfer& transfer) { Transfers.erase(transfer.Self); }

  // Idle timers, drains, deadlines of waiting exchanges and look-up gates.
  void Sweep() {
    const auto now = Clock::now();
    LastSweep = now;
    std::vector<std::pair<TTransfer*, TExchangeEnd>> ended;
    for (auto& owned : Transfers) {
      TTransfer& transfer = *owned;
      if (transfer.Finished) continue;
      if (!transfer.Easy) {
        // Waiting for another exchange's look-up of its name.
        if (transfer.HasDeadline && now >= transfer.Deadline) {
          ended.push_back({&transfer, {TFailure::TimedOut, "waited for the look-up of " + transfer.Gate, false}});
        }
        continue;
      }
      if (transfer.Stopped) {
        if (!transfer.Draining || now - transfer.StoppedAt >= std::chrono::milliseconds(DrainMs)) {
          ended.push_back({&transfer, {}});
        }
        continue;
      }
      if (transfer.OwnsGate) {
        curl_off_t lookupTime = 0;
        curl_easy_getinfo(transfer.Easy, CURLINFO_NAMELOOKUP_TIME_T, &lookupTime);
        if (lookupTime > 0) SettleGate(transfer, TFailure::None);
      }
      if (!transfer.Connected) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(transfer.Easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer > 0) {
          transfer.Connected = true;
          transfer.LastByte = std::max(transfer.LastByte, now);
        }
      }
      if (transfer.Connected && Options.ReceiveTimeoutMs > 0 &&
          now - transfer.LastByte >= std::chrono::milliseconds(Options.ReceiveTimeoutMs)) {
        ended.push_back(
            {&transfer, {TFailure::TimedOut, "no data for " + std::to_string(Options.ReceiveTimeoutMs) + " ms"}});
      }
    }
    for (auto& [transfer, end] : ended) {
      if (transfer->Easy) {
        Finish(*transfer, CURLE_OK, &end);
      } else {
        EndWithout(*transfer, end);
      }
    }
  }

  void RunEnding() {
    while (!Ending.empty()) {
      std::vector<std::pair<TTransfer*, TExchangeEnd>> ending = std::move(Ending);
      Ending.clear();
      for (auto& [ended, end] : ending) {
        TTransfer& transfer = *ended;
        // One that was to make its name's look-up hands it on.
        if (transfer.OwnsGate) SettleGate(transfer, TFailure::Cancelled);
        RunDone(transfer, end);
      }
    }
  }

  void Step(int waitMs) {
    if (Options.Cancel && Options.Cancel->load()) {
      CancelAll();
      return;
    }
    if (!Ending.empty()) waitMs = 0;
    waitMs = std::clamp(waitMs, 0, MaxWaitMs);
    const auto sinceSweep =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - LastSweep).count();
    waitMs = static_cast<int>(std::min<long long>(waitMs, std::max<long long>(0, SweepMs - sinceSweep)));
    if (curl_multi_poll(Multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) {
      throw tagloom::EGeneralError("the HTTP library cannot wait for its connections");
    }
    int running = 0;
    if (curl_multi_perform(Multi, &running) != CURLM_OK) {
      throw tagloom::EGeneralError("the HTTP library failed");
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      TTransfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      if (transfer) Finish(*transfer, message->data.result);
    }
    if (Clock::now() - LastSweep >= std::chrono::milliseconds(SweepMs)) Sweep();
    RunEnding();
  }

  void CancelAll() {
    const TExchangeEnd cancelled{TFailure::Cancelled, "cancelled", false};
    // Waiting exchanges first: ended, they leave their gates' queues, so
    // that no look-up settled below hands them to libcurl.
    for (auto& owned : Transfers) {
      if (!owned->Easy && !owned->Finished) EndWithout(*owned, cancelled);
    }
    std::vector<TTransfer*> running;
    for (auto& owned : Transfers) {
      if (owned->Easy) running.push_back(owned.get());
    }
    for (TTransfer* transfer : running) Finish(*transfer, CURLE_OK, &cancelled);
    RunEnding();
  }
};

TClient::TClient(TTransportOptions options) : FImpl(std::make_unique<TImpl>(std::move(options))) {}

TClient::~TClient() = default;

void TClient::Start(const TRequest& request, TReceiveEvent receiver, int deadlineMs, TDoneEvent done) {
  FImpl->Start(request, std::move(receiver), deadlineMs, std::move(done));
}

void TClient::Step(int waitMs) { FImpl->Step(waitMs); }

void TClient::Wakeup() { curl_multi_wakeup(FImpl->Multi); }

void TClient::CancelAll() { FImpl->CancelAll(); }


}  // namespace http
