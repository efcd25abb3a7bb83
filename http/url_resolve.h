#pragma once
// Web addresses as a browser reads them: a reference (absolute, relative,
// scheme-relative) resolved against the address it was found at, parsed and
// written out again the way the WHATWG URL Standard's basic parser and
// serializer do it, for the http and https schemes only. What comes out never
// holds a blank, a control character, '"', '<' or '>': every part is
// percent-encoded with the Standard's encode sets, and a host that would hold
// such a character is refused.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// The absolute http or https address that `reference` names when it is found
// at `base`; `base` may be empty when `reference` is absolute. `reference` is
// UTF-8 text (an attribute value); a byte that starts no UTF-8 character is
// percent-encoded as it stands. Nothing (std::nullopt) when the reference
// names another scheme (javascript:, data:, ftp:...), has no base to lean on,
// or does not parse (an empty or forbidden host, a bad port).
//
// Left out of the Standard: an IPv6 literal is written as the C library
// writes it, and a host is held to the signs of a DNS name (a quote, an
// apostrophe, a backtick or a brace there refuses the address, where the
// Standard keeps it).
std::optional<std::string> ResolveUrl(std::string_view base, std::string_view reference);

// An http or https address as ResolveUrl reads it, in its parts, each
// percent-encoded as it is written out.
struct TUrl {
  std::string Scheme;    // "http" or "https"
  std::string Userinfo;  // "user" or "user:password", empty when none
  std::string Host;      // a name in its ASCII form, an IPv4 address, or an IPv6 one in brackets
  std::string Port;      // empty: the scheme's own port
  std::vector<std::string> Path;
  std::optional<std::string> Query;
  std::optional<std::string> Fragment;

  bool Tls() const { return Scheme == "https"; }
  // The host and the port connected to, the scheme's own port too: "h:80".
  std::string HostAndPort() const;
  // "scheme://host:port": what connections and TLS sessions are kept for.
  std::string Origin() const;
  // The request target: path and query.
  std::string Target() const;
  // The address as a request asks for it: without user information and fragment.
  std::string RequestAddress() const;
  // The whole address, as ResolveUrl writes it.
  std::string Serialized() const;
};

// The same as ResolveUrl, in parts.
std::optional<TUrl> ParseUrl(std::string_view base, std::string_view reference);

// `text` with every "%" and two hexadecimal digits turned into that byte;
// any other "%" stays.
std::string PercentDecoded(std::string_view text);

// Appends "%XX", the byte in upper-case hex digits.
void AppendPercentEncoded(std::string& out, unsigned char byte);

}  // namespace http
