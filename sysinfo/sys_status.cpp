#include "sysinfo/sys_status.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <fstream>
#include <sstream>

namespace info {

namespace {

std::string ReadProcFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The unsigned decimal number at `pos`, or 0.
uint64_t NumberAt(const std::string& text, size_t pos) {
  uint64_t n = 0;
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos)
    n = n * 10 + static_cast<uint64_t>(text[pos] - '0');
  return n;
}

}  // namespace

uint64_t ProcKiloBytes(const std::string& text, const std::string& key) {
  const std::string head = key + ":";
  for (size_t line = 0; line < text.size();) {
    if (text.compare(line, head.size(), head) == 0) {
      const size_t digits = text.find_first_not_of(" \t", line + head.size());
      return digits == std::string::npos ? 0 : NumberAt(text, digits) * 1024;
    }
    const size_t end = text.find('\n', line);
    if (end == std::string::npos) break;
    line = end + 1;
  }
  return 0;
}

uint64_t ProcStatField(const std::string& text, int number) {
  // Field 2 is "(comm)"; the fields after it start behind its last ")".
  const size_t close = text.rfind(')');
  if (close == std::string::npos || number < 3) return 0;
  std::istringstream rest(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= number; ++i)
    if (!(rest >> field)) return 0;
  return std::isdigit(static_cast<unsigned char>(field[0])) ? NumberAt(field, 0) : 0;
}

uint64_t AddressSpaceSize() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return static_cast<uint64_t>(limit.rlim_cur);
  return sizeof(void*) == 8 ? uint64_t{1} << 47 : uint64_t{3} << 30;
}

TMemoryStatus ReadMemoryStatus() {
  const std::string meminfo = ReadProcFile("/proc/meminfo");
  TMemoryStatus s;
  s.AvailPhys = ProcKiloBytes(meminfo, "MemAvailable");
  s.TotalPhys = ProcKiloBytes(meminfo, "MemTotal");
  s.AvailPageFile = ProcKiloBytes(meminfo, "SwapFree");
  s.TotalPageFile = ProcKiloBytes(meminfo, "SwapTotal");
  s.TotalVirtual = AddressSpaceSize();
  const uint64_t used = ProcKiloBytes(ReadProcFile("/proc/self/status"), "VmSize");
  s.AvailVirtual = used < s.TotalVirtual ? s.TotalVirtual - used : 0;
  return s;
}

TProcessMemoryCounters ReadProcessMemoryCounters() {
  const std::string status = ReadProcFile("/proc/self/status");
  const std::string stat = ReadProcFile("/proc/self/stat");
  TProcessMemoryCounters c;
  c.PageFaultCount = ProcStatField(stat, 10) + ProcStatField(stat, 12);  // minflt + majflt
  c.WorkingSetSize = ProcKiloBytes(status, "VmRSS");
  c.PeakWorkingSetSize = ProcKiloBytes(status, "VmHWM");
  // Linux keeps no peak of the private data; the peak of the whole address
  // space is the nearest figure it has.
  c.PagefileUsage = ProcKiloBytes(status, "VmData");
  c.PeakPagefileUsage = ProcKiloBytes(status, "VmPeak");
  return c;
}

TProcessTimes ReadProcessTimes() {
  TProcessTimes t;
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) == 0) {
    t.Kernel = usage.ru_stime.tv_sec;
    t.User = usage.ru_utime.tv_sec;
  }
  // The start time counts clock ticks since boot on the boot-time clock, so
  // the age is taken on that clock too and a change of the wall clock does
  // not move it.
  const long ticks = ::sysconf(_SC_CLK_TCK);
  const uint64_t started = ProcStatField(ReadProcFile("/proc/self/stat"), 22);
  timespec now{};
  if (ticks > 0 && started > 0 && ::clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
    const int64_t startSeconds = static_cast<int64_t>(started / static_cast<uint64_t>(ticks));
    const int64_t startRest = static_cast<int64_t>(started % static_cast<uint64_t>(ticks));
    // whole seconds of (now - start), with the start's fraction of a second
    int64_t age = now.tv_sec - startSeconds;
    if (now.tv_nsec < startRest * (1000000000 / ticks)) --age;
    t.SinceCreation = age > 0 ? age : 0;
  }
  return t;
}

}  // namespace info
