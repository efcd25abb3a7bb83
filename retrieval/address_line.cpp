#include "retrieval/address_line.h"

#include <array>
#include <cstddef>

#include "text/ascii.h"

namespace tagloom {

namespace {


constexpr bool IsSchemeChar(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
}

// A byte of a host name: ASCII letters, digits, '-', '_', and every byte of
// a UTF-8 sequence (an international name, made ASCII when it is requested).
constexpr bool IsHostNameByte(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The length of the host at the start of `text` ("example.org", "127.0.0.1",
// "[::1]"), 0 when none is there.
std::size_t HostLength(std::string_view text) {
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close < 3) return 0;
    bool colon = false;
    for (char c : text.substr(1, close - 1)) {
      const bool hex = IsAsciiDigit(c) || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f');
      if (!hex && c != ':' && c != '.') return 0;
      colon = colon || c == ':';
    }
    return colon ? close + 1 : 0;
  }
  std::size_t end = 0;
  std::size_t labelLength = 0;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '.') {
      if (labelLength == 0) return 0;  // an empty label: ".x", "a..b"
      labelLength = 0;
    } else if (IsHostNameByte(c)) {
      ++labelLength;
    } else {
      break;
    }
  }
  return end;
}

// An optional ":port" at the start of `text`: its length, or npos when a
// colon stands there without a port after it.
std::size_t PortLength(std::string_view text) {
  if (!text.starts_with(':')) return 0;
  std::size_t digits = 1;
  while (digits < text.size() && IsAsciiDigit(text[digits])) ++digits;
  if (digits == 1 || digits > 6) return std::string_view::npos;
  const std::string_view number = text.substr(1, digits - 1);
  unsigned port = 0;
  for (char c : number) port = port * 10 + static_cast<unsigned>(c - '0');
  return port <= 65535 ? digits : std::string_view::npos;
}

// "host[:port]" followed by the end, a path, a query or a fragment.
bool IsHostAddress(std::string_view address) {
  const std::size_t host = HostLength(address);
  if (host == 0) return false;
  const std::size_t port = PortLength(address.substr(host));
  if (port == std::string_view::npos) return false;
  const std::string_view rest = address.substr(host + port);
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

std::string SchemeOf(std::string_view address) {
  std::size_t i = 0;
  while (i < address.size() && static_cast<unsigned char>(address[i]) <= ' ') ++i;
  std::string scheme;
  for (; i < address.size(); ++i) {
    const char c = address[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;  // a browser removes them first
    if (c == ':') break;
    if (scheme.empty() ? !IsAsciiLetter(c) : !IsSchemeChar(c)) return {};
    scheme += AsciiLower(c);
  }
  return i < address.size() ? scheme : std::string();
}

bool HasScriptScheme(std::string_view address) {
  static constexpr std::array<std::string_view, 3> ScriptSchemes = {"javascript", "vbscript", "data"};
  const std::string scheme = SchemeOf(address);
  for (std::string_view script : ScriptSchemes) {
    if (scheme == script) return true;
  }
  return false;
}

TAddressLine ClassifyAddressLine(std::string_view line) {
  TAddressLine result{TAddressKind::Blank, TrimControls(line)};
  const std::string_view address = result.Address;
  if (address.empty()) return result;
  const std::string scheme = SchemeOf(address);
  if (HasScriptScheme(address)) {
    result.Kind = TAddressKind::ScriptScheme;
  } else if (scheme == "http" || scheme == "https") {
    result.Kind = TAddressKind::Http;
  } else if (!scheme.empty() && address.substr(address.find(':')).starts_with("://")) {
    result.Kind = TAddressKind::OtherScheme;
  } else if (IsHostAddress(address)) {
    result.Kind = TAddressKind::NoScheme;
  } else {
    result.Kind = scheme.empty() ? TAddressKind::NotAnAddress : TAddressKind::OtherScheme;
  }
  return result;
}

std::string AddressWithScheme(const TAddressLine& line, std::string_view scheme) {
  if (line.Kind != TAddressKind::NoScheme) return line.Address;
  return std::string(scheme) + "://" + line.Address;
}

}  // namespace tagloom
