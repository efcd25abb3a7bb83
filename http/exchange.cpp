#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>

#include "http/curl_failure.h"
#include "http/http.h"

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CancelSliceMs = 100;
// After the receiver has enough, what is already on its way is still read
// (up to this much), so that a connection whose answer ends there can serve
// the next request; what would have to be waited for is not.
constexpr std::size_t DrainLimit = 256 * 1024;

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
         line[code + 1] >= '0' && line[code + 1] <= '9' && line[code + 2] >= '0' && line[code + 2] <= '9';
}

bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// One exchange in progress: the blocks handed to the receiver and what the
// waits need to know.
struct TTransfer {
  explicit TTransfer(const TReceiveEvent& receiver) : Receiver(receiver) {}

  const TReceiveEvent& Receiver;
  std::array<char, ReceiveBlockSize> Block;
  int Filled = 0;
  bool Stopped = false;        // the receiver has enough
  std::exception_ptr Error;    // raised by the receiver
  bool AtHeadStart = true;     // the next header line is a status line
  bool InInterim = false;      // inside the head of an interim answer
  bool HeadDone = false;       // the final head has ended; later header lines are trailers
  std::size_t Drained = 0;
  Clock::time_point LastByte = Clock::now();
  bool AnyByte = false;

  // Hands the block over, as far as it is filled.
  void Deliver() {
    if (Filled == 0 || Stopped || Error) return;
    try {
      if (!Receiver(Block.data(), Filled)) Stopped = true;
    } catch (...) {
      Error = std::current_exception();
    }
    Filled = 0;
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

  // False when the exchange must end now.
  bool TakeBody(const char* data, std::size_t size) {
    LastByte = Clock::now();
    AnyByte = true;
    if (Stopped) {
      Drained += size;
      return Drained <= DrainLimit;
    }
    Append(data, size);
    // A block ends where the bytes of one read end, as a socket receive would.
    Deliver();
    return !Error;
  }

  bool TakeHeaderLine(std::string_view line) {
    LastByte = Clock::now();
    AnyByte = true;
    if (Stopped || HeadDone) return !Error;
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
    // Header lines wait for the body in the block, so that an answer that
    // came in one piece reaches the receiver in one call.
    Append(line.data(), line.size());
    return !Error;
  }
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const std::size_t bytes = size * count;
  return transfer->TakeHeaderLine(std::string_view(data, bytes)) ? bytes : 0;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const std::size_t bytes = size * count;
  return transfer->TakeBody(data, bytes) ? bytes : 0;
}

struct TSlist {
  curl_slist* List = nullptr;
  ~TSlist() { curl_slist_free_all(List); }
  void Add(const std::string& line) {
    curl_slist* longer = curl_slist_append(List, line.c_str());
    if (!longer) throw std::bad_alloc();
    List = longer;
  }
};

}  // namespace

struct TTransportShare::TImpl {
  CURLSH* Share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> Locks;

  // Look-ups by name: one at a time, and what came of them.
  enum class TLookup { Pending, Resolved, Failed };
  struct TLookupState {
    TLookup State = TLookup::Pending;
    TFailure Failure = TFailure::None;
  };
  std::mutex LookupMutex;
  std::condition_variable LookupDone;
  std::map<std::string, TLookupState> Lookups;

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<TImpl*>(user)->Locks.at(data).lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<TImpl*>(user)->Locks.at(data).unlock();
  }
};

