#pragma once
// Memory and process figures of this machine and process, read from /proc and
// getrusage. A figure that cannot be had, or that Linux does not keep, is 0.

#include <cstdint>
#include <string>

namespace info {

// The machine's memory, in bytes.
struct TMemoryStatus {
  uint64_t AvailPhys = 0, TotalPhys = 0;          // MemAvailable, MemTotal
  uint64_t AvailPageFile = 0, TotalPageFile = 0;  // SwapFree, SwapTotal
  uint64_t AvailVirtual = 0, TotalVirtual = 0;    // this process's address space
};

// This process's memory counters, in bytes but for the fault count.
struct TProcessMemoryCounters {
  uint64_t PageFaultCount = 0;                               // minor + major faults
  uint64_t WorkingSetSize = 0, PeakWorkingSetSize = 0;       // VmRSS, VmHWM
  uint64_t QuotaPagedPoolUsage = 0, QuotaPeakPagedPoolUsage = 0;        // none on Linux
  uint64_t QuotaNonPagedPoolUsage = 0, QuotaPeakNonPagedPoolUsage = 0;  // none on Linux
  uint64_t PagefileUsage = 0, PeakPagefileUsage = 0;         // VmData, VmPeak
};

// This process's times, in whole seconds.
struct TProcessTimes {
  int64_t Kernel = 0, User = 0;
  int64_t SinceCreation = 0;
};

// A "Key: value kB" figure of a /proc/meminfo or /proc/<pid>/status text in
// bytes; 0 when the key is missing.
uint64_t ProcKiloBytes(const std::string& text, const std::string& key);

// Field `number` (counted from 1 as in proc(5)) of a /proc/<pid>/stat text;
// the command name in parentheses may hold blanks and parentheses. 0 when the
// field is missing or not a number.
uint64_t ProcStatField(const std::string& text, int number);

// The size of a process's address space: RLIMIT_AS when it is set, else the
// user half of a 64-bit address space (2^47 bytes; 3 GiB on 32 bits).
uint64_t AddressSpaceSize();

TMemoryStatus ReadMemoryStatus();
TProcessMemoryCounters ReadProcessMemoryCounters();
TProcessTimes ReadProcessTimes();

}  // namespace info
