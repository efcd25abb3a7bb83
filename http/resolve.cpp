/*
 * Turns a host into socket addresses and splits a written host into name and port. ResolveHost
 * builds a dotted IPv4 address directly and gives other hosts to getaddrinfo, keeping the order of
 * its answers. The lookup is asked for no port, so the port is written into each address here. The
 * result holds at least one address, or the call raises. SplitHostPort works on text alone and
 * reports bad input by returning false.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <memory>

#include "http/http.h"
#include "http/transport.h"

namespace http {

namespace {

// Copies the whole socket address structure, port included, as raw bytes, so that IPv4 and IPv6
// addresses of different sizes fit one type.
template <typename TSockAddr>
TResolvedAddress MakeAddress(int family, const TSockAddr& address) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
  return {family, std::vector<std::uint8_t>(bytes, bytes + sizeof address)};
}

// A dotted IPv4 address is used as it stands: no lookup, so an address
// without a reverse entry still connects.
TResolvedAddress DottedAddress(const std::string& host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::uint32_t value = 0;
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    std::size_t end = std::min(host.find('.', start), host.size());
    unsigned octet = 0;
    std::from_chars(host.data() + start, host.data() + end, octet);
    value = (value << 8) | octet;
    start = end + 1;
  }
  address.sin_addr.s_addr = htonl(value);
  return MakeAddress(AF_INET, address);
}

struct TAddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

std::vector<TResolvedAddress> ResolveHost(const std::string& host, std::uint16_t port,
                                          const std::string& displayHost) {
  if (IsDottedAddress(host)) return {DottedAddress(host, port)};

  std::vector<TResolvedAddress> result;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // A host with a colon can only be an IPv6 address, never a name to look up.
  if (host.find(':') != std::string::npos) hints.ai_flags |= AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (!host.empty() && getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
    // Owns the whole list, so it is freed even when a push_back below throws.
    std::unique_ptr<addrinfo, TAddrInfoFree> list(found);
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
      if (entry->ai_family == AF_INET) {
        sockaddr_in address;
        std::memcpy(&address, entry->ai_addr, sizeof address);
        address.sin_port = htons(port);
        result.push_back(MakeAddress(AF_INET, address));
      } else if (entry->ai_family == AF_INET6) {
        sockaddr_in6 address;
        std::memcpy(&address, entry->ai_addr, sizeof address);
        address.sin6_port = htons(port);
        result.push_back(MakeAddress(AF_INET6, address));
      }
    }
  }
  // A failed lookup, an empty host and a list without IPv4 or IPv6 entries all end here.
  if (result.empty()) throw tagloom::EGeneralError("[" + displayHost + "] IS INVALID ADDRSS.");
  return result;
}

namespace detail {

// On false, name and port may already be overwritten, so use them only after true.
bool SplitHostPort(const std::string& host, std::uint16_t defaultPort, std::string& name,
                   std::uint16_t& port) {
  std::string portText;
  bool hasPort = false;
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string::npos) return false;
    name = host.substr(1, close - 1);
    std::string rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      hasPort = true;
      portText = rest.substr(1);
    }
  } else {
    std::size_t colon = host.find(':');
    // More than one colon without brackets is no "name:port"; the resolver
    // gets the text as it stands.
    if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
      name = host.substr(0, colon);
      hasPort = true;
      portText = host.substr(colon + 1);
    } else {
      name = host;
    }
  }
  port = defaultPort;
  // "name:" keeps the default port. At most five digits are parsed, so the value cannot overflow:
  // 99999 still fits and fails the range check.
  if (hasPort && !portText.empty()) {
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    unsigned value = 0;
    std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (value < 1 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
  }
  return true;
}

}  // namespace detail

}  // namespace http
