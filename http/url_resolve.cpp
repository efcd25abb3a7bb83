/*
 * Parses http and https addresses the way browsers do, alone or against a base, and writes them
 * back in one normal form. Parse cleans the text, looks for a scheme and hands the rest to
 * ParseRelative or ParseFromAuthority, which both use ParsePath and ParseQueryAndFragment for what
 * follows the host. Each part is encoded or normalized as it is stored, so the TUrl methods that
 * write an address only join parts. Input that cannot be an address ends as an empty optional,
 * passed up unchanged through each step to ParseUrl and ResolveUrl.
 */
#include "http/url_resolve.h"

#include <arpa/inet.h>
#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "text/ascii.h"

namespace http {

namespace {

// An address as the parser holds it: every part already percent-encoded.
using TParsedUrl = TUrl;

// The encode sets of the Standard beyond the C0 control set (bytes below 0x20
// and above 0x7E), which every one of them holds.
constexpr std::string_view FragmentSet = " \"<>`";
constexpr std::string_view SpecialQuerySet = " \"#<>'";
constexpr std::string_view PathSet = " \"#<>?^`{}";
// Holds ":" and "@", so a colon inside a password becomes "%3A" and the stored "user:password" has
// a single bare colon.
constexpr std::string_view UserinfoSet = " \"#<>?^`{}/:;=@[\\]|";

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". No set holds "%", so escapes already in the
// text stay as they are and are not encoded twice.
void AppendEncoded(std::string& out, std::string_view text, std::string_view set) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E || set.find(c) != std::string_view::npos) {
      AppendPercentEncoded(out, b);
    } else {
      out += c;
    }
  }
}

std::string Encoded(std::string_view text, std::string_view set) {
  std::string out;
  AppendEncoded(out, text, set);
  return out;
}

// The digit's value 0 to 15, or -1 for any other character; callers test the sign before using it.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = tagloom::AsciiLower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// An escaped dot counts as a dot here and in IsDoubleDot, so "%2e%2e/" climbs a level just as
// "../" does.
bool IsSingleDot(std::string_view segment) {
  return segment == "." || tagloom::EqualsIgnoreCase(segment, "%2e");
}

bool IsDoubleDot(std::string_view segment) {
  return segment == ".." || tagloom::EqualsIgnoreCase(segment, ".%2e") ||
         tagloom::EqualsIgnoreCase(segment, "%2e.") || tagloom::EqualsIgnoreCase(segment, "%2e%2e");
}

// A host name may hold what a name in the DNS can, and the few signs the
// Standard lets through that no attribute or element text minds.
bool IsHostCharacter(char c) {
  // Capitals are absent because ParseHost lowers each character first. It also decodes first, so
  // "a%2Fb" arrives as "a/b" and is refused for its slash.
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~!$&()*+,;=").find(c) != std::string_view::npos;
}

// One part of an IPv4 address as browsers read it: decimal, "0x" hex or
// leading-zero octal.
std::optional<std::uint64_t> ParseIpv4Number(std::string_view text) {
  // An empty part is no number, which refuses "1..2.3".
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    // "0x" with nothing after it leaves no digits to read and counts as 0.
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexValue(c);
    // A digit must fit the radix: "08" is taken as octal and fails on the 8.
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) value = 0x100000000u;  // too large anyway; keeps it from overflowing
  }
  return value;
}

// The parts are views into the caller's text, which must outlive them. At least one part is left
// even for ".", and EndsInANumber relies on that when it takes the last.
std::vector<std::string_view> DotParts(std::string_view host) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = host.find('.');
    parts.push_back(host.substr(0, dot));
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  // One trailing dot is allowed, so "1.2.3.4." has four parts; a second one stays as an empty
  // part.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// A host whose last label is a number is an IPv4 address or nothing.
bool EndsInANumber(std::string_view host) {
  const std::string_view last = DotParts(host).back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  return ParseIpv4Number(last).has_value();
}

