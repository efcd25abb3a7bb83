#pragma once
// The head of an answer as the exchange hands it over: the status line and
// header lines as the server sent them, then the body.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tagloom {

// Where the body of an answer starts: after the first empty line (a line
// end with or without its carriage return); the end when the head is cut off.
std::size_t BodyStart(std::string_view answer);

// The value of the first header line of `head` named `name`, blanks around
// it removed.
std::string_view HeaderValue(std::string_view head, std::string_view name);

// The moment an HTTP date names: the IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT") or either obsolete form every recipient
// must still read ("Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994"); empty for any other text. A two-digit year is
// the latest with those digits not more than 50 years after `now`.
std::optional<std::chrono::sys_seconds> ParseHttpDate(std::string_view text, std::chrono::sys_seconds now);

// How long a Retry-After value asks to wait at `now`: its delay in seconds,
// or the time until its HTTP date (none for a date past); empty when the
// value is neither.
std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view value,
                                                        std::chrono::system_clock::time_point now);

}  // namespace tagloom
