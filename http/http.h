#pragma once
// One HTTP exchange at the byte level: splitting an address into host and
// path, resolving a host, and sending a request while handing every received
// block to a receiver. Nothing here parses HTTP; the caller builds the request
// and its receiver decides when enough has arrived. Every failure leaves
// SendAndReceive as tagloom::EGeneralError.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "text/general_error.h"

namespace http {

// Receiver of an exchange: the bytes of one block (1..ReceiveBlockSize) and
// their count; returns true to go on receiving. The bytes are valid only
// during the call.
using TReceiveEvent = std::function<bool(const char* data, int count)>;

inline constexpr int ReceiveBlockSize = 1025;

// A limit of 0 or less is no limit. Every wait looks at Cancel at least every
// 100 ms.
struct TTransportOptions {
  bool Tls = false;               // TLS with certificate and host-name checks
  int ConnectTimeoutMs = 10000;   // per connection attempt; fails like a refusal
  int ReceiveTimeoutMs = 15000;   // per receive; ends the exchange like a close
  int DeadlineMs = 30000;         // whole exchange; ends it like a close
  std::string CaFile;             // extra trusted CA certificates (PEM); empty: system store only
  const std::atomic<bool>* Cancel = nullptr;  // when set and true, the exchange ends soon, like a close
};

// True when `url` begins with "http" (case-sensitive); host and path are set
// then, and left untouched otherwise.
bool SplitUrl(const std::string& url, std::string& host, std::string& path);

bool IsOctet(const std::string& text);
bool IsDottedAddress(const std::string& text);

// A resolved socket address (IPv4 or IPv6) with the port filled in.
struct TResolvedAddress {
  int Family = 0;                 // AF_INET or AF_INET6
  std::vector<std::uint8_t> Raw;  // the sockaddr bytes, as the socket calls take them
};

// Every address the resolver gives for `host` (a name or a dotted IPv4
// address, without port), with `port` set. Raises EGeneralError
// "[%s] IS INVALID ADDRSS." with `displayHost` when there is none.
std::vector<TResolvedAddress> ResolveHost(const std::string& host, std::uint16_t port,
                                          const std::string& displayHost);

// One exchange: `host` as SplitUrl gave it (a port may follow a colon; else 80,
// or 443 with options.Tls). Returns true when it ran to its end; raises
// EGeneralError otherwise.
bool SendAndReceive(const std::string& host, const std::string& request,
                    const TReceiveEvent& receiver, const TTransportOptions& options = {});

}  // namespace http
