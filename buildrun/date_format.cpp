#include "buildrun/date_format.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

// ---------------------------------------------------------------------------
// The notation, read into elements first so that the two rules that look
// around an element (minutes after an hour, 12-hour clock before an am/pm
// form) work on elements rather than characters.

enum class TKind {
  Year, Month, Day, Hour, Minute, Second, Millisecond, Time, DateAndTime,
  HalfAmPm,    // am/pm, in the letter case written
  HalfAP,      // a/p, in the letter case written
  HalfLocale,  // ampm, the locale's texts
  DateSeparator, TimeSeparator,
  Letters,     // a run of a letter the notation does not know: itself
  Text,        // quoted text or any other character: itself
};

struct TElement {
  TKind Kind;
  int Count = 1;     // length of the letter run
  std::string Text;  // the characters as written (quotes removed)
};

bool IsLetterElement(TKind kind) {
  return kind != TKind::Text && kind != TKind::DateSeparator && kind != TKind::TimeSeparator;
}

bool IsHalfOfDay(TKind kind) {
  return kind == TKind::HalfAmPm || kind == TKind::HalfAP || kind == TKind::HalfLocale;
}

TKind KindOfLetter(char upper) {
  switch (upper) {
    case 'Y': return TKind::Year;
    case 'M': return TKind::Month;
    case 'D': return TKind::Day;
    case 'H': return TKind::Hour;
    case 'N': return TKind::Minute;
    case 'S': return TKind::Second;
    case 'Z': return TKind::Millisecond;
    case 'T': return TKind::Time;
    case 'C': return TKind::DateAndTime;
    default: return TKind::Letters;
  }
}

std::vector<TElement> ReadElements(std::string_view format) {
  std::vector<TElement> elements;
  std::size_t pos = 0;
  while (pos < format.size()) {
    const char c = format[pos];
    if (c == '\'' || c == '"') {
      std::size_t close = format.find(c, pos + 1);
      std::size_t end = close == std::string_view::npos ? format.size() : close;
      elements.push_back({TKind::Text, 1, std::string(format.substr(pos + 1, end - pos - 1))});
      pos = close == std::string_view::npos ? format.size() : close + 1;
    } else if (c == '/') {
      elements.push_back({TKind::DateSeparator, 1, "/"});
      ++pos;
    } else if (c == ':') {
      elements.push_back({TKind::TimeSeparator, 1, ":"});
      ++pos;
    } else if (MatchesAtIgnoreCase(format, pos, "am/pm")) {
      elements.push_back({TKind::HalfAmPm, 1, std::string(format.substr(pos, 5))});
      pos += 5;
    } else if (MatchesAtIgnoreCase(format, pos, "a/p")) {
      elements.push_back({TKind::HalfAP, 1, std::string(format.substr(pos, 3))});
      pos += 3;
    } else if (MatchesAtIgnoreCase(format, pos, "ampm")) {
      elements.push_back({TKind::HalfLocale, 1, std::string(format.substr(pos, 4))});
      pos += 4;
    } else if (IsAsciiLetter(c)) {
      const char upper = AsciiUpper(c);
      std::size_t end = pos + 1;
      // Every "a" may begin an am/pm form, so an "a" is an element of its own.
      while (upper != 'A' && end < format.size() && AsciiUpper(format[end]) == upper) ++end;
      elements.push_back({KindOfLetter(upper), static_cast<int>(end - pos),
                          std::string(format.substr(pos, end - pos))});
      pos = end;
    } else {
      std::size_t length = NextUtf8Unit(format.substr(pos)).Length;
      elements.push_back({TKind::Text, 1, std::string(format.substr(pos, length))});
      pos += length;
    }
  }
  return elements;
}

// m and mm right after an hour element, with only non-letters between (quoted
// text, separators, other characters), are the minutes.
void ApplyMinuteRule(std::vector<TElement>& elements) {
  bool afterHour = false;
  for (TElement& element : elements) {
    if (!IsLetterElement(element.Kind)) continue;
    if (element.Kind == TKind::Month && element.Count <= 2 && afterHour) {
      element.Kind = TKind::Minute;
    }
    afterHour = element.Kind == TKind::Hour;
  }
}

