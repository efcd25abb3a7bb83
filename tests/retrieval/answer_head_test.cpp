// The HTTP date of a Retry-After in its three forms, and the wait a
// Retry-After value asks for at a given moment.

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "retrieval/answer_head.h"

namespace {

using namespace std::chrono;

// The time of day is simply added to midnight UTC, with no range check, so the expected values
// must be given as real dates and times.
constexpr sys_seconds At(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

// A fixed moment keeps the results independent of the day the tests run. It settles the century of
// two-digit years and is the base for the waits below.
const sys_seconds Now = At(2027, 1, 2, 19, 0, 0);

TEST(HttpDate, ReadsTheThreeFormsAndNothingElse) {
  struct TCase {
    const char* Text;
    // Empty means that the text must be refused.
    std::optional<sys_seconds> Moment;
  };
  const sys_seconds example = At(1994, 11, 6, 8, 49, 37);
  // Second 60 is taken as a leap second and runs into the next day, so 23:59:60 on 29 February
  // 2020 becomes midnight on 1 March, while 61 is refused. For the years, 77 gives 2077, exactly
  // 50 ahead of 2027, but 78 would be 51 ahead and falls back to 1978. Spacing is exact: the form
  // without a comma pads a one-digit day with a space, so "Nov  6" is read and "Nov 6" is not.
  const TCase cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", example},
      {"Sunday, 06-Nov-94 08:49:37 GMT", example},
      {"Sun Nov  6 08:49:37 1994", example},
      {"Wed Oct 21 07:28:00 2026", At(2026, 10, 21, 7, 28, 0)},
      {"Wed, 21 Oct 2026 07:28:00 GMT", At(2026, 10, 21, 7, 28, 0)},
      // The weekday is not held against the date, as recipients do.
      {"Mon, 21 Oct 2026 07:28:00 GMT", At(2026, 10, 21, 7, 28, 0)},
      {"Sat, 29 Feb 2020 23:59:60 GMT", At(2020, 3, 1, 0, 0, 0)},
      // Two digits: the latest year not more than 50 years ahead of 2027.
      {"Monday, 01-Jan-77 00:00:00 GMT", At(2077, 1, 1, 0, 0, 0)},
      {"Saturday, 01-Jan-78 00:00:00 GMT", At(1978, 1, 1, 0, 0, 0)},
      {"Wednesday, 21-Oct-26 07:28:00 GMT", At(2026, 10, 21, 7, 28, 0)},
      {"", std::nullopt},
      {"120", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 gmt", std::nullopt},
      {"sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
      {"Sun,  06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Fri, 29 Feb 2019 08:49:37 GMT", std::nullopt},
      {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:61 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 +8:49:37 GMT", std::nullopt},
      {"Sun, 06-Nov-94 08:49:37 GMT", std::nullopt},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
      {"Sunday, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
      {"Sun Nov 06 08:49:37 1994 GMT", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::optional<sys_seconds> moment = tagloom::ParseHttpDate(c.Text, Now);
    // Once both sides agree on having a value, testing moment alone is enough to read c.Moment as
    // well. A mismatch ends the test, and the cases after it do not run.
    ASSERT_EQ(moment.has_value(), c.Moment.has_value());
    if (moment) {
      EXPECT_EQ(moment->time_since_epoch().count(), c.Moment->time_since_epoch().count());
    }
  }
}

TEST(RetryAfter, AsksForItsSecondsOrTheTimeUntilItsDate) {
  struct TCase {
    const char* Value;
    // Zero and empty differ: zero is a readable value that asks for no wait, empty a value that
    // cannot be read.
    std::optional<milliseconds> Wait;
  };
  // A quarter second into the current second: a date waits to its own second.
  const system_clock::time_point now = Now + milliseconds(250);
  // From 19:00:00.250 to 19:00:02 is 2000 - 250 = 1750 ms. The date 19:00:00 lies 250 ms back and
  // gives 0, not a negative wait. A count of seconds ignores the clock, so "1" is a full 1000 ms.
  // The twenty-digit number does not fit in 64 bits and is refused, not cut down to a largest
  // wait.
  const TCase cases[] = {
      {"0", milliseconds(0)},
      {"1", seconds(1)},
      {"3600", hours(1)},
      {"Sat, 02 Jan 2027 19:00:02 GMT", milliseconds(1750)},
      {"Saturday, 02-Jan-27 19:01:00 GMT", milliseconds(59750)},
      {"Sat Jan  2 20:00:00 2027", milliseconds(3599750)},
      // A date past (this very second too) means now.
      {"Sat, 02 Jan 2027 19:00:00 GMT", milliseconds(0)},
      {"Sun, 06 Nov 1994 08:49:37 GMT", milliseconds(0)},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"1.5", std::nullopt},
      {"5 s", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"soon", std::nullopt},
      {"Sat, 02 Jan 2027 19:00:02 CET", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    const std::optional<milliseconds> wait = tagloom::RetryAfterWait(c.Value, now);
    ASSERT_EQ(wait.has_value(), c.Wait.has_value());
    if (wait) {
      // Both sides are in milliseconds, so the bare counts compare directly.
      EXPECT_EQ(wait->count(), c.Wait->count());
    }
  }
}

}  // namespace
