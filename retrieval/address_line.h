#pragma once
// What an address line is, read once before anything is fetched: blank, an
// http or https address, a host without a scheme, an address whose scheme can
// run script, another scheme, or no address at all.

#include <string>
#include <string_view>

namespace tagloom {

enum class TAddressKind {
  Blank,         // nothing but blanks and controls
  Http,          // http: or https:
  NoScheme,      // a host name, IPv4 or [IPv6] address, optional :port and path
  ScriptScheme,  // javascript:, vbscript:, data: (never written into a template)
  OtherScheme,   // mailto:, ftp://, ... (kept as written, not fetched)
  NotAnAddress,  // neither scheme nor host ("/relative", "two words")
};

struct TAddressLine {
  TAddressKind Kind = TAddressKind::Blank;
  std::string Address;  // the line without the blanks and controls at its ends
};

// Reads the scheme before any guess of a missing one, so "javascript:..." is
// never taken for a host named "javascript".
TAddressLine ClassifyAddressLine(std::string_view line);

// The scheme in small letters as a browser reads it (blanks and controls at
// the start skipped, tabs and line breaks inside ignored); empty without one.
std::string SchemeOf(std::string_view address);

// javascript:, vbscript: or data:, in any letter case.
bool HasScriptScheme(std::string_view address);

// The address to request for a line of kind Http or NoScheme: a line without
// a scheme gets `scheme` ("http" or "https") and "://" in front.
std::string AddressWithScheme(const TAddressLine& line, std::string_view scheme);

}  // namespace tagloom
