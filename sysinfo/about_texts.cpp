/*
 * Turns memory, process and time figures into display text, using integer arithmetic and fixed
 * separators so that neither the locale nor floating-point rounding can change a digit.
 * FormatStatusLines builds the lines: byte counts pass through Kb, and times through Seconds,
 * which first narrows them to the range FormatDuration takes. No figure is kept between calls.
 */
#include "sysinfo/about_texts.h"

#include <cstdio>
#include <limits>

namespace info {

namespace {

std::string GroupThousands(uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right, so an insertion never shifts the places still to come: 1234567 becomes
  // 1234,567 and then 1,234,567. Three digits or fewer get no comma.
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

// count / divisor rounded half away from zero, without overflow.
uint64_t DivideRounded(unsigned __int128 count, unsigned __int128 divisor) {
  // Adding half the divisor makes the truncating division round: for 1024, 1536 gives 2048 / 1024
  // = 2, while 1535 gives 1.
  return static_cast<uint64_t>((count + divisor / 2) / divisor);
}

// `format` with its two "%s" filled by `a` and `b`; the values are not scanned.
std::string Format(const std::string& format, const std::string& a, const std::string& b) {
  // `format` must hold both marks; if one is missing, replace gets npos as its position and throws
  // std::out_of_range.
  std::string text = format;
  const size_t first = text.find("%s");
  text.replace(first, 2, a);
  text.replace(text.find("%s", first + a.size()), 2, b);
  return text;
}

std::string Kb(uint64_t bytes) { return FormatSize(bytes, 2); }

// Clamps before the cast, which would otherwise change a value that does not fit 32 bits. A
// negative time shows as 0:00:00, and the longest shown is 596523:14:07.
std::string Seconds(int64_t seconds) {
  const int64_t max = std::numeric_limits<int32_t>::max();
  return FormatDuration(static_cast<int32_t>(seconds < 0 ? 0 : seconds > max ? max : seconds));
}

}  // namespace

std::string FormatSize(uint64_t count, int selector) {
  switch (selector) {
    case 0: return GroupThousands(count);
    case 1: return GroupThousands(count) + " B";
    case 2: return GroupThousands(DivideRounded(count, 1024)) + " KB";
    default: {
      // Widened before the multiplication, since count * 100 can exceed 64 bits. Rounding once, in
      // hundredths, lets a carry reach the whole part: 1572864 bytes give 150, shown as "1.50 MB",
      // and 199.9 hundredths become 200, shown as "2.00 MB".
      const uint64_t hundredths = DivideRounded(static_cast<unsigned __int128>(count) * 100, 1024 * 1024);
      char decimals[4];
      std::snprintf(decimals, sizeof decimals, "%02u", static_cast<unsigned>(hundredths % 100));
      return GroupThousands(hundredths / 100) + "." + decimals + " MB";
    }
  }
}

std::string FormatDuration(int32_t seconds) {
  const int32_t s = seconds % 60;
  // For 3725 seconds, s is 5 and minutes is 62, which prints as 1:02:05.
  const int32_t minutes = (seconds - s) / 60;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%2.2d:%2.2d", minutes / 60, minutes % 60, s);
  return text;
}

std::string OsVersionLabelText(const std::string& description) {
  static const std::string maker = "Microsoft ";
  std::string text = description;
  if (const size_t at = text.find(maker); at != std::string::npos) text.erase(at, maker.size());
  return text;
}

TStatusLines FormatStatusLines(const TMemoryStatus& m, const TProcessMemoryCounters& c,
                               const TProcessTimes& t) {
  TStatusLines l;
  l.Phys = Format("Free Physical Memory:%s; Total:%s", Kb(m.AvailPhys), Kb(m.TotalPhys));
  l.PageFile = Format("Free Paging File:%s; Total:%s", Kb(m.AvailPageFile), Kb(m.TotalPageFile));
  l.Virtual = Format("Free Virtual Memory:%s; Total:%s", Kb(m.AvailVirtual), Kb(m.TotalVirtual));
  l.WorkingSetSize = Format("Memory Usage:%s; Peak:%s", Kb(c.WorkingSetSize), Kb(c.PeakWorkingSetSize));
  // A number of events, not of bytes, hence selector 0 and no unit.
  l.PageFaultCount = "Page Fault:" + FormatSize(c.PageFaultCount, 0);
  l.PagefileUsage = Format("Pagefile Usage:%s; Peak:%s", Kb(c.PagefileUsage), Kb(c.PeakPagefileUsage));
  l.PagedPoolUsage =
      Format("Paged Pool Usage:%s; Peak:%s", Kb(c.QuotaPagedPoolUsage), Kb(c.QuotaPeakPagedPoolUsage));
  l.NonPagedPoolUsage = Format("NonPaged Pool Usage:%s; Peak:%s", Kb(c.QuotaNonPagedPoolUsage),
                               Kb(c.QuotaPeakNonPagedPoolUsage));
  l.ProcessTime = "Kernel:" + Seconds(t.Kernel) + "; User:" + Seconds(t.User) +
                  "; Process:" + Seconds(t.SinceCreation);
  return l;
}

}  // namespace info
