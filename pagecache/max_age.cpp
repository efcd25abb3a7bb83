/*
 * Reads a maximum age as digits and an optional unit letter, and words the refusals. Parsing stops
 * at the first fault, leaving Value at its default, so callers must check the error first.
 */
#include "pagecache/max_age.h"

#include <charconv>
#include <cstdint>

#include "text/ascii.h"

namespace tagloom {

TMaxAge ParseMaxAge(std::string_view text) {
  TMaxAge result;
  if (text.empty()) {
    result.Error = TMaxAgeError::Empty;
    return result;
  }
  std::uint64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, number);
  // No digit was read: "-5", "+5" and " 5" all end here, as from_chars skips no blanks and takes
  // no sign for an unsigned type.
  if (ptr == text.data()) {
    result.Error = TMaxAgeError::NotANumber;
    return result;
  }
  std::uint64_t unit = 1;
  if (ptr != end) {
    switch (*ptr) {
      case 's': unit = 1; break;
      case 'm': unit = 60; break;
      case 'h': unit = 3600; break;
      case 'd': unit = 86400; break;
      default:
        result.Error = IsAsciiLetter(*ptr) ? TMaxAgeError::BadUnit : TMaxAgeError::NotANumber;
        return result;
    }
    // Only one unit letter may follow: "5ms" passes the switch as minutes and is refused here.
    if (ptr + 1 != end) {
      result.Error = TMaxAgeError::NotANumber;
      return result;
    }
  }
  // Dividing the limit keeps number * unit from overflowing: for days 3153600000 / 86400 is 36500,
  // so "36500d" passes and "36501d" does not.
  const auto longest = static_cast<std::uint64_t>(LongestMaxAge.count());
  // A number too large for 64 bits is too long as well.
  if (ec == std::errc::result_out_of_range || number > longest / unit) {
    result.Error = TMaxAgeError::TooLong;
    return result;
  }
  result.Value = std::chrono::seconds(static_cast<std::int64_t>(number * unit));
  return result;
}

std::string DescribeMaxAgeError(TMaxAgeError error, std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  switch (error) {
    case TMaxAgeError::None: return {};
    case TMaxAgeError::Empty: return "empty maximum age (expected seconds, or a number with s, m, h or d)";
    case TMaxAgeError::NotANumber:
      return "bad maximum age " + quoted + " (expected seconds, or a number with s, m, h or d)";
    case TMaxAgeError::BadUnit: return "bad unit in maximum age " + quoted + " (expected s, m, h or d)";
    case TMaxAgeError::TooLong: return "maximum age " + quoted + " too long (at most 36500d)";
  }
  return {};
}

}  // namespace tagloom
