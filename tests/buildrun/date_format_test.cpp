// The date notation, the C library's formats brought into it, and the locale
// record of the C library's "C" locale.
#include "buildrun/date_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <string>

namespace tagloom {
namespace {

// Checks date formatting against expected texts, the C library's strftime and the system clock.
// The tables of cases feed one parameterized test, which formats a fixed moment with the English
// locale built here, so the expected texts hang on its names and separators. A second table turns
// strftime formats into the notation and compares both ways of printing the same moment. The tests
// that read the locale record from the C library set LC_TIME to "C" first, because that setting
// belongs to the whole process.
TLocaleInfo EnglishLocale() {
  TLocaleInfo l;
  l.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  l.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                      "July",    "August",   "September", "October", "November", "December"};
  l.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  l.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  l.DateSeparator = "/";
  l.TimeSeparator = ":";
  l.ShortDateFormat = "yyyy/mm/dd";
  l.LongDateFormat = "dddd, mmmm d, yyyy";
  l.ShortTimeFormat = "hh:nn";
  l.LongTimeFormat = "hh:nn:ss";
  l.TimeAMString = "a.m.";
  l.TimePMString = "p.m.";
  return l;
}

// Month 3, minute 5, second 7, day 14 and millisecond 42 all differ, so a formatter that takes the
// wrong field gives a visibly wrong text.
TDateTime At(int hour, int minute = 5, int second = 7, int millisecond = 42) {
  TDateTime when;  // Monday, 14 March 2005
  when.Year = 2005;
  when.Month = 3;
  when.Day = 14;
  // Counted from Sunday as 0, so 1 picks "Mon" and "Monday" from the locale's lists.
  when.DayOfWeek = 1;
  when.Hour = hour;
  when.Minute = minute;
  when.Second = second;
  when.Millisecond = millisecond;
  return when;
}

struct TDateCase {
  std::string Format;
  TDateTime When;
  std::string Expected;
};

// GoogleTest finds this by argument-dependent lookup; a failing row then shows its format instead
// of a dump of the struct's bytes.
void PrintTo(const TDateCase& c, std::ostream* os) { *os << '"' << c.Format << '"'; }

class FormatDateTimeTest : public ::testing::TestWithParam<TDateCase> {};

TEST_P(FormatDateTimeTest, GivesTheExpectedText) {
  EXPECT_EQ(FormatDateTime(GetParam().Format, GetParam().When, EnglishLocale()), GetParam().Expected);
}

// Three-digit year and one-digit month and day, to show zero padding: "yyyy yy" gives "0987 87"
// and "d dd" gives "5 05". DayOfWeek is set by hand, and the "dddd" row expects its 6 to read
// Saturday.
TDateTime EarlyDate() {
  TDateTime when = At(9);
  when.Year = 987;
  when.Month = 7;
  when.Day = 5;
  when.DayOfWeek = 6;
  return when;
}

// A run longer than the longest known element counts as the longest: five y give the four-digit
// year, seven d the long date. "c" leaves the time out when hour, minute and second are all zero,
// even with 500 milliseconds, and one second brings it back. Rows are named by index because a
// format text is no valid test name.
INSTANTIATE_TEST_SUITE_P(
    Elements, FormatDateTimeTest,
    ::testing::Values(
        // The default notation and the letter case.
        TDateCase{"YYYY/MM/DD", At(9), "2005/03/14"}, TDateCase{"yyyy/mm/dd", At(9), "2005/03/14"},
        TDateCase{"YyYy", At(9), "2005"},
        // Years.
        TDateCase{"y", At(9), "05"}, TDateCase{"yy", At(9), "05"}, TDateCase{"yyy", At(9), "2005"},
        TDateCase{"yyyyy", At(9), "2005"}, TDateCase{"yyyy yy", EarlyDate(), "0987 87"},
        // Months and days.
        TDateCase{"m mm", EarlyDate(), "7 07"}, TDateCase{"mmm", At(9), "Mar"},
        TDateCase{"mmmm", At(9), "March"}, TDateCase{"MMMMMM", At(9), "March"},
        TDateCase{"d dd", EarlyDate(), "5 05"}, TDateCase{"ddd", At(9), "Mon"},
        TDateCase{"dddd", EarlyDate(), "Saturday"}, TDateCase{"ddddd", At(9), "2005/03/14"},
        TDateCase{"dddddd", At(9), "Monday, March 14, 2005"},
        TDateCase{"ddddddd", At(9), "Monday, March 14, 2005"},
        // Time of day.
        TDateCase{"h hh hhh", At(9), "9 09 09"}, TDateCase{"hh", At(21), "21"},
        TDateCase{"n nn", At(9), "5 05"}, TDateCase{"s ss", At(9), "7 07"},
        TDateCase{"z zzz", At(9), "42 042"}, TDateCase{"zzz", At(9, 5, 7, 999), "999"},
        TDateCase{"t", At(9), "09:05"}, TDateCase{"tt", At(9), "09:05:07"},
        TDateCase{"c", At(9), "2005/03/14 09:05:07"}, TDateCase{"c", At(0, 0, 0, 500), "2005/03/14"},
        TDateCase{"c", At(0, 0, 1), "2005/03/14 00:00:01"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// The month is 3 and the minute 5, so "03" or "05" tells which reading an "mm" got. A quoted
// letter between hour and "mm" keeps the minute reading, while the same kind of letter unquoted
// ends it.
INSTANTIATE_TEST_SUITE_P(
    MinuteRule, FormatDateTimeTest,
    ::testing::Values(
        TDateCase{"hh:mm", At(9), "09:05"}, TDateCase{"h:m", At(9), "9:5"},
        TDateCase{"hh:mm:ss", At(9), "09:05:07"}, TDateCase{"hhmm", At(9), "0905"},
        TDateCase{"mm hh", At(9), "03 09"},             // before the hour: the month
        TDateCase{"hh:mm dd/mm", At(9), "09:05 14/03"},  // a letter between: the month
        TDateCase{"hh:nn:mm", At(9), "09:05:03"},        // after the minutes: the month
        TDateCase{"hh:mmm", At(9), "09:Mar"},           // three m: the month name
        TDateCase{"hh'h'mm", At(9), "09h05"},            // quoted text between
        TDateCase{"hh時mm分", At(9), "09時05分"},        // Japanese characters between
        TDateCase{"hh x mm", At(9), "09 x 03"}),         // an unknown letter between
    [](const auto& info) { return "row" + std::to_string(info.index); });

// The marker changes an hour written before it, so the formatter must look ahead: at 21, "hh am/pm
// hh" gives 21 - 12 = 09 for the first hour and 21 for the second. Hours 0 and 12 both become 12.
// "am/pm" and "a/p" keep the letter case of the format, whereas "ampm" takes the locale's string
// as it is.
INSTANTIATE_TEST_SUITE_P(
    HalfOfDay, FormatDateTimeTest,
    ::testing::Values(
        TDateCase{"h:nn am/pm", At(9), "9:05 am"}, TDateCase{"h:nn am/pm", At(21), "9:05 pm"},
        TDateCase{"hh:nn AM/PM", At(21), "09:05 PM"}, TDateCase{"h Am/pM", At(21), "9 pM"},
        TDateCase{"h a/p", At(9), "9 a"}, TDateCase{"h A/P", At(21), "9 P"},
        TDateCase{"h ampm", At(9), "9 a.m."}, TDateCase{"h AMPM", At(21), "9 p.m."},
        TDateCase{"h am/pm", At(0), "12 am"}, TDateCase{"h am/pm", At(12), "12 pm"},
        TDateCase{"h am/pm", At(11), "11 am"}, TDateCase{"h am/pm", At(13), "1 pm"},
        TDateCase{"hh am/pm hh", At(21), "09 pm 21"},  // only the hour before it
        TDateCase{"am/pm hh", At(21), "pm 21"}, TDateCase{"h 'am/pm'", At(21), "21 am/pm"},
        TDateCase{"hh:mm a/p", At(15), "03:05 p"}, TDateCase{"a", At(9), "a"},
        TDateCase{"aaa", At(9), "aaa"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// A doubled quote is no escape: 'it''s' is two quoted pieces side by side and gives "its". The
// other kind of quote is plain text inside a quoted piece, and an unclosed piece runs to the end
// of the format.
INSTANTIATE_TEST_SUITE_P(
    TextAndOthers, FormatDateTimeTest,
    ::testing::Values(
        TDateCase{"'yyyy'", At(9), "yyyy"}, TDateCase{"\"mm/dd\"", At(9), "mm/dd"},
        TDateCase{"'it''s'", At(9), "its"}, TDateCase{"\"it's\"", At(9), "it's"},
        TDateCase{"'say \"hi\"'", At(9), "say \"hi\""}, TDateCase{"yyyy'unclosed", At(9), "2005unclosed"},
        TDateCase{"''", At(9), ""}, TDateCase{"", At(9), ""},
        TDateCase{"yyyy年mm月dd日(ddd)", At(9), "2005年03月14日(Mon)"},
        TDateCase{"★yyyy★", At(9), "★2005★"}, TDateCase{"'日付' yyyy", At(9), "日付 2005"},
        TDateCase{"[yyyy-mm-dd]", At(9), "[2005-03-14]"}, TDateCase{"e g x", At(9), "e g x"},
        TDateCase{"yyyy\tmm", At(9), "2005\t03"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(FormatDateTimeLocale, SeparatorsComeFromTheLocale) {
  TLocaleInfo locale = EnglishLocale();
  locale.DateSeparator = "-";
  locale.TimeSeparator = ".";
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", At(9), locale), "2005-03-14 09.05");
  // Quoted separators stay as written, although this locale replaces bare ones with "-" and ".".
  EXPECT_EQ(FormatDateTime("'/' \":\"", At(9), locale), "/ :");
}

TEST(FormatDateTimeLocale, LocaleFormatsNamingFormatsDoNotRecurse) {
  TLocaleInfo locale = EnglishLocale();
  // The format names itself. Inside it "ddddd" and "t" give nothing and "c" gives its one blank,
  // so with the three blanks between the elements the result is four blanks and then "05".
  locale.ShortDateFormat = "ddddd c t yy";
  locale.LongTimeFormat = "tt nn";
  // "c" inside still adds its blank before the (omitted) time.
  EXPECT_EQ(FormatDateTime("ddddd", At(9), locale), "    05");
  // The inner "tt" gives nothing, which leaves the blank and the minutes.
  EXPECT_EQ(FormatDateTime("tt", At(9), locale), " 05");
}

// The C library's formats, brought into the notation, give what strftime
// gives for them.
class StrftimeToNotationTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Both strftime and FromCurrentLocale depend on this category. A fatal failure here keeps the
  // test body from running.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr); }
};

TEST_P(StrftimeToNotationTest, FormatsLikeStrftime) {
  const TDateTime when = At(21);
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: 2005 becomes 105 and March becomes 2. The
  // weekday needs no shift, as both sides start at Sunday.
  tm.tm_year = when.Year - 1900;
  tm.tm_mon = when.Month - 1;
  tm.tm_mday = when.Day;
  tm.tm_wday = when.DayOfWeek;
  tm.tm_hour = when.Hour;
  tm.tm_min = when.Minute;
  tm.tm_sec = when.Second;
  char expected[256];
  // strftime returns 0 when the text does not fit and leaves the buffer unspecified. An empty
  // result is 0 as well, so a row must give at least one character.
  ASSERT_GT(std::strftime(expected, sizeof expected, GetParam().c_str(), &tm), 0u);
  const std::string notation = StrftimeToNotation(GetParam());
  EXPECT_EQ(FormatDateTime(notation, when, TLocaleInfo::FromCurrentLocale()), expected)
      << "notation: " << notation;
}

// "%d%d" must give "1414"; simply joined it would be "dddd", the day name. Literal letters such as
// those in "%Hh%Mm", and quotes in the format, must likewise not be read as notation.
INSTANTIATE_TEST_SUITE_P(Formats, StrftimeToNotationTest,
                         ::testing::Values("%m/%d/%y", "%d.%m.%Y", "%Y年%m月%d日", "%H:%M:%S", "%D", "%F",
                                           "%T", "%R", "%r", "%a %b %e %Y", "%A, %B %d", "%I:%M %p",
                                           "%-d.%-m.", "%Ey %OH", "%d%d", "at %H o'clock",
                                           "say \"%Y\"", "100%% %Y", "%Hh%Mm"));

// Colons come out quoted because a bare one would turn into the locale's time separator. Minutes
// become "nn", which needs no hour before it to be told from the month.
TEST(StrftimeToNotation, WritesTheNotation) {
  EXPECT_EQ(StrftimeToNotation("%d.%m.%Y"), "dd.mm.yyyy");
  EXPECT_EQ(StrftimeToNotation("%Y年%m月%d日"), "yyyy年mm月dd日");
  EXPECT_EQ(StrftimeToNotation("%H:%M:%S"), "hh\":\"nn\":\"ss");
  EXPECT_EQ(StrftimeToNotation("%I:%M %p"), "hh\":\"nn ampm");
}

TEST(LocaleInfo, ReadsTheCLocale) {
  ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
  const TLocaleInfo locale = TLocaleInfo::FromCurrentLocale();
  EXPECT_EQ(locale.ShortMonthNames[2], "Mar");
  EXPECT_EQ(locale.LongMonthNames[11], "December");
  EXPECT_EQ(locale.ShortDayNames[0], "Sun");
  EXPECT_EQ(locale.LongDayNames[1], "Monday");
  EXPECT_EQ(locale.DateSeparator, "/");
  EXPECT_EQ(locale.TimeSeparator, ":");
  EXPECT_EQ(locale.TimeAMString, "AM");
  EXPECT_EQ(locale.TimePMString, "PM");
  EXPECT_EQ(FormatDateTime("ddddd", At(21), locale), "03/14/05");
  EXPECT_EQ(FormatDateTime("dddddd", At(21), locale), "Monday 03/14/2005");
  EXPECT_EQ(FormatDateTime("t|tt", At(21), locale), "21:05|21:05:07");
  EXPECT_EQ(FormatDateTime("c", At(21), locale), "03/14/05 21:05:07");
}

TEST(DateTimeNow, IsTheLocalTime) {
  // The clock Now() reads: time() may read a coarser one, which can still
  // be in the second before.
  const auto seconds = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec;
  };
  const std::time_t before = seconds();
  const TDateTime now = TDateTime::Now();
  const std::time_t after = seconds();
  std::tm tm{};
  tm.tm_year = now.Year - 1900;
  tm.tm_mon = now.Month - 1;
  tm.tm_mday = now.Day;
  tm.tm_hour = now.Hour;
  tm.tm_min = now.Minute;
  tm.tm_sec = now.Second;
  // Lets mktime find out whether daylight saving time applies; a fixed 0 could shift the result by
  // an hour.
  tm.tm_isdst = -1;
  // mktime also fills in tm_wday from the date, so the weekday can be compared only after this
  // call.
  const std::time_t back = std::mktime(&tm);
  EXPECT_GE(back, before);
  EXPECT_LE(back, after);
  EXPECT_EQ(tm.tm_wday, now.DayOfWeek);
  EXPECT_GE(now.Millisecond, 0);
  EXPECT_LT(now.Millisecond, 1000);
}

}  // namespace
}  // namespace tagloom
