#pragma once
// The texts of the About window's figure lines, built from the figures alone
// so that they can be checked without a window.

#include <cstdint>
#include <string>

#include "sysinfo/sys_status.h"

namespace info {

// `count` with a unit selector:
//   0: "#,##0"   1: "#,##0 B"   2: count / 1024, "#,##0 KB"
//   any other: count / 1024 / 1024, "#,##0.00 MB"
// Rounded to the last digit shown, halves away from zero; the thousands are
// grouped with "," and the decimals follow a ".", whatever the locale.
std::string FormatSize(uint64_t count, int selector);

// "h:mm:ss" of a number of seconds; the hours are not limited to 24.
std::string FormatDuration(int32_t seconds);

// The OS description as the About window shows it: the first "Microsoft "
// removed, any later one kept.
std::string OsVersionLabelText(const std::string& description);

// The nine figure lines of the About window.
struct TStatusLines {
  std::string Phys, PageFile, Virtual;
  std::string WorkingSetSize, PageFaultCount, PagefileUsage;
  std::string PagedPoolUsage, NonPagedPoolUsage, ProcessTime;
};

TStatusLines FormatStatusLines(const TMemoryStatus& memory, const TProcessMemoryCounters& counters,
                               const TProcessTimes& times);

}  // namespace info