// An hour element is on the 12-hour clock when an am/pm form follows it before
// the next hour element.
bool TwelveHourClock(const std::vector<TElement>& elements, std::size_t hourIndex) {
  for (std::size_t i = hourIndex + 1; i < elements.size(); ++i) {
    if (elements[i].Kind == TKind::Hour) return false;
    if (IsHalfOfDay(elements[i].Kind)) return true;
  }
  return false;
}

std::string Number(int value, int minDigits) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < minDigits) {
    digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  }
  return digits;
}

template <class T>
const T& Pick(const T& small, const T& large, int count, int largeFrom) {
  return count >= largeFrom ? large : small;
}

// A name of a locale table; nothing for a value outside the table.
template <std::size_t N>
std::string NameAt(const std::array<std::string, N>& names, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? names[static_cast<std::size_t>(index)]
                                                          : std::string();
}

// The locale's own formats are expanded once; formats inside them that name
// further formats give nothing, so a locale cannot make this recurse.
constexpr int MaxNesting = 1;

void AppendFormatted(std::string& out, std::string_view format, const TDateTime& when,
                     const TLocaleInfo& locale, int nesting) {
  std::vector<TElement> elements = ReadElements(format);
  ApplyMinuteRule(elements);
  auto nested = [&](const std::string& inner) {
    if (nesting < MaxNesting) AppendFormatted(out, inner, when, locale, nesting + 1);
  };
  const bool afternoon = when.Hour >= 12;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const TElement& e = elements[i];
    switch (e.Kind) {
      case TKind::Year:
        out += e.Count <= 2 ? Number(when.Year % 100, 2) : Number(when.Year, 4);
        break;
      case TKind::Month:
        if (e.Count <= 2) out += Number(when.Month, e.Count);
        else out += NameAt(Pick(locale.ShortMonthNames, locale.LongMonthNames, e.Count, 4),
                           when.Month - 1);
        break;
      case TKind::Day:
        if (e.Count <= 2) out += Number(when.Day, e.Count);
        else if (e.Count <= 4)
          out += NameAt(Pick(locale.ShortDayNames, locale.LongDayNames, e.Count, 4), when.DayOfWeek);
        else nested(Pick(locale.ShortDateFormat, locale.LongDateFormat, e.Count, 6));
        break;
      case TKind::Hour: {
        int hour = when.Hour;
        if (TwelveHourClock(elements, i)) hour = hour % 12 == 0 ? 12 : hour % 12;
        out += Number(hour, std::min(e.Count, 2));
        break;
      }
      case TKind::Minute: out += Number(when.Minute, std::min(e.Count, 2)); break;
      case TKind::Second: out += Number(when.Second, std::min(e.Count, 2)); break;
      case TKind::Millisecond: out += Number(when.Millisecond, std::min(e.Count, 3)); break;
      case TKind::Time: nested(Pick(locale.ShortTimeFormat, locale.LongTimeFormat, e.Count, 2)); break;
      case TKind::DateAndTime:
        nested(locale.ShortDateFormat);
        if (when.Hour != 0 || when.Minute != 0 || when.Second != 0) {
          out += ' ';
          nested(locale.LongTimeFormat);
        }
        break;
      case TKind::HalfAmPm: out += afternoon ? e.Text.substr(3, 2) : e.Text.substr(0, 2); break;
      case TKind::HalfAP: out += afternoon ? e.Text.substr(2, 1) : e.Text.substr(0, 1); break;
      case TKind::HalfLocale: out += afternoon ? locale.TimePMString : locale.TimeAMString; break;
      case TKind::DateSeparator: out += locale.DateSeparator; break;
      case TKind::TimeSeparator: out += locale.TimeSeparator; break;
      case TKind::Letters:
      case TKind::Text: out += e.Text; break;
    }
  }
}

// ---------------------------------------------------------------------------
// The C library's formats (strftime conversions) brought into the notation.

