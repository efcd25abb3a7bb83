#include "retrieval/page_info.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>

#include "retrieval/page_meta.h"
#include "http/url_resolve.h"
#include "text/cp932.h"
#include "text/page_decode.h"
#include "retrieval/regexp.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

// The patterns of the retrieval. Each has one capturing group: the value.
constexpr const char* StatusPattern = R"~((^HTTP/[0-9]\.[0-9][\s]+[0-9]+[\s]+[^\s]*))~";
constexpr const char* CodePattern = R"~(^HTTP/[0-9]\.[0-9][\s]+([0-9]+)[\s]+[^\s]*)~";
constexpr const char* LocationPattern = R"~(Location:[\s]*([^\s]*))~";
constexpr const char* ContentTypePattern = R"~(Content-Type:[\s]*([^;\s]*))~";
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
// host with the port the exchange connects to. The port is found as the
// transport finds it: after "]" for a bracketed address, else after the one
// colon of the host.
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

// The user information of a host as written ("user:pw@host"): what stands
// before its last "@", and the host without it.
std::pair<std::string, std::string> SplitUserInfo(const std::string& host) {
  const std::size_t at = host.rfind('@');
  if (at == std::string::npos) return {"", host};
  return {host.substr(0, at), host.substr(at + 1)};
}

// A Location target with the characters a URI cannot hold percent-encoded
// (controls, C1 controls as their UTF-8 bytes, blank, quote, angle brackets,
// backquote, braces, bar, backslash, caret), so that it cannot break out of
// an attribute it is put into. A target that is not UTF-8 (a Shift_JIS path)
// has its bytes from 0x80 on encoded as well: the record holds UTF-8, and the
// server reads the same bytes back. Every other byte, "%" included, stays as
// the server sent it.
std::string EncodeLocation(std::string_view location) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  const bool utf8 = IsWellFormedUtf8(location);
  std::string out;
  out.reserve(location.size());
  auto encode = [&out](unsigned char b) {
    out += '%';
    out += Hex[b >> 4];
    out += Hex[b & 15];
  };
  for (std::size_t i = 0; i < location.size(); ++i) {
    const auto b = static_cast<unsigned char>(location[i]);
    const bool c1Control = utf8 && b == 0xC2 && i + 1 < location.size() &&
                           static_cast<unsigned char>(location[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(location[i + 1]) <= 0x9F;
    if (c1Control) {
      encode(b);
      encode(static_cast<unsigned char>(location[++i]));
    } else if (b < 0x20 || b == 0x7F || (!utf8 && b >= 0x80) ||
               std::strchr(" \"<>`{}|\\^", b) != nullptr) {
      encode(b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// The address the answer in `info` came from, for what the page names
// relative to itself: the scheme of `Url` with the host and path of the last
// request.
std::string AnswerAddress(const TPageInfo& info) {
  const std::string origin = (StartsWithIgnoreCase(info.Url, "https") ? "https://" : "http://") + info.Host;
  return http::ResolveUrl(origin, info.Page).value_or("");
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

http::TExchangeEnd TPageRetriever::Exchange(const std::string& host, const std::string& path,
                                            bool tls, int deadlineMs, std::string& answer) {
  http::TTransportOptions options = FOptions;
  options.DeadlineMs = deadlineMs;
  const auto [userInfo, bareHost] = SplitUserInfo(host);
  http::TRequest request;
  request.Url = (tls ? "https://" : "http://") + bareHost + EncodeLocation(path);
  request.Headers = {"Host: " + HostWithPort(bareHost, tls), UserAgentLine};
  // Credentials go only where nobody on the way can read them.
  if (tls) request.Credentials = userInfo;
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

std::string TPageRetriever::LocationBytes(const std::string& answer, const std::string& head) {
  // Found in the answer read as characters, taken from the bytes as sent.
  const TRegExp::TMatch match =
      FRegExp->Search(head, LocationPattern, 0, false, TRegExp::TText::ValidUtf8);
  if (match.Group.empty()) return {};
  const std::size_t from = Cp932BytesRead(answer, match.GroupStart);
  const std::string_view rest = std::string_view(answer).substr(from);
  return std::string(rest.substr(0, Cp932BytesRead(rest, match.Group.size())));
}

void TPageRetriever::TakePageValues(std::string answer, const std::string& head, TPageInfo& info) {
  using enum TRegExp::TText;
  info.ContentType = FRegExp->FirstGroup(head, ContentTypePattern, ValidUtf8);
  if (info.ContentType.empty()) {
    info.ContentType = Trim(FRegExp->FirstGroup(head, MetaContentTypePattern, ValidUtf8));
  }
  info.Charset = Trim(FRegExp->FirstGroup(head, CharsetPattern, ValidUtf8));
  const std::size_t bodyStart = BodyStart(answer);
  const std::string_view view(answer);
  const TPageEncoding encoding =
      DecidePageEncoding(HeaderValue(view.substr(0, bodyStart), "Content-Type"), view.substr(bodyStart));
  // A page that declares itself only the HTML5 way still shows its charset.
  if (info.Charset.empty()) info.Charset = Trim(Cp932ToUtf8(encoding.MetaCharset));
  DecodePageText(answer, bodyStart, encoding);
  info.Title = FindTitle(*FRegExp, answer);
  if (info.Title.empty()) {
    RemoveAll(answer, '\r');
    RemoveAll(answer, '\n');
    info.Title = FindTitle(*FRegExp, answer);
  }
  TakeMetaValues(answer, AnswerAddress(info), info);
}

void TPageRetriever::GetPageInfo(const std::string& line, TPageInfo& info) {
  using enum TRegExp::TText;
  info.Reset();
  info.Url = line;
  std::string host, path;
  if (!http::SplitUrl(info.Url, host, path)) return;
  // One deadline for the address: every request and look-up of it together.
  using Clock = std::chrono::steady_clock;
  const bool hasDeadline = FOptions.DeadlineMs > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(FOptions.DeadlineMs);
  try {
    for (int requests = 1;; ++requests) {
      info.Host = host;
      info.Page = path;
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
      const http::TExchangeEnd end =
          Exchange(host, path, info.Url.starts_with("https"), deadlineMs, answer);
      info.Error = http::FailureReason(end.Failure);
      // Without a request sent there is no answer to read.
      if (!end.Sent) break;
      // Status and headers are read as the local code page reads them.
      const std::string head = Cp932ToUtf8(answer);
      info.Status = FRegExp->FirstGroup(head, StatusPattern, ValidUtf8);
      info.StatusCode = ParseStatusCode(FRegExp->FirstGroup(info.Status, CodePattern, ValidUtf8));
      if (info.StatusCode < 0) {
        if (info.Error.empty()) info.Error = "no HTTP answer";
        break;
      }
      if (info.StatusCode == 301 || info.StatusCode == 302) {
        const std::string location = EncodeLocation(LocationBytes(answer, head));
        // Without a location there is nothing to follow: the record keeps this answer.
        if (location.empty()) break;
        if (StartsWithIgnoreCase(location, "http")) {
          info.Url = location;
          if (!http::SplitUrl(info.Url, host, path)) break;
        } else {
          path = location;
        }
        if (requests >= MaxRequests) {
          info.Error = "too many redirections";
          break;
        }
        continue;
      }
      if (info.StatusCode == 200) TakePageValues(std::move(answer), head, info);
      break;
    }
  } catch (...) {
    // A fetch swallows every error; the record keeps what was set.
    if (info.Error.empty()) info.Error = http::FailureReason(http::TFailure::Other);
  }
  EndAttempt();
}

}  // namespace tagloom
