#include "retrieval/page_info.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>

#include "retrieval/page_meta.h"
#include "http/url_resolve.h"
#include "text/cp932.h"
#include "text/page_decode.h"
#include "retrieval/regexp.h"
#include "text/ascii.h"

namespace tagloom {

namespace {

// The patterns of the retrieval. Each has one capturing group: the value.
// Status and code are read in the status line alone, where a reason phrase
// may be missing.
constexpr const char* StatusPattern = R"~((^HTTP/[0-9]\.[0-9][\s]+[0-9]+(?:[\s]+[^\s]*)?))~";
constexpr const char* CodePattern = R"~(^HTTP/[0-9]\.[0-9][\s]+([0-9]+))~";
constexpr const char* MediaTypePattern = R"~(^([^;\s]*))~";
constexpr const char* MetaContentTypePattern =
    R"~(http-equiv=["]?content-type"[\s]+content=["]?([^;"\s]*))~";
constexpr const char* CharsetPattern = R"~(;[\s]*charset[\s]*=[\s]*([^\s">]*))~";
constexpr const char* TitlePattern = R"~(<title[^>]*>([^<]*)</title>)~";
constexpr const char* TitleStartPattern = "<title";

constexpr const char* UserAgentLine =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";

constexpr int MaxRequests = 3;  // the first and at most two redirections

// Removes every character up to 32 (blanks and controls) from both ends.
std::string Trim(std::string_view text) {
  auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && low(text.front())) text.remove_prefix(1);
  while (!text.empty() && low(text.back())) text.remove_suffix(1);
  return std::string(text);
}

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

// Whether `text` contains "<body" in any letter case. A Horspool search: the
// byte under the tag's last letter says how far the tag can move on, mostly by
// its whole length.
bool ContainsBodyTag(std::string_view text) {
  static constexpr std::string_view Tag = "<body";
  static const auto Shifts = [] {
    std::array<std::uint8_t, 256> shifts;
    shifts.fill(Tag.size());
    for (std::size_t i = 0; i + 1 < Tag.size(); ++i) {
      const auto c = static_cast<unsigned char>(Tag[i]);
      shifts[c] = shifts[c >= 'a' && c <= 'z' ? c - 0x20 : c] = Tag.size() - 1 - i;
    }
    return shifts;
  }();
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c); };
  for (std::size_t pos = 0; pos + Tag.size() <= text.size();) {
    const char last = text[pos + Tag.size() - 1];
    if (lower(last) == 'y' && text[pos] == '<' && lower(text[pos + 1]) == 'b' &&
        lower(text[pos + 2]) == 'o' && lower(text[pos + 3]) == 'd') {
      return true;
    }
    pos += Shifts[static_cast<unsigned char>(last)];
  }
  return false;
}

// The title pattern's value, found as a plain search finds it. A title match
// that fails at one "<title" fails the same way at every "<title" before the
// first ">" after it (all reach that ">" and what follows), so the search
// goes on after that ">". Text with many "<title" and few ">" then costs
// linear time instead of quadratic.
std::string FindTitle(TRegExp& regexp, std::string_view text) {
  using enum TRegExp::TText;
  for (std::size_t from = 0; from < text.size();) {
    const TRegExp::TMatch start = regexp.Search(text, TitleStartPattern, from, false, ValidUtf8);
    if (!start.Found) break;
    const TRegExp::TMatch title = regexp.Search(text, TitlePattern, start.Start, true, ValidUtf8);
    if (title.Found) return title.Group;
    const std::size_t close = text.find('>', start.Start);
    if (close == std::string_view::npos) break;
    from = close + 1;
  }
  return {};
}

// Where the body of an answer starts: after the first empty line (a line
// end with or without its carriage return); the end when the head is cut off.
std::size_t BodyStart(std::string_view answer) {
  for (std::size_t start = 0;;) {
    const std::size_t end = answer.find('\n', start);
    if (end == std::string_view::npos) return answer.size();
    if (start > 0 && (end == start || (end == start + 1 && answer[start] == '\r'))) return end + 1;
    start = end + 1;
  }
}

// The value of the first header line of `head` named `name`, blanks around
// it removed.
std::string_view HeaderValue(std::string_view head, std::string_view name) {
  for (std::size_t start = head.find('\n'); start != std::string_view::npos;) {
    ++start;
    const std::size_t end = head.find('\n', start);
    const std::string_view line = head.substr(start, end - start);
    if (line.size() > name.size() && line[name.size()] == ':' && StartsWithIgnoreCase(line, name)) {
      std::string_view value = line.substr(name.size() + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && std::strchr(" \t\r", value.back()) != nullptr) value.remove_suffix(1);
      return value;
    }
    start = end;
  }
  return {};
}

void RemoveAll(std::string& text, char c) { text.erase(std::remove(text.begin(), text.end(), c), text.end()); }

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
}

void TPageRetriever::EndAttempt() { FReceived.reset(); }

