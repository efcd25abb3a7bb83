#include "retrieval/page_info.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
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

// The room an attempt's answer starts with (below glibc's mapping threshold).
constexpr std::size_t FirstAnswerRoom = 64 * 1024;

int ParseStatusCode(std::string_view digits) {
  std::int32_t code = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return -1;
  return code;
}

// Whether a location names its own host: a scheme, or "//" first.
bool IsAbsoluteReference(std::string_view location) {
  while (!location.empty() && static_cast<unsigned char>(location.front()) <= ' ') location.remove_prefix(1);
  if (location.starts_with("//") || location.starts_with("\\\\")) return true;
  const std::size_t colon = location.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  return std::all_of(location.begin(), location.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

bool IsRedirection(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// The address line with the letters of its scheme in small letters, so that
// SplitUrl takes "HTTP://" as it takes "http://".
std::string WithSmallScheme(std::string line) {
  if (StartsWithIgnoreCase(line, "http")) {
    for (std::size_t i = 0; i < 5 && i < line.size(); ++i) line[i] = AsciiLower(line[i]);
  }
  return line;
}

// The record's address for an address line, and its host and path when it is
// one to fetch. A blank line leaves the record empty; a scheme that can run
// script never reaches the record's address; other schemes stay as written.
// A line without a scheme is asked for over https first, as browsers' address
// bars do; `schemeLess` is then its address, for the fall-back to http.
bool FetchableAddress(const std::string& line, TPageInfo& info, std::string& host, std::string& path,
                      std::string& schemeLess) {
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
  if (address.Kind == TAddressKind::NoScheme) schemeLess = address.Address;
  info.Url = AddressWithScheme(address, "https");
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
  // Room for a usual answer from the heap: mapping room for the largest
  // answer at every attempt cost a fifth of a run's processor time (each
  // unmapping flushes the address translations of the run's other threads).
  // ReceiveChunk makes room for the largest at once when an answer outgrows
  // this.
  FReceived->reserve(FirstAnswerRoom);
  FBodyWatch = std::make_unique<TBodyStartWatch>();
}

void TPageRetriever::EndAttempt() { FReceived.reset(); }

bool TPageRetriever::ReceiveChunk(const char* data, int count) {
  if (!FReceived) BeginAttempt();
  std::string& received = *FReceived;
  const std::size_t before = received.size();
  const std::size_t room = MaxAnswerSize - std::min(before, MaxAnswerSize);
  // Grown once, to the largest answer, so that it is copied at most once.
  if (received.capacity() < before + static_cast<std::size_t>(std::max(count, 0))) received.reserve(MaxAnswerSize);
  received.append(data, std::min<std::size_t>(std::max(count, 0), room));
  const bool bodySeen = FBodyWatch->Feed(received);
  return !(bodySeen || received.size() >= MaxAnswerSize);
}

http::TExchangeEnd TPageRetriever::Exchange(const http::TRequest& request, int deadlineMs) {
  http::TTransportOptions options = FOptions;
  options.DeadlineMs = deadlineMs;
  auto receiver = [this](const char* data, int count) { return ReceiveChunk(data, count); };
  if (FExchange) return FExchange(request, receiver, options);
  if (!FSession) FSession = std::make_unique<http::TSession>();
  return FSession->SendAndReceive(request, receiver, options);
}

void TPageRetriever::GetPageInfo(const std::string& line, TPageInfo& info) {
  TStep step = BeginFetch(line, info);
  while (step == TStep::Request) {
    http::TRequest request;
    int deadlineMs = 0;
    // One fetch on its own thread: a retry's wait may sleep here.
    if (RetryDelayMs() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(RetryDelayMs()));
    if (!NextRequest(request, deadlineMs, info)) break;
    http::TExchangeEnd end;
    try {
      end = Exchange(request, deadlineMs);
    } catch (...) {
      // A fetch swallows every error; the record keeps what was set.
      end = {http::TFailure::Other, "", false};
      if (FReceived) FReceived->clear();
    }
    step = TakeAnswer(end, info);
  }
  if (step == TStep::ReadPage) ReadPage(info);
  EndAttempt();
}

TPageRetriever::TStep TPageRetriever::BeginFetch(const std::string& line, TPageInfo& info) {
  info.Reset();
  info.Input = line;
  FUrl.reset();
  FRequests = 0;
  FAnswer.clear();
  FSchemeLess.clear();
  FFellBack = false;
  FRetried = false;
  FRetryPending = false;
  FRetryDelayMs = 0;
  FGoesToFinal = nullptr;
  FValidatorHeaders.clear();
  std::string host, path;
  if (!FetchableAddress(line, info, host, path, FSchemeLess)) return TStep::Done;
  info.Host = host;
  info.Page = path;
  // The address as a browser reads it: the scheme and host in small letters,
  // an international name in its ASCII form, the path and query
  // percent-encoded, tabs and line ends gone.
  FUrl = http::ParseUrl("", info.Url);
  if (!FUrl) {
    info.Failure = http::TFailure::BadAddress;
    return TStep::Done;
  }
  return TStep::Request;
}

std::string TPageRetriever::RequestOrigin() const { return FUrl ? FUrl->Origin() : std::string(); }

bool TPageRetriever::AddressOfLine(const std::string& line, TPageInfo& info) {
  info.Reset();
  info.Input = line;
  std::string host, path, schemeLess;
  if (!FetchableAddress(line, info, host, path, schemeLess)) return false;
  info.Host = host;
  info.Page = path;
  return true;
}

std::string TPageRetriever::OriginOfLine(const std::string& line) {
  TPageInfo info;
  std::string host, path, schemeLess;
  if (!FetchableAddress(line, info, host, path, schemeLess)) return {};
  const std::optional<http::TUrl> url = http::ParseUrl("", info.Url);
  return url ? url->Origin() : std::string();
}

bool TPageRetriever::NextRequest(http::TRequest& request, int& deadlineMs, TPageInfo& info) {
  // One deadline for the address: every request and look-up of it together.
  using Clock = std::chrono::steady_clock;
  if (FRequests == 0) FDeadline = Clock::now() + std::chrono::milliseconds(FOptions.DeadlineMs);
  // A retry repeats the last request and counts as no redirection.
  if (!FRetryPending) ++FRequests;
  FRetryPending = false;
  FRetryDelayMs = 0;
  deadlineMs = 0;
  if (FOptions.DeadlineMs > 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(FDeadline - Clock::now()).count();
    if (left <= 0) {
      info.Failure = http::TFailure::TimedOut;
      return false;
    }
    deadlineMs = static_cast<int>(left);
  }
  request = {};
  request.Url = FUrl->RequestAddress();
  request.Headers = {"Host: " + FUrl->HostAndPort(),
                     FOptions.UserAgent.empty() ? std::string(UserAgentLine) : "User-Agent: " + FOptions.UserAgent};
  // Credentials go only where nobody on the way can read them.
  if (FUrl->Tls()) request.Credentials = http::PercentDecoded(FUrl->Userinfo);
  if (FGoesToFinal && FGoesToFinal(FUrl->Serialized())) {
    request.Headers.insert(request.Headers.end(), FValidatorHeaders.begin(), FValidatorHeaders.end());
  }
  BeginAttempt();
  return true;
}

TPageRetriever::TStep TPageRetriever::TakeAnswer(const http::TExchangeEnd& end, TPageInfo& info) {
  using enum TRegExp::TText;
  std::string answer = FReceived ? std::move(*FReceived) : std::string();
  EndAttempt();
  try {
    if (FallBackToHttp(end, info)) return TStep::Request;
    info.Failure = end.Failure;
    if (RetryFailure(end, answer.empty())) return TStep::Request;
    // Without a request sent there is no answer to read.
    if (!end.Sent) return TStep::Done;
    const std::size_t bodyStart = BodyStart(answer);
    const std::string_view head = std::string_view(answer).substr(0, bodyStart);
    const std::string statusLine = Cp932ToUtf8(head.substr(0, head.find_first_of("\r\n")));
    info.Status = FRegExp->FirstGroup(statusLine, StatusPattern, ValidUtf8);
    info.StatusCode = ParseStatusCode(FRegExp->FirstGroup(info.Status, CodePattern, ValidUtf8));
    if (info.StatusCode < 0) {
      if (!info.Failed()) info.Failure = http::TFailure::BadAnswer;
      return TStep::Done;
    }
    if (IsRedirection(info.StatusCode)) return FollowRedirection(head, info);
    if (RetryAnswer(head, info.StatusCode)) {
      info.Status.clear();
      info.StatusCode = 0;
      return TStep::Request;
    }
    info.FinalUrl = FUrl->Serialized();
    info.ETag = HeaderValue(head, "ETag");
    info.LastModified = HeaderValue(head, "Last-Modified");
    // Only a proxy asks for its own credentials.
    if (info.StatusCode == 407) info.Failure = http::TFailure::Proxy;
    if (info.StatusCode != 200) return TStep::Done;
    FAnswer = std::move(answer);
    FBodyStart = bodyStart;
    return TStep::ReadPage;
  } catch (...) {
    // A fetch swallows every error; the record keeps what was set.
    if (!info.Failed()) info.Failure = http::TFailure::Other;
    return TStep::Done;
  }
}

bool TPageRetriever::FallBackToHttp(const http::TExchangeEnd& end, TPageInfo& info) {
  // Set only while the https try of a line without a scheme is the one that ended.
  const bool httpsTry = !FSchemeLess.empty();
  std::string schemeLess = std::move(FSchemeLess);
  FSchemeLess.clear();
  // Only when no TLS connection could be made: refused, a handshake that
  // failed, or a plain-http answer to the TLS hello. A server that spoke TLS
  // and showed a certificate the check refused keeps that reason.
  if (!httpsTry || end.Sent) return false;
  if (end.Failure != http::TFailure::Connect && end.Failure != http::TFailure::Tls) return false;
  std::string address = AddressWithScheme({TAddressKind::NoScheme, std::move(schemeLess)}, "http");
  std::optional<http::TUrl> url = http::ParseUrl("", address);
  if (!url) return false;
  FUrl = std::move(url);
  info.Url = std::move(address);
  FFellBack = true;
  return true;
}

TPageRetriever::TStep TPageRetriever::FollowRedirection(std::string_view head, TPageInfo& info) {
  const std::string_view location = HeaderValue(head, "Location");
  // Without a location there is nothing to follow: the record keeps this answer.
  if (location.empty()) return TStep::Done;
  std::optional<http::TUrl> target = http::ParseUrl(FUrl->Serialized(), location);
  if (!target) {
    // Another scheme (file:, javascript:) or no address at all: never
    // asked for, and never put into the record, whose address goes
    // into the user's links.
    info.Failure = http::TFailure::RedirectionNotFollowed;
    return TStep::Done;
  }
  FUrl = std::move(target);
  const std::string address = FUrl->Serialized();
  const bool absolute = IsAbsoluteReference(location);
  // The record's address names every absolute target, the last one
  // too; host and page are those of the requests made.
  if (absolute) info.Url = address;
  // The fall-back to http is no redirection: it takes none of the three.
  if (FRequests - (FFellBack ? 1 : 0) >= MaxRequests) {
    info.Failure = http::TFailure::TooManyRedirections;
    return TStep::Done;
  }
  if (absolute) {
    std::string host, path;
    http::SplitUrl(address, host, path);
    info.Host = host;
  }
  info.Page = FUrl->Target();
  return TStep::Request;
}

void TPageRetriever::SetValidators(std::function<bool(const std::string& url)> goesToFinal,
                                   std::vector<std::string> headers) {
  FGoesToFinal = std::move(goesToFinal);
  FValidatorHeaders = std::move(headers);
}

std::int64_t TPageRetriever::DeadlineLeftMs() const {
  if (FOptions.DeadlineMs <= 0) return std::numeric_limits<std::int64_t>::max();
  return std::chrono::ceil<std::chrono::milliseconds>(FDeadline - std::chrono::steady_clock::now()).count();
}

bool TPageRetriever::RetryFailure(const http::TExchangeEnd& end, bool nothingArrived) {
  // Failures that pass: a refused connection, one reset before any answer
  // (an answer cut short keeps what arrived), a connect phase that timed
  // out. Everything else would fail the same way again.
  const bool passing = end.Failure == http::TFailure::Connect ||
                       (end.Failure == http::TFailure::Broken && nothingArrived) ||
                       (end.Failure == http::TFailure::TimedOut && !end.Sent);
  if (!passing || FRetried || DeadlineLeftMs() <= 0) return false;
  FRetried = true;
  FRetryPending = true;
  FRetryDelayMs = 0;
  return true;
}

bool TPageRetriever::RetryAnswer(std::string_view head, int code) {
  if ((code != 429 && code != 503) || FRetried) return false;
  const std::optional<std::chrono::milliseconds> wait =
      RetryAfterWait(HeaderValue(head, "Retry-After"), std::chrono::system_clock::now());
  // The wait and some room for the request itself must fit the deadline.
  if (!wait || *wait > std::chrono::hours(24) || wait->count() >= DeadlineLeftMs()) return false;
  FRetried = true;
  FRetryPending = true;
  FRetryDelayMs = static_cast<int>(wait->count());
  return true;
}

void TPageRetriever::ReadPage(TPageInfo& info) {
  try {
    TakePageValues(*FRegExp, std::move(FAnswer), FBodyStart, FUrl->Serialized(), info);
  } catch (...) {
    if (!info.Failed()) info.Failure = http::TFailure::Other;
  }
  FAnswer = std::string();
}

}  // namespace tagloom
