#pragma once
// The date notation of the tag suffix: "YYYY/MM/DD", "dddd", "hh:nn am/pm",
// quoted text and so on. What a locale supplies comes from TLocaleInfo.
//
// Letters count regardless of case and a run of one letter (in either case) is
// one element. Only ASCII letters outside quotes are letters of the notation:
// quoted text, separators and any other character (Japanese ones included)
// stand between an hour and "m"/"mm" without ending the minute rule, so
// "hh時mm分" gives the minutes. "am/pm" and "a/p" give their own letters in the
// case written ("AM/PM" gives "PM"); "ampm" gives the locale's texts. The
// locale's formats ("ddddd", "t", "c", ...) are expanded one level deep.

#include <array>
#include <string>

namespace tagloom {

struct TLocaleInfo {
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;   // Sunday first
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string ShortDateFormat;  // in the notation itself, e.g. "yyyy/mm/dd"
  std::string LongDateFormat;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";

  // The C library's current locale (LC_TIME), read once per call, its texts
  // brought into UTF-8. Separators are the first punctuation of the locale's
  // date and time formats ("/" and ":" when they have none); the long date is
  // the weekday before the date with a four-digit year; the short time is the
  // time without seconds. Not thread-safe against setlocale.
  static TLocaleInfo FromCurrentLocale();
};

struct TDateTime {
  int Year = 1970, Month = 1, Day = 1;        // Month 1..12
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int DayOfWeek = 4;                          // 0 = Sunday

  static TDateTime Now();  // local time
};

// A C library format (strftime conversions, as nl_langinfo gives them) in this
// notation, literal letters quoted: "%d.%m.%Y" gives "dd.mm.yyyy".
std::string StrftimeToNotation(const std::string& format);

std::string FormatDateTime(const std::string& format, const TDateTime& when,
                           const TLocaleInfo& locale);

}  // namespace tagloom
