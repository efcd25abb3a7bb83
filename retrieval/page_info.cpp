#include "retrieval/page_info.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>

#include "retrieval/address_line.h"
#include "retrieval/answer_head.h"
#include "retrieval/page_values.h"
#include "http/url_resolve.h"
#include "text/cp932.h"
#include "retrieval/regexp.h"
#include "text/ascii.h"

namespace tagloom {

namespace {

// The patterns of the retrieval. Each has one capturing group: the value.
// Status and code are read in the status line alone, where a reason phrase
// may be missing.
constexpr const char* StatusPattern = R"~((^HTTP/[0-9]\.[0-9][\s]+[0-9]+(?:[\s]+[^\s]*)?))~";
constexpr const char* CodePattern = R"~(^HTTP/[0-9]\.[0-9][\s]+([0-9]+))~";
constexpr const char* UserAgentLine =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";

constexpr int MaxRequests = 3;  // the first and at most two redirections

// The host line's value: the host as written when it names a port, else the
// host with the port the exchange connects to: after "]" for a bracketed
// address, else after the one colon of the host.
std::string HostWithPort(const std::string& host, bool tls) {
  std::size_t colon = std::string::npos;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close != std::string::npos && close + 1 < host.size() && host[close + 1] == ':') colon = close + 1;
  } else if (host.find(':') == host.rfind(':')) {
    colon = host.find(':');
  }
  if (colon != std::string::npos && colon + 1 < host.size()) return host;
  return host.substr(0, colon) + (tls ? ":443" : ":80");
}

int ParseStatusCode(std::string_view digits) {
  std::int32_t code = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return -1;
  return code;
}

// The parts of an address as ResolveUrl writes it ("scheme://[user@]host[:port]/path?query#fragment").
struct TUrlParts {
  bool Tls = false;
  std::string UserInfo;   // still percent-encoded
  std::string Authority;  // host and port, without the user information
  std::string Target;     // path and query: the request target
};

TUrlParts SplitAddress(const std::string& url) {
  TUrlParts parts;
  parts.Tls = url.starts_with("https:");
  const std::size_t start = url.find("//") + 2;
  const std::size_t slash = std::min(url.find('/', start), url.size());
  std::string authority = url.substr(start, slash - start);
  // "@" in the user information is encoded, so the first one ends it.
  const std::size_t at = authority.find('@');
  if (at != std::string::npos) {
    parts.UserInfo = authority.substr(0, at);
    authority.erase(0, at + 1);
  }
  parts.Authority = authority;
  parts.Target = url.substr(slash, url.find('#', slash) - slash);
  if (parts.Target.empty()) parts.Target = "/";
  return parts;
}

// Whether a location names its own host: a scheme, or "//" first.
bool IsAbsoluteReference(std::string_view location) {
  while (!location.empty() && static_cast<unsigned char>(location.front()) <= ' ') location.remove_prefix(1);
  if (location.starts_with("//") || location.starts_with("\\\\")) return true;
  const std::size_t colon = location.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  return std::all_of(location.begin(), location.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  });
}

bool IsRedirection(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// The address line with the letters of its scheme in small letters, so that
// SplitUrl takes "HTTP://" as it takes "http://".
std::string WithSmallScheme(std::string line) {
  if (StartsWithIgnoreCase(line, "http")) {
    for (std::size_t i = 0; i < 5 && i < line.size(); ++i) {
      if (line[i] >= 'A' && line[i] <= 'Z') line[i] = static_cast<char>(line[i] | 0x20);
    }
  }
  return line;
}

// The record's address for an address line, and its host and path when it is
// one to fetch. A blank line leaves the record empty; a scheme that can run
// script never reaches the record's address; other schemes stay as written.
bool FetchableAddress(const std::string& line, TPageInfo& info, std::string& host, std::string& path) {
  const TAddressLine address = ClassifyAddressLine(line);
  switch (address.Kind) {
    case TAddressKind::Blank:
      return false;
    case TAddressKind::ScriptScheme:
      info.Failure = http::TFailure::NotHttp;
      return false;
    case TAddressKind::OtherScheme:
    case TAddressKind::NotAnAddress:
      info.Url = address.Address;
      info.Failure = http::TFailure::NotHttp;
      return false;
    case TAddressKind::Http:
    case TAddressKind::NoScheme:
      break;
  }
  info.Url = AddressWithScheme(address, "http");
  if (!http::SplitUrl(WithSmallScheme(info.Url), host, path)) {
    info.Failure = http::TFailure::NotHttp;
    return false;
  }
  return true;
}

}  // namespace

TPageRetriever::TPageRetriever(http::TTransportOptions options, TExchange exchange)
    : FOptions(std::move(options)),
      FExchange(std::move(exchange)),
      FRegExp(std::make_unique<TRegExp>()) {}

TPageRetriever::~TPageRetriever() = default;

void TPageRetriever::BeginAttempt() {
  FReceived = std::make_unique<std::string>();
  // Room for the largest answer at once: pages are only touched as bytes
  // arrive, and the answer is never copied to grow.
  FReceived->reserve(MaxAnswerSize);
  FBodyWatch = std::make_unique<TBodyStartWatch>();
}

