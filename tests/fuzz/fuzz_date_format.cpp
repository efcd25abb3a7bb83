// The date notation over arbitrary format texts, with a fixed date and locale.
#include <string>

#include "buildrun/date_format.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const tagloom::TLocaleInfo locale = tagloom::TLocaleInfo::FromCurrentLocale();
  tagloom::TDateTime when;
  when.Year = 2005; when.Month = 3; when.Day = 14;
  when.Hour = 13; when.Minute = 7; when.Second = 9; when.Millisecond = 42;
  when.DayOfWeek = 1;
  const std::string format(reinterpret_cast<const char*>(data), size);
  tagloom::FormatDateTime(format, when, locale);
  return 0;
}
