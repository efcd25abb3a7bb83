#pragma once
// The date notation of the tag suffix: "YYYY/MM/DD", "dddd", "hh:nn am/pm",
// quoted text and so on. What a locale supplies comes from TLocaleInfo.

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

  // The C library's current locale (LC_TIME), read once per call.
  static TLocaleInfo FromCurrentLocale();
};

struct TDateTime {
  int Year = 1970, Month = 1, Day = 1;        // Month 1..12
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int DayOfWeek = 4;                          // 0 = Sunday

  static TDateTime Now();  // local time
};

std::string FormatDateTime(const std::string& format, const TDateTime& when,
                           const TLocaleInfo& locale);

}  // namespace tagloom