void TPageRetriever::EndAttempt() { FReceived.reset(); }

bool TPageRetriever::ReceiveChunk(const char* data, int count) {
  if (!FReceived) BeginAttempt();
  std::string& received = *FReceived;
  const std::size_t before = received.size();
  const std::size_t room = MaxAnswerSize - std::min(before, MaxAnswerSize);
  received.append(data, std::min<std::size_t>(std::max(count, 0), room));
  const bool bodySeen = FBodyWatch->Feed(received);
  return !(bodySeen || received.size() >= MaxAnswerSize);
}

http::TExchangeEnd TPageRetriever::Exchange(const std::string& url, int deadlineMs, std::string& answer) {
  http::TTransportOptions options = FOptions;
  options.DeadlineMs = deadlineMs;
  const TUrlParts parts = SplitAddress(url);
  http::TRequest request;
  request.Url = (parts.Tls ? "https://" : "http://") + parts.Authority + parts.Target;
  request.Headers = {"Host: " + HostWithPort(parts.Authority, parts.Tls),
                     options.UserAgent.empty() ? std::string(UserAgentLine) : "User-Agent: " + options.UserAgent};
  // Credentials go only where nobody on the way can read them.
  if (parts.Tls) request.Credentials = http::PercentDecoded(parts.UserInfo);
  auto receiver = [this](const char* data, int count) { return ReceiveChunk(data, count); };
  BeginAttempt();
  http::TExchangeEnd end;
  if (FExchange) {
    end = FExchange(request, receiver, options);
  } else {
    if (!FSession) FSession = std::make_unique<http::TSession>();
    end = FSession->SendAndReceive(request, receiver, options);
  }
  answer = std::move(*FReceived);
  EndAttempt();
  return end;
}

void TPageRetriever::GetPageInfo(const std::string& line, TPageInfo& info) {
  using enum TRegExp::TText;
  info.Reset();
  info.Input = line;
  // A line without a scheme is asked for over http for now.
  std::string host, path;
  if (!FetchableAddress(line, info, host, path)) return;
  info.Host = host;
  info.Page = path;
  // The address as a browser reads it: the scheme and host in small letters,
  // an international name in its ASCII form, the path and query
  // percent-encoded, tabs and line ends gone.
  std::optional<std::string> url = http::ResolveUrl("", info.Url);
  if (!url) {
    info.Failure = http::TFailure::BadAddress;
    return;
  }
  // One deadline for the address: every request and look-up of it together.
  using Clock = std::chrono::steady_clock;
  const bool hasDeadline = FOptions.DeadlineMs > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(FOptions.DeadlineMs);
  try {
    for (int requests = 1;; ++requests) {
      int deadlineMs = 0;
      if (hasDeadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
          info.Failure = http::TFailure::TimedOut;
          break;
        }
        deadlineMs = static_cast<int>(left);
      }
      std::string answer;
      const http::TExchangeEnd end = Exchange(*url, deadlineMs, answer);
      info.Failure = end.Failure;
      // Without a request sent there is no answer to read.
      if (!end.Sent) break;
      const std::size_t bodyStart = BodyStart(answer);
      const std::string_view head = std::string_view(answer).substr(0, bodyStart);
      const std::string statusLine = Cp932ToUtf8(head.substr(0, head.find_first_of("\r\n")));
      info.Status = FRegExp->FirstGroup(statusLine, StatusPattern, ValidUtf8);
      info.StatusCode = ParseStatusCode(FRegExp->FirstGroup(info.Status, CodePattern, ValidUtf8));
      if (info.StatusCode < 0) {
        if (!info.Failed()) info.Failure = http::TFailure::BadAnswer;
        break;
      }
      if (IsRedirection(info.StatusCode)) {
        const std::string_view location = HeaderValue(head, "Location");
        // Without a location there is nothing to follow: the record keeps this answer.
        if (location.empty()) break;
        std::optional<std::string> target = http::ResolveUrl(*url, location);
        if (!target) {
          // Another scheme (file:, javascript:) or no address at all: never
          // asked for, and never put into the record, whose address goes
          // into the user's links.
          info.Failure = http::TFailure::RedirectionNotFollowed;
          break;
        }
        url = std::move(target);
        const bool absolute = IsAbsoluteReference(location);
        // The record's address names every absolute target, the last one
        // too; host and page are those of the requests made.
        if (absolute) info.Url = *url;
        if (requests >= MaxRequests) {
          info.Failure = http::TFailure::TooManyRedirections;
          break;
        }
        if (absolute) {
          http::SplitUrl(*url, host, path);
          info.Host = host;
        }
        info.Page = SplitAddress(*url).Target;
        continue;
      }
      // Only a proxy asks for its own credentials.
      if (info.StatusCode == 407) info.Failure = http::TFailure::Proxy;
      if (info.StatusCode == 200) TakePageValues(*FRegExp, std::move(answer), bodyStart, *url, info);
      break;
    }
  } catch (...) {
    // A fetch swallows every error; the record keeps what was set.
    if (!info.Failed()) info.Failure = http::TFailure::Other;
  }
  EndAttempt();
}

}  // namespace tagloom