std::optional<std::string> ParseIpv4(std::string_view host) {
  const std::vector<std::string_view> parts = DotParts(host);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const std::optional<std::uint64_t> number = ParseIpv4Number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With n parts the last has 5 - n bytes: below 256 for four parts, below 2^32 for one. The
  // shifted 1 is 64 bits wide because that last case shifts by 32.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::optional<std::string> ParseHost(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    if (text.size() < 3 || text.back() != ']') return std::nullopt;
    const std::string inner(text.substr(1, text.size() - 2));
    in6_addr address{};
    if (inet_pton(AF_INET6, inner.c_str(), &address) != 1) return std::nullopt;
    // Writing the parsed bytes back gives equal addresses one spelling: "[0:0:0:0:0:0:0:1]"
    // becomes "[::1]".
    char written[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, &address, written, sizeof written) == nullptr) return std::nullopt;
    return "[" + std::string(written) + "]";
  }
  std::string host = PercentDecoded(text);
  // A decoded "%00" is refused here, since the conversion below takes a C string and would stop at
  // it.
  if (host.empty() || host.find('\0') != std::string::npos) return std::nullopt;
  const bool ascii = std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    // Domain to ASCII: UTS #46 mapping without the transitional rules, then
    // Punycode.
    char* converted = nullptr;
    if (idn2_to_ascii_8z(host.c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK) {
      return std::nullopt;
    }
    // The library allocates the result; this owner frees it once the text is copied into host,
    // also when the copy throws.
    const std::unique_ptr<char, decltype(&idn2_free)> owned(converted, &idn2_free);
    host = converted;
  }
  for (char& c : host) {
    c = tagloom::AsciiLower(c);
    if (!IsHostCharacter(c)) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  if (EndsInANumber(host)) return ParseIpv4(host);
  return host;
}

// The port as written after the colon: digits only, at most 65535, leading
// zeros dropped, empty for the scheme's own port.
std::optional<std::string> ParsePort(std::string_view text, const std::string& scheme) {
  if (text.empty()) return std::string();
  unsigned long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Checked after each digit, so value never passes 655359 before the function gives up, however
    // long the text is.
    if (value > 65535) return std::nullopt;
  }
  // "00080" on http is 80 and becomes empty, while 443 on http is kept as "443".
  if ((scheme == "http" && value == 80) || (scheme == "https" && value == 443)) return std::string();
  return std::to_string(value);
}

// "user:password@host:port", the part between the slashes and the path.
bool ParseAuthority(std::string_view authority, TParsedUrl& url) {
  // The last "@" ends the user information: "a@b@host" has the user "a%40b" and the host "host".
  const std::size_t at = authority.rfind('@');
  url.Userinfo.clear();
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    // The first colon splits, so "u:p:q" has the password "p:q", stored as "p%3Aq".
    const std::size_t colon = userinfo.find(':');
    const std::string user = Encoded(userinfo.substr(0, colon), UserinfoSet);
    const std::string password =
        colon == std::string_view::npos ? std::string() : Encoded(userinfo.substr(colon + 1), UserinfoSet);
    // An empty password drops its colon: "user:@host" is stored as "user".
    url.Userinfo = password.empty() ? user : user + ":" + password;
    authority.remove_prefix(at + 1);
  }
  std::size_t hostEnd = authority.size();
  if (!authority.empty() && authority.front() == '[') {
    // The colons inside the brackets belong to the IPv6 address, so the port is looked for only
    // after the closing one.
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    hostEnd = close + 1;
    if (hostEnd < authority.size() && authority[hostEnd] != ':') return false;
  } else {
    // Without a colon find returns npos, and the minimum turns that into the whole length.
    hostEnd = std::min(authority.find(':'), authority.size());
  }
  const std::optional<std::string> host = ParseHost(authority.substr(0, hostEnd));
  if (!host) return false;
  const std::optional<std::string> port =
      ParsePort(hostEnd < authority.size() ? authority.substr(hostEnd + 1) : std::string_view(), url.Scheme);
  if (!port) return false;
  url.Host = *host;
  url.Port = *port;
  return true;
}

