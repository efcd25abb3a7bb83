#include "retrieval/answer_head.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "text/ascii.h"

namespace tagloom {

namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> DayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> LongDayNames = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                          "Friday", "Saturday", "Sunday"};

// The pieces of a date as written; the names are case-sensitive, as the
// grammar has them.
struct TDateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Reads a date's text piece by piece; each call takes its piece off the
// front or fails.
class TDateReader {
 public:
  explicit TDateReader(std::string_view text) : FRest(text) {}

  bool Literal(std::string_view piece) {
    if (!FRest.starts_with(piece)) return false;
    FRest.remove_prefix(piece.size());
    return true;
  }
  bool Digits(std::size_t count, int& value) {
    if (FRest.size() < count) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!IsAsciiDigit(FRest[i])) return false;
      value = value * 10 + (FRest[i] - '0');
    }
    FRest.remove_prefix(count);
    return true;
  }
  template <std::size_t N>
  bool Name(const std::array<std::string_view, N>& names, int* index = nullptr) {
    for (std::size_t i = 0; i < N; ++i) {
      if (Literal(names[i])) {
        if (index) *index = static_cast<int>(i) + 1;
        return true;
      }
    }
    return false;
  }
  bool Time(TDateParts& parts) {
    return Digits(2, parts.Hour) && Literal(":") && Digits(2, parts.Minute) && Literal(":") &&
           Digits(2, parts.Second);
  }
  bool AtEnd() const { return FRest.empty(); }

 private:
  std::string_view FRest;
};

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool ReadFixdate(std::string_view text, TDateParts& parts) {
  TDateReader r(text);
  return r.Name(DayNames) && r.Literal(", ") && r.Digits(2, parts.Day) && r.Literal(" ") &&
         r.Name(MonthNames, &parts.Month) && r.Literal(" ") && r.Digits(4, parts.Year) && r.Literal(" ") &&
         r.Time(parts) && r.Literal(" GMT") && r.AtEnd();
}

// "Sunday, 06-Nov-94 08:49:37 GMT"; the year is two digits here.
bool ReadRfc850Date(std::string_view text, TDateParts& parts) {
  TDateReader r(text);
  return r.Name(LongDayNames) && r.Literal(", ") && r.Digits(2, parts.Day) && r.Literal("-") &&
         r.Name(MonthNames, &parts.Month) && r.Literal("-") && r.Digits(2, parts.Year) && r.Literal(" ") &&
         r.Time(parts) && r.Literal(" GMT") && r.AtEnd();
}

// "Sun Nov  6 08:49:37 1994": a day of one digit has a blank before it.
bool ReadAsctimeDate(std::string_view text, TDateParts& parts) {
  TDateReader r(text);
  return r.Name(DayNames) && r.Literal(" ") && r.Name(MonthNames, &parts.Month) && r.Literal(" ") &&
         (r.Digits(2, parts.Day) || (r.Literal(" ") && r.Digits(1, parts.Day))) && r.Literal(" ") &&
         r.Time(parts) && r.Literal(" ") && r.Digits(4, parts.Year) && r.AtEnd();
}

}  // namespace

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


std::optional<sys_seconds> ParseHttpDate(std::string_view text, sys_seconds now) {
  TDateParts parts;
  if (ReadRfc850Date(text, parts)) {
    const int thisYear = static_cast<int>(year_month_day(floor<days>(now)).year());
    parts.Year += thisYear - thisYear % 100;
    if (parts.Year > thisYear + 50) parts.Year -= 100;
  } else if (!ReadFixdate(text, parts) && !ReadAsctimeDate(text, parts)) {
    return std::nullopt;
  }
  const year_month_day date{year(parts.Year), month(static_cast<unsigned>(parts.Month)),
                            day(static_cast<unsigned>(parts.Day))};
  // 60 is a leap second; the weekday is not checked against the date.
  if (!date.ok() || parts.Hour > 23 || parts.Minute > 59 || parts.Second > 60) return std::nullopt;
  return sys_seconds(sys_days(date)) + hours(parts.Hour) + minutes(parts.Minute) + seconds(parts.Second);
}

std::optional<milliseconds> RetryAfterWait(std::string_view value, system_clock::time_point now) {
  std::int64_t delay = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), delay);
  if (!value.empty() && ec == std::errc() && end == value.data() + value.size()) {
    if (delay < 0 || delay > std::numeric_limits<std::int64_t>::max() / 1000) return std::nullopt;
    return milliseconds(delay * 1000);
  }
  const std::optional<sys_seconds> date = ParseHttpDate(value, floor<seconds>(now));
  if (!date) return std::nullopt;
  return std::max(milliseconds(0), ceil<milliseconds>(*date - now));
}

}  // namespace tagloom