bool TPageRetriever::ReceiveChunk(const char* data, int count) {
  if (!FReceived) BeginAttempt();
  std::string& received = *FReceived;
  const std::size_t before = received.size();
  const std::size_t room = MaxAnswerSize - std::min(before, MaxAnswerSize);
  received.append(data, std::min<std::size_t>(std::max(count, 0), room));
  // "<body" can only be completed by the new bytes: look at them and the four before.
  const std::size_t from = before >= 4 ? before - 4 : 0;
  const bool bodySeen = ContainsBodyTag(std::string_view(received).substr(from));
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

void TPageRetriever::TakePageValues(std::string answer, std::size_t bodyStart, const std::string& answerUrl,
                                    TPageInfo& info) {
  using enum TRegExp::TText;
  const std::string_view view(answer);
  const std::string_view contentType = HeaderValue(view.substr(0, bodyStart), "Content-Type");
  // Header values are read as the local code page reads them; the page's own
  // declarations only where the header has none.
  const std::string headerType = Cp932ToUtf8(contentType);
  std::optional<std::string> body;  // read only when the header lacks a value
  const auto bodyText = [&]() -> const std::string& {
    if (!body) body = Cp932ToUtf8(view.substr(bodyStart));
    return *body;
  };
  info.ContentType = FRegExp->FirstGroup(headerType, MediaTypePattern, ValidUtf8);
  if (info.ContentType.empty()) {
    info.ContentType = Trim(FRegExp->FirstGroup(bodyText(), MetaContentTypePattern, ValidUtf8));
  }
  info.Charset = Trim(FRegExp->FirstGroup(headerType, CharsetPattern, ValidUtf8));
  if (info.Charset.empty()) info.Charset = Trim(FRegExp->FirstGroup(bodyText(), CharsetPattern, ValidUtf8));
  const TPageEncoding encoding = DecidePageEncoding(contentType, view.substr(bodyStart));
  // A page that declares itself only the HTML5 way, or a feed only in its XML
  // declaration, still shows its charset.
  if (info.Charset.empty()) info.Charset = Trim(Cp932ToUtf8(encoding.MetaCharset));
  if (info.Charset.empty()) info.Charset = Trim(Cp932ToUtf8(encoding.XmlEncoding));
  DecodePageText(answer, bodyStart, encoding);
  // Title and description come from the page, never from the header lines.
  answer.erase(0, bodyStart);
  info.Title = FindTitle(*FRegExp, answer);
  if (info.Title.empty()) {
    RemoveAll(answer, '\r');
    RemoveAll(answer, '\n');
    info.Title = FindTitle(*FRegExp, answer);
  }
  TakeMetaValues(answer, answerUrl, info);
}

void TPageRetriever::GetPageInfo(const std::string& line, TPageInfo& info) {
  using enum TRegExp::TText;
  info.Reset();
  info.Url = line;
  std::string host, path;
  if (!http::SplitUrl(WithSmallScheme(line), host, path)) {
    if (!Trim(line).empty()) info.Error = "not an http or https address";
    return;
  }
  info.Host = host;
  info.Page = path;
  // The address as a browser reads it: the scheme and host in small letters,
  // an international name in its ASCII form, the path and query
  // percent-encoded, tabs and line ends gone.
  std::optional<std::string> url = http::ResolveUrl("", line);
  if (!url) {
    info.Error = http::FailureReason(http::TFailure::BadAddress);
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
          info.Error = http::FailureReason(http::TFailure::TimedOut);
          break;
        }
        deadlineMs = static_cast<int>(left);
      }
      std::string answer;
      const http::TExchangeEnd end = Exchange(*url, deadlineMs, answer);
      info.Error = http::FailureReason(end.Failure);
      // Without a request sent there is no answer to read.
      if (!end.Sent) break;
      const std::size_t bodyStart = BodyStart(answer);
      const std::string_view head = std::string_view(answer).substr(0, bodyStart);
      const std::string statusLine = Cp932ToUtf8(head.substr(0, head.find_first_of("\r\n")));
      info.Status = FRegExp->FirstGroup(statusLine, StatusPattern, ValidUtf8);
      info.StatusCode = ParseStatusCode(FRegExp->FirstGroup(info.Status, CodePattern, ValidUtf8));
      if (info.StatusCode < 0) {
        if (info.Error.empty()) info.Error = "no HTTP answer";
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
          info.Error = "redirection not followed";
          break;
        }
        url = std::move(target);
        const bool absolute = IsAbsoluteReference(location);
        // The record's address names every absolute target, the last one
        // too; host and page are those of the requests made.
        if (absolute) info.Url = *url;
        if (requests >= MaxRequests) {
          info.Error = "too many redirections";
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
      if (info.StatusCode == 407) info.Error = http::FailureReason(http::TFailure::Proxy);
      if (info.StatusCode == 200) TakePageValues(std::move(answer), bodyStart, *url, info);
      break;
    }
  } catch (...) {
    // A fetch swallows every error; the record keeps what was set.
    if (info.Error.empty()) info.Error = http::FailureReason(http::TFailure::Other);
  }
  EndAttempt();
}

}  // namespace tagloom