// Path segments of `text` (the part before "?" or "#"), appended to `path`
// with "." and ".." worked out.
void ParsePath(std::string_view text, std::vector<std::string>& path) {
  // Each round takes one segment. "a/b/../c" makes the list a, then a b, then a, then a c. The
  // last round adds a segment in each branch, so path is never empty afterwards.
  for (;;) {
    std::size_t end = 0;
    while (end < text.size() && !IsSlash(text[end])) ++end;
    const std::string_view segment = text.substr(0, end);
    const bool last = end == text.size();
    if (IsDoubleDot(segment)) {
      // A ".." with nothing left to remove is ignored, so a path cannot climb above the root.
      if (!path.empty()) path.pop_back();
      // A final ".." or "." names a directory, and the empty segment keeps its closing slash:
      // "a/b/.." is written "/a/".
      if (last) path.emplace_back();
    } else if (IsSingleDot(segment)) {
      if (last) path.emplace_back();
    } else {
      path.push_back(Encoded(segment, PathSet));
    }
    if (last) break;
    text.remove_prefix(end + 1);
  }
}

// What follows the path: "?query" and "#fragment", each optional.
void ParseQueryAndFragment(std::string_view text, TParsedUrl& url) {
  // The fragment is cut off first, because a "?" after the "#" belongs to it.
  const std::size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    url.Fragment = Encoded(text.substr(hash + 1), FragmentSet);
    text = text.substr(0, hash);
  }
  // A lone "?" sets an empty query, which differs from no query: Target writes the "?" again.
  if (!text.empty() && text.front() == '?') url.Query = Encoded(text.substr(1), SpecialQuerySet);
}

std::size_t PathEnd(std::string_view text) { return std::min(text.find_first_of("?#"), text.size()); }

// From the slashes before the authority on: the authority, then the path,
// query and fragment.
bool ParseFromAuthority(std::string_view rest, TParsedUrl& url) {
  // ParseRelative passes a copy of the base, whose query must not survive into an address with its
  // own authority.
  url.Query.reset();
  url.Fragment.reset();
  while (!rest.empty() && IsSlash(rest.front())) rest.remove_prefix(1);
  std::size_t end = 0;
  while (end < rest.size() && !IsSlash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
  if (!ParseAuthority(rest.substr(0, end), url)) return false;
  rest.remove_prefix(end);
  const std::size_t pathEnd = PathEnd(rest);
  std::string_view path = rest.substr(0, pathEnd);
  // ParsePath expects text without the leading slash; with it, the path would begin with an empty
  // segment.
  if (!path.empty()) path.remove_prefix(1);  // the slash that starts the path
  url.Path.clear();
  ParsePath(path, url.Path);
  ParseQueryAndFragment(rest.substr(pathEnd), url);
  return true;
}

// A reference without a scheme, against `base`.
bool ParseRelative(std::string_view rest, const TParsedUrl& base, TParsedUrl& url) {
  // Starts as a copy of the base and replaces parts from the first one the reference names; the
  // base's fragment is never inherited.
  url = base;
  url.Fragment.reset();
  if (rest.empty()) return true;
  if (IsSlash(rest.front())) {
    // "//other/x" keeps only the scheme of the base.
    if (rest.size() > 1 && IsSlash(rest[1])) return ParseFromAuthority(rest, url);
    rest.remove_prefix(1);
    url.Path.clear();
  } else if (rest.front() == '?' || rest.front() == '#') {
    // "?x" replaces the query and keeps the path, while "#x" keeps both.
    if (rest.front() == '?') url.Query.reset();
    ParseQueryAndFragment(rest, url);
    return true;
  } else if (!url.Path.empty()) {
    // Drops what follows the base's last slash: against "/a/b" or "/a/", "c" gives "/a/c".
    url.Path.pop_back();
  }
  url.Query.reset();
  const std::size_t pathEnd = PathEnd(rest);
  ParsePath(rest.substr(0, pathEnd), url.Path);
  ParseQueryAndFragment(rest.substr(pathEnd), url);
  return true;
}

std::optional<TParsedUrl> Parse(std::string_view raw, const TParsedUrl* base) {
  // Blanks and controls around the address go, tabs and line breaks in it too.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string input;
  for (const char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }
  const std::string_view text = input;

  // Stays 0 when no scheme is found. In "a/b:c" the slash stops the scan before the colon, so the
  // text is relative.
  std::size_t schemeEnd = 0;
  if (!text.empty() && tagloom::IsAsciiLetter(text[0])) {
    schemeEnd = 1;
    while (schemeEnd < text.size() &&
           (tagloom::IsAsciiLetter(text[schemeEnd]) || (text[schemeEnd] >= '0' && text[schemeEnd] <= '9') ||
            text[schemeEnd] == '+' || text[schemeEnd] == '-' || text[schemeEnd] == '.')) {
      ++schemeEnd;
    }
    if (schemeEnd == text.size() || text[schemeEnd] != ':') schemeEnd = 0;
  }
  TParsedUrl url;
  if (schemeEnd == 0) {
    if (base == nullptr) return std::nullopt;
    if (!ParseRelative(text, *base, url)) return std::nullopt;
    return url;
  }
  std::string scheme(text.substr(0, schemeEnd));
  for (char& c : scheme) c = tagloom::AsciiLower(c);
  // Any other scheme fails even with a base, so "mailto:x" is not taken for a relative path.
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string_view rest = text.substr(schemeEnd + 1);
  // "http:page.html" or "http:/page.html" found on an http page is relative
  // to it; only two forward slashes start an authority there.
  if (base != nullptr && base->Scheme == scheme && !rest.starts_with("//")) {
    if (!ParseRelative(rest, *base, url)) return std::nullopt;
    return url;
  }
  url.Scheme = scheme;
  if (!ParseFromAuthority(rest, url)) return std::nullopt;
  return url;
}

}  // namespace