TTransportShare::TTransportShare() : FImpl(std::make_unique<TImpl>()) {
  InitCurlOnce();
  FImpl->Share = curl_share_init();
  if (!FImpl->Share) throw std::bad_alloc();
  curl_share_setopt(FImpl->Share, CURLSHOPT_LOCKFUNC, &TImpl::Lock);
  curl_share_setopt(FImpl->Share, CURLSHOPT_UNLOCKFUNC, &TImpl::Unlock);
  curl_share_setopt(FImpl->Share, CURLSHOPT_USERDATA, FImpl.get());
  // Connections stay with each session: libcurl's shared connection cache
  // is not safe across threads.
  curl_share_setopt(FImpl->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(FImpl->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

TTransportShare::~TTransportShare() { curl_share_cleanup(FImpl->Share); }

struct TSession::TImpl {
  CURLM* Multi = nullptr;
  CURL* Easy = nullptr;
  char Error[CURL_ERROR_SIZE] = {};

  ~TImpl() {
    if (Multi && Easy) curl_multi_remove_handle(Multi, Easy);
    if (Easy) curl_easy_cleanup(Easy);
    if (Multi) curl_multi_cleanup(Multi);
  }

  void Configure(const TRequest& request, const TTransportOptions& options, const TSlist& headers,
                 const TSlist& resolve, TTransfer& transfer) {
    curl_easy_reset(Easy);
    Error[0] = '\0';
    curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, Error);
    curl_easy_setopt(Easy, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // The caller gives the request target as it must go out.
    curl_easy_setopt(Easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, headers.List);
    curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L);
    // An answer without a status line is handed over as it came.
    curl_easy_setopt(Easy, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(Easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
    // A look-up still running when the exchange ends is left to finish by
    // itself instead of being waited for.
    curl_easy_setopt(Easy, CURLOPT_QUICK_EXIT, 1L);
    if (options.ConnectTimeoutMs > 0) {
      curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeoutMs));
    }
    if (options.DeadlineMs > 0) {
      curl_easy_setopt(Easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.DeadlineMs));
    }
    curl_easy_setopt(Easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(Easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(Easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    // The system store is read through its hashed folder, certificate by
    // certificate as a chain needs them, instead of parsing the whole bundle
    // for every connection; a CA file adds its certificates.
    curl_easy_setopt(Easy, CURLOPT_CAINFO, options.CaFile.empty() ? nullptr : options.CaFile.c_str());
    curl_easy_setopt(Easy, CURLOPT_PROXY_CAINFO, options.CaFile.empty() ? nullptr : options.CaFile.c_str());
    if (options.Proxy) curl_easy_setopt(Easy, CURLOPT_PROXY, options.Proxy->c_str());
    curl_easy_setopt(Easy, CURLOPT_RESOLVE, resolve.List);
    if (!request.Credentials.empty()) {
      curl_easy_setopt(Easy, CURLOPT_USERPWD, request.Credentials.c_str());
      curl_easy_setopt(Easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    curl_easy_setopt(Easy, CURLOPT_SHARE, options.Share ? options.Share->FImpl->Share : nullptr);
    curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(Easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(Easy, CURLOPT_WRITEDATA, &transfer);
  }

  // One exchange; a name that the run is looking up already is waited for
  // (until it resolves, not until that exchange ends), and one that failed
  // fails this exchange at once. Through a proxy the proxy looks names up.
  TExchangeEnd Run(const TRequest& request, const TReceiveEvent& receiver,
                   const TTransportOptions& options) {
    TTransportShare::TImpl* share = options.Share ? options.Share->FImpl.get() : nullptr;
    const std::string name =
        share && options.Resolve.empty() && !options.Proxy ? LookupName(request.Url) : std::string();
    if (name.empty()) return Perform(request, receiver, options);
    using TLookup = TTransportShare::TImpl::TLookup;
    const auto start = Clock::now();
    // What is left of the deadline after the wait.
    const auto rest = [&options, start] {
      TTransportOptions left = options;
      if (options.DeadlineMs > 0) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        left.DeadlineMs = static_cast<int>(std::max<long long>(1, options.DeadlineMs - waited));
      }
      return left;
    };
    {
      std::unique_lock lock(share->LookupMutex);
      for (;;) {
        auto found = share->Lookups.find(name);
        if (found == share->Lookups.end()) {
          share->Lookups[name] = {};
          break;  // this exchange looks the name up
        }
        if (found->second.State == TLookup::Resolved) {
          lock.unlock();
          return Perform(request, receiver, rest());
        }
        if (found->second.State == TLookup::Failed) {
          return {found->second.Failure, "the look-up of " + name + " failed earlier in this run", false};
        }
        if (options.Cancel && options.Cancel->load()) return {TFailure::Cancelled, "cancelled", false};
        if (options.DeadlineMs > 0 && Clock::now() - start >= std::chrono::milliseconds(options.DeadlineMs)) {
          return {TFailure::TimedOut, "waited for the look-up of " + name, false};
        }
        share->LookupDone.wait_for(lock, std::chrono::milliseconds(CancelSliceMs));
      }
    }
    TLookupGate gate{*share, name};
    TExchangeEnd end;
    try {
      end = Perform(request, receiver, options, &gate);
    } catch (...) {
      if (!gate.Settled) EndLookup(*share, name, TFailure::Cancelled);
      throw;
    }
    if (gate.Settled) return end;
    curl_off_t lookupTime = 0;
    curl_easy_getinfo(Easy, CURLINFO_NAMELOOKUP_TIME_T, &lookupTime);
    const bool unresolved = end.Failure == TFailure::Lookup ||
                            (!end.Sent && lookupTime == 0 &&
                             (end.Failure == TFailure::TimedOut || end.Failure == TFailure::Cancelled));
    EndLookup(*share, name, unresolved ? end.Failure : TFailure::None);
    return end;
  }

  // A look-up this session makes for the others waiting on the name: settled
  // as resolved as soon as the exchange gets past it.
  struct TLookupGate {
    TTransportShare::TImpl& Share;
    const std::string& Name;
    bool Settled = false;
  };

  // The outcome of a look-up this session made: resolved (None), failed, or
  // left undecided by a cancel, so that another session tries again.
  static void EndLookup(TTransportShare::TImpl& share, const std::string& name, TFailure failure) {
    using TLookup = TTransportShare::TImpl::TLookup;
    std::lock_guard lock(share.LookupMutex);
    if (failure == TFailure::Cancelled) {
      share.Lookups.erase(name);
    } else if (failure == TFailure::None) {
      share.Lookups[name] = {TLookup::Resolved, TFailure::None};
    } else {
      share.Lookups[name] = {TLookup::Failed, failure};
    }
    share.LookupDone.notify_all();
  }

  // The name an address asks the resolver for; empty for an address literal.
  static std::string LookupName(const std::string& url) {
    const std::size_t start = url.find("//");
    if (start == std::string::npos) return {};
    std::string host = url.substr(start + 2, url.find_first_of("/?#", start + 2) - start - 2);
    if (host.empty() || host.front() == '[') return {};
    host = host.substr(0, host.find(':'));
    if (host == "localhost" || IsDottedAddress(host)) return {};
    return host;
  }

  TExchangeEnd Perform(const TRequest& request, const TReceiveEvent& receiver, const TTransportOptions& options,
                       TLookupGate* gate = nullptr) {
    TSlist headers;
    for (const std::string& line : request.Headers) headers.Add(line);
    // libcurl's own Accept line stays out: the request holds what the caller names.
    headers.Add("Accept:");
    TSlist resolve;
    for (const std::string& entry : options.Resolve) resolve.Add(entry);
    TTransfer transfer(receiver);
    Configure(request, options, headers, resolve, transfer);

    if (curl_multi_add_handle(Multi, Easy) != CURLM_OK) {
      return {TFailure::Other, "the exchange cannot start"};
    }
    struct TDetach {
      CURLM* Multi;
      CURL* Easy;
      ~TDetach() { curl_multi_remove_handle(Multi, Easy); }
    } detach{Multi, Easy};

    TExchangeEnd end;
    bool connected = false;
    for (;;) {
      int running = 0;
      if (curl_multi_perform(Multi, &running) != CURLM_OK) {
        end = {TFailure::Other, "the exchange failed"};
        break;
      }
      if (running == 0) {
        int left = 0;
        CURLcode code = CURLE_OK;
        while (CURLMsg* message = curl_multi_info_read(Multi, &left)) {
          if (message->msg == CURLMSG_DONE) code = message->data.result;
        }
        // Enough for the receiver: what came after does not matter.
        if (!transfer.Stopped) end = {detail::FailureOfTransfer(code, Easy), code == CURLE_OK ? "" : Error};
        if (end.Failed() && end.Message.empty()) end.Message = curl_easy_strerror(code);
        break;
      }
      if (transfer.Error) break;
      if (options.Cancel && options.Cancel->load()) {
        end = {TFailure::Cancelled, "cancelled"};
        break;
      }
      if (transfer.Stopped) {
        // Read on only what is there already.
        int ready = 0;
        curl_multi_poll(Multi, nullptr, 0, 0, &ready);
        if (ready == 0) break;
        continue;
      }
      if (gate && !gate->Settled) {
        curl_off_t lookupTime = 0;
        curl_easy_getinfo(Easy, CURLINFO_NAMELOOKUP_TIME_T, &lookupTime);
        if (lookupTime > 0) {
          EndLookup(gate->Share, gate->Name, TFailure::None);
          gate->Settled = true;
        }
      }
      if (!connected) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(Easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer > 0) {
          connected = true;
          transfer.LastByte = std::max(transfer.LastByte, Clock::now());
        }
      }
      const auto idle = Clock::now() - transfer.LastByte;
      if (connected && options.ReceiveTimeoutMs > 0 &&
          idle >= std::chrono::milliseconds(options.ReceiveTimeoutMs)) {
        end = {TFailure::TimedOut, "no data for " + std::to_string(options.ReceiveTimeoutMs) + " ms"};
        break;
      }
      int waitMs = CancelSliceMs;
      if (connected && options.ReceiveTimeoutMs > 0) {
        const auto rest = std::chrono::milliseconds(options.ReceiveTimeoutMs) -
                          std::chrono::duration_cast<std::chrono::milliseconds>(idle);
        waitMs = static_cast<int>(std::clamp<long long>(rest.count() + 1, 1, CancelSliceMs));
      }
      curl_multi_poll(Multi, nullptr, 0, waitMs, nullptr);
    }
    if (transfer.Error) std::rethrow_exception(transfer.Error);
    // The blocks that arrived stand, also when the exchange failed.
    transfer.Deliver();
    if (transfer.Error) std::rethrow_exception(transfer.Error);
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(Easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    end.Sent = connected || pretransfer > 0 || transfer.AnyByte;
    return end;
  }
};

TSession::TSession() : FImpl(std::make_unique<TImpl>()) {
  InitCurlOnce();
  FImpl->Multi = curl_multi_init();
  FImpl->Easy = curl_easy_init();
  if (!FImpl->Multi || !FImpl->Easy) throw std::bad_alloc();
}

TSession::~TSession() = default;

TExchangeEnd TSession::SendAndReceive(const TRequest& request, const TReceiveEvent& receiver,
                                      const TTransportOptions& options) {
  try {
    return FImpl->Run(request, receiver, options);
  } catch (const tagloom::EGeneralError&) {
    throw;
  } catch (const std::exception& error) {
    throw tagloom::EGeneralError(error.what());
  } catch (...) {
    throw tagloom::EGeneralError("Unknown error");
  }
}

TExchangeEnd SendAndReceive(const TRequest& request, const TReceiveEvent& receiver,
                            const TTransportOptions& options) {
  TSession session;
  return session.SendAndReceive(request, receiver, options);
}

}  // namespace http
