#pragma once
// The key of a page record, and addresses cleared of user information before
// they are stored.

#include <optional>
#include <string>
#include <string_view>

namespace tagloom {

// The key of the address line `line`: the address as the resolver writes it
// (http::ResolveUrl: scheme and host in small letters, the path
// percent-encoded), without its fragment and without user information, so
// "HTTP://Host/a#x" and "http://u:p@host/a" share the key "http://host/a".
// Nothing for a line the resolver refuses: such a line is never cached.
std::optional<std::string> CacheKey(std::string_view line);

// `address` without the user information of its authority ("user:password@"
// after "scheme://", up to the last "@" before the first "/", "?", "#" or
// "\"); unchanged when it has none. Takes the address as written too, not
// only the resolver's form, since a record's address may be the line itself.
std::string WithoutUserInfo(std::string_view address);

}  // namespace tagloom