// The port is always written, so addresses with and without the default port compare equal; Origin
// builds on this.
std::string TUrl::HostAndPort() const { return Host + ":" + (Port.empty() ? (Tls() ? "443" : "80") : Port); }

std::string TUrl::Origin() const { return Scheme + "://" + HostAndPort(); }

// Path and query as a request line carries them, without the fragment. The segments "a" and ""
// give "/a/", and an empty list still gives "/".
std::string TUrl::Target() const {
  std::string out;
  for (const std::string& segment : Path) out += "/" + segment;
  if (Path.empty()) out += "/";
  if (Query) out += "?" + *Query;
  return out;
}

// Leaves out the user information and the fragment, both of which Serialized writes.
std::string TUrl::RequestAddress() const { return Scheme + "://" + Host + (Port.empty() ? "" : ":" + Port) + Target(); }

std::string TUrl::Serialized() const {
  std::string out = Scheme + "://";
  if (!Userinfo.empty()) out += Userinfo + "@";
  out += Host;
  if (!Port.empty()) out += ":" + Port;
  out += Target();
  if (Fragment) out += "#" + *Fragment;
  return out;
}

// One pass only: "%2541" becomes "%41" and is not decoded again. A "%" without two hex digits
// after it is copied as it stands.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void AppendPercentEncoded(std::string& out, unsigned char byte) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  out += '%';
  // High four bits first, then the low four: 0x2F gives "2" and "F".
  out += Hex[byte >> 4];
  out += Hex[byte & 15];
}

// An empty base means none, and then the reference needs a scheme. A base that cannot be parsed
// fails the call even when the reference is absolute.
std::optional<TUrl> ParseUrl(std::string_view base, std::string_view reference) {
  std::optional<TParsedUrl> parsedBase;
  if (!base.empty()) {
    parsedBase = Parse(base, nullptr);
    if (!parsedBase) return std::nullopt;
  }
  return Parse(reference, parsedBase ? &*parsedBase : nullptr);
}

std::optional<std::string> ResolveUrl(std::string_view base, std::string_view reference) {
  const std::optional<TUrl> url = ParseUrl(base, reference);
  if (!url) return std::nullopt;
  return url->Serialized();
}

}  // namespace http