// The conversions that stand for others, written out.
std::string ExpandCompound(std::string_view format) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char conversion = format[++i];
    switch (conversion) {
      case 'D': out += "%m/%d/%y"; break;
      case 'F': out += "%Y-%m-%d"; break;
      case 'T': out += "%H:%M:%S"; break;
      case 'R': out += "%H:%M"; break;
      case 'r': out += "%I:%M:%S %p"; break;
      default: out += '%'; out += conversion; break;
    }
  }
  return out;
}

bool NeedsQuotes(char c) { return IsAsciiLetter(c) || c == '/' || c == ':' || c == '\'' || c == '"'; }

// Literal text of a C library format, quoted where the notation would read it.
void AppendLiteral(std::string& out, std::string_view text) {
  for (char c : text) {
    if (!NeedsQuotes(c)) {
      out += c;
    } else if (c == '"') {
      out += "'\"'";
    } else {
      out += '"';
      out += c;
      out += '"';
    }
  }
}

// The separator a C library format uses between its fields: its first ASCII
// punctuation outside a conversion; `fallback` when there is none.
std::string FirstSeparator(std::string_view format, const char* fallback) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '%') {
      ++i;
      continue;
    }
    const bool punctuation = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') ||
                             (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
    if (punctuation) return std::string(1, c);
  }
  return fallback;
}

// The time format without its seconds: the seconds go together with the
// punctuation before them ("%H:%M:%S") or the text after them ("%H時%M分%S秒").
std::string WithoutSeconds(std::string format) {
  std::size_t pos = format.find("%S");
  if (pos == std::string::npos) return format;
  if (pos > 0 && format[pos - 1] != '%' && static_cast<unsigned char>(format[pos - 1]) < 0x80 &&
      !IsAsciiLetter(format[pos - 1]) && format[pos - 1] != ' ') {
    return format.erase(pos - 1, 3);
  }
  std::size_t end = format.find_first_of("% ", pos + 2);
  return format.erase(pos, (end == std::string::npos ? format.size() : end) - pos);
}

// The text of the C library's current LC_TIME locale in UTF-8.
class TLocaleText {
 public:
  TLocaleText() {
    const char* name = setlocale(LC_TIME, nullptr);
    locale_t ctype = newlocale(LC_CTYPE_MASK, name != nullptr ? name : "C", locale_t{});
    if (ctype == locale_t{}) return;
    std::string codeset = nl_langinfo_l(CODESET, ctype);
    freelocale(ctype);
    if (codeset != "UTF-8" && codeset != "ANSI_X3.4-1968") {
      FConverter = iconv_open("UTF-8", codeset.c_str());
    }
  }
  ~TLocaleText() {
    if (FConverter != reinterpret_cast<iconv_t>(-1)) iconv_close(FConverter);
  }
  TLocaleText(const TLocaleText&) = delete;
  TLocaleText& operator=(const TLocaleText&) = delete;

  std::string Get(nl_item item) const { return ToUtf8(nl_langinfo(item)); }

