#pragma once
// The age up to which a page record is used without asking the server again.

#include <chrono>
#include <string>
#include <string_view>

namespace tagloom {

inline constexpr std::chrono::seconds DefaultMaxAge = std::chrono::days(1);
// Longer ages than this are refused as a slip of the keyboard.
inline constexpr std::chrono::seconds LongestMaxAge = std::chrono::days(36500);

enum class TMaxAgeError {
  None,
  Empty,
  NotANumber,  // no digits first, or something after the unit
  BadUnit,     // a letter other than s, m, h or d after the number
  TooLong,     // beyond LongestMaxAge
};

struct TMaxAge {
  std::chrono::seconds Value = DefaultMaxAge;
  TMaxAgeError Error = TMaxAgeError::None;
  bool Ok() const { return Error == TMaxAgeError::None; }
};

// The value of the maximum age option: whole seconds ("90", "90s"), or a
// whole number of minutes, hours or days ("15m", "12h", "7d"). "0" makes
// every record stale. No sign, blank or fraction.
TMaxAge ParseMaxAge(std::string_view text);

// The message for a refused value, naming it.
std::string DescribeMaxAgeError(TMaxAgeError error, std::string_view text);

}  // namespace tagloom