 private:
  std::string ToUtf8(const char* text) const {
    std::string in = text;
    if (FConverter == reinterpret_cast<iconv_t>(-1) || in.empty()) return in;
    std::string out(in.size() * 4, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    iconv(FConverter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(FConverter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      return in;
    }
    out.resize(out.size() - outLeft);
    return out;
  }

  iconv_t FConverter = reinterpret_cast<iconv_t>(-1);
};

}  // namespace

std::string StrftimeToNotation(const std::string& format) {
  const std::string expanded = ExpandCompound(format);
  std::string out;
  std::size_t literalStart = 0;
  for (std::size_t i = 0; i < expanded.size(); ++i) {
    if (expanded[i] != '%') continue;
    AppendLiteral(out, std::string_view(expanded).substr(literalStart, i - literalStart));
    bool noPadding = false;
    std::size_t j = i + 1;
    // Flags, width and the E/O modifiers change nothing the notation can say,
    // except that "-" drops the leading zero.
    while (j < expanded.size() && std::string_view("_-0^#").find(expanded[j]) != std::string_view::npos) {
      noPadding = noPadding || expanded[j] == '-';
      ++j;
    }
    while (j < expanded.size() && expanded[j] >= '0' && expanded[j] <= '9') ++j;
    if (j < expanded.size() && (expanded[j] == 'E' || expanded[j] == 'O')) ++j;
    if (j == expanded.size()) {
      literalStart = i;
      break;
    }
    std::string element;
    switch (expanded[j]) {
      case 'Y': element = "yyyy"; break;
      case 'y': element = "yy"; break;
      case 'm': element = noPadding ? "m" : "mm"; break;
      case 'd': element = noPadding ? "d" : "dd"; break;
      case 'e': element = "d"; break;
      case 'b': case 'h': element = "mmm"; break;
      case 'B': element = "mmmm"; break;
      case 'a': element = "ddd"; break;
      case 'A': element = "dddd"; break;
      case 'H': case 'I': element = noPadding ? "h" : "hh"; break;
      case 'k': case 'l': element = "h"; break;
      case 'M': element = noPadding ? "n" : "nn"; break;
      case 'S': element = noPadding ? "s" : "ss"; break;
      case 'p': case 'P': element = "ampm"; break;
      case 'n': element = '\n'; break;
      case 't': element = '\t'; break;
      case '%': element = '%'; break;
      default: break;  // no counterpart (week numbers, time zone, ...): left out
    }
    // Two conversions of one letter side by side would read as one run.
    if (!element.empty() && !out.empty() && IsAsciiLetter(element[0]) &&
        AsciiUpper(out.back()) == AsciiUpper(element[0])) {
      out += "''";
    }
    out += element;
    i = j;
    literalStart = j + 1;
  }
  if (literalStart < expanded.size()) {
    AppendLiteral(out, std::string_view(expanded).substr(literalStart));
  }
  return out;
}

TLocaleInfo TLocaleInfo::FromCurrentLocale() {
  const TLocaleText text;
  TLocaleInfo info;
  for (int i = 0; i < 12; ++i) {
    info.ShortMonthNames[static_cast<std::size_t>(i)] = text.Get(static_cast<nl_item>(ABMON_1 + i));
    info.LongMonthNames[static_cast<std::size_t>(i)] = text.Get(static_cast<nl_item>(MON_1 + i));
  }
  for (int i = 0; i < 7; ++i) {
    info.ShortDayNames[static_cast<std::size_t>(i)] = text.Get(static_cast<nl_item>(ABDAY_1 + i));
    info.LongDayNames[static_cast<std::size_t>(i)] = text.Get(static_cast<nl_item>(DAY_1 + i));
  }
  const std::string dateFormat = ExpandCompound(text.Get(D_FMT));
  const std::string timeFormat = ExpandCompound(text.Get(T_FMT));
  info.DateSeparator = FirstSeparator(dateFormat, "/");
  info.TimeSeparator = FirstSeparator(timeFormat, ":");
  info.ShortDateFormat = StrftimeToNotation(dateFormat);
  // The C library has one date format; the long one adds the weekday and
  // shows the year with four digits.
  std::string longDate = dateFormat;
  for (std::size_t pos; (pos = longDate.find("%y")) != std::string::npos;) longDate[pos + 1] = 'Y';
  info.LongDateFormat = StrftimeToNotation("%A " + longDate);
  info.ShortTimeFormat = StrftimeToNotation(WithoutSeconds(timeFormat));
  info.LongTimeFormat = StrftimeToNotation(timeFormat);
  if (std::string am = text.Get(AM_STR); !am.empty()) info.TimeAMString = am;
  if (std::string pm = text.Get(PM_STR); !pm.empty()) info.TimePMString = pm;
  return info;
}

TDateTime TDateTime::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  TDateTime result;
  result.Year = local.tm_year + 1900;
  result.Month = local.tm_mon + 1;
  result.Day = local.tm_mday;
  result.Hour = local.tm_hour;
  result.Minute = local.tm_min;
  result.Second = local.tm_sec;
  result.Millisecond = static_cast<int>(now.tv_nsec / 1000000);
  result.DayOfWeek = local.tm_wday;
  return result;
}

std::string FormatDateTime(const std::string& format, const TDateTime& when,
                           const TLocaleInfo& locale) {
  std::string out;
  AppendFormatted(out, format, when, locale, 0);
  return out;
}

}  // namespace tagloom
