// The figure lines of the About window and the /proc readers behind them.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <time.h>

#include <memory>

#include "sysinfo/about_texts.h"
#include "sysinfo/sys_status.h"

namespace {

// The boot-time clock when this program started its tests.
const timespec TestStart = [] {
  // Runs during static initialization, before any test, so the time elapsed since then is a lower
  // bound for the age of the process.
  timespec t{};
  ::clock_gettime(CLOCK_BOOTTIME, &t);
  return t;
}();

// One row of the size table. GoogleTest finds PrintTo through the argument's type and uses it to
// show the parameter in its output.
struct TSizeCase {
  uint64_t Count;
  int Selector;
  const char* Text;
  friend void PrintTo(const TSizeCase& c, std::ostream* os) { *os << c.Count << "_selector" << c.Selector; }
};

class FormatSizeTest : public testing::TestWithParam<TSizeCase> {};

TEST_P(FormatSizeTest, WritesThePictureOfTheSelector) {
  EXPECT_EQ(info::FormatSize(GetParam().Count, GetParam().Selector), GetParam().Text);
}

// KB figures are rounded, not cut: 1535 / 1024 is 1.499 and gives 1, while 1536 / 1024 is 1.5 and
// gives 2. MB figures round to two decimals: 5242 bytes are 0.004999 MB and give 0.00, 5243 are
// 0.0050001 and give 0.01. Selectors -1 and 9 give the same MB form as 3. The largest 64-bit count
// rounds up to 2^54 KB, so adding half a unit before dividing must not overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatSizeTest,
    testing::Values(TSizeCase{1536000, 0, "1,536,000"}, TSizeCase{1536000, 1, "1,536,000 B"},
                    TSizeCase{1536000, 2, "1,500 KB"}, TSizeCase{1536000, 3, "1.46 MB"},
                    TSizeCase{1536000, -1, "1.46 MB"}, TSizeCase{1535, 2, "1 KB"},
                    TSizeCase{1536, 2, "2 KB"}, TSizeCase{511, 2, "0 KB"}, TSizeCase{0, 0, "0"},
                    TSizeCase{999, 0, "999"}, TSizeCase{1000, 0, "1,000"},
                    TSizeCase{5242, 9, "0.00 MB"}, TSizeCase{5243, 9, "0.01 MB"},
                    TSizeCase{1048576000, 3, "1,000.00 MB"},
                    // 64-bit figures are not cut to 32 bits
                    TSizeCase{uint64_t{1} << 47, 2, "137,438,953,472 KB"},
                    TSizeCase{18446744073709551615ull, 0, "18,446,744,073,709,551,615"},
                    TSizeCase{18446744073709551615ull, 2, "18,014,398,509,481,984 KB"}));

struct TDurationCase {
  int32_t Seconds;
  const char* Text;
  friend void PrintTo(const TDurationCase& c, std::ostream* os) { *os << c.Seconds << "s"; }
};

class FormatDurationTest : public testing::TestWithParam<TDurationCase> {};

TEST_P(FormatDurationTest, WritesHoursMinutesSeconds) {
  EXPECT_EQ(info::FormatDuration(GetParam().Seconds), GetParam().Text);
}

// Hours are neither padded nor wrapped into days: 100000 = 27 * 3600 + 46 * 60 + 40. The last row
// is the largest int32_t: 596523 * 3600 leaves 847 seconds, which are 14:07.
INSTANTIATE_TEST_SUITE_P(Table, FormatDurationTest,
                         testing::Values(TDurationCase{0, "0:00:00"}, TDurationCase{3, "0:00:03"},
                                         TDurationCase{59, "0:00:59"}, TDurationCase{60, "0:01:00"},
                                         TDurationCase{3725, "1:02:05"},
                                         TDurationCase{100000, "27:46:40"},
                                         TDurationCase{2147483647, "596523:14:07"}));

// The match is case-sensitive and removes a single "Microsoft "; a text without it comes back
// unchanged.
TEST(OsVersionLabelText, RemovesOnlyTheFirstMaker) {
  EXPECT_EQ(info::OsVersionLabelText("Microsoft Windows XP Professional Service Pack 2 (Build 2600)"),
            "Windows XP Professional Service Pack 2 (Build 2600)");
  EXPECT_EQ(info::OsVersionLabelText("Microsoft Windows"), "Windows");
  EXPECT_EQ(info::OsVersionLabelText("Debian GNU/Linux 12 (bookworm)"), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(info::OsVersionLabelText("Microsoft Microsoft Windows"), "Microsoft Windows");
  EXPECT_EQ(info::OsVersionLabelText("microsoft Windows"), "microsoft Windows");
}

// The two figures within each line differ, so swapped fields would show in the text.
TEST(FormatStatusLines, FillsTheNineLines) {
  info::TMemoryStatus m;
  m.AvailPhys = 1536000;
  m.TotalPhys = 8ull << 30;
  m.AvailPageFile = 1024;
  m.TotalPageFile = 2048;
  // 100 MiB below the total: 137,438,953,472 KB less 102,400 KB is the 137,438,851,072 KB expected
  // below.
  m.AvailVirtual = (uint64_t{1} << 47) - (100ull << 20);
  m.TotalVirtual = uint64_t{1} << 47;
  info::TProcessMemoryCounters c;
  c.PageFaultCount = 123456;
  c.WorkingSetSize = 10 << 20;
  c.PeakWorkingSetSize = 12 << 20;
  // 1535 and 1536 lie on either side of the rounding limit, so the line must read 1 KB and 2 KB.
  c.PagefileUsage = 1535;
  c.PeakPagefileUsage = 1536;
  c.QuotaPagedPoolUsage = 1024;
  c.QuotaPeakPagedPoolUsage = 2048;
  c.QuotaNonPagedPoolUsage = 3072;
  c.QuotaPeakNonPagedPoolUsage = 4096;
  // The values appear as Kernel, User and Process, in this order.
  const info::TProcessTimes t{3, 100000, 3725};

  const info::TStatusLines l = info::FormatStatusLines(m, c, t);
  EXPECT_EQ(l.Phys, "Free Physical Memory:1,500 KB; Total:8,388,608 KB");
  EXPECT_EQ(l.PageFile, "Free Paging File:1 KB; Total:2 KB");
  EXPECT_EQ(l.Virtual, "Free Virtual Memory:137,438,851,072 KB; Total:137,438,953,472 KB");
  EXPECT_EQ(l.WorkingSetSize, "Memory Usage:10,240 KB; Peak:12,288 KB");
  EXPECT_EQ(l.PageFaultCount, "Page Fault:123,456");
  EXPECT_EQ(l.PagefileUsage, "Pagefile Usage:1 KB; Peak:2 KB");
  EXPECT_EQ(l.PagedPoolUsage, "Paged Pool Usage:1 KB; Peak:2 KB");
  EXPECT_EQ(l.NonPagedPoolUsage, "NonPaged Pool Usage:3 KB; Peak:4 KB");
  EXPECT_EQ(l.ProcessTime, "Kernel:0:00:03; User:27:46:40; Process:1:02:05");
}

// Value-initialized structures stand for readings that failed; the lines must still be complete,
// with zeros in place of figures.
TEST(FormatStatusLines, CountersThatCannotBeHadShowAsZeros) {
  const info::TStatusLines l = info::FormatStatusLines({}, {}, {});
  EXPECT_EQ(l.WorkingSetSize, "Memory Usage:0 KB; Peak:0 KB");
  EXPECT_EQ(l.PageFaultCount, "Page Fault:0");
  EXPECT_EQ(l.PagedPoolUsage, "Paged Pool Usage:0 KB; Peak:0 KB");
  EXPECT_EQ(l.ProcessTime, "Kernel:0:00:00; User:0:00:00; Process:0:00:00");
}

TEST(ProcKiloBytes, FindsTheKeyAtALineStart) {
  // The blanks before the figures vary, and the last line has no line break, so the parser may
  // rely on neither.
  const std::string status =
      "Name:\tabout\nVmPeak:\t  300000 kB\nVmSize:\t  250000 kB\nVmRSS:\t   12 kB\n"
      "RssAnon:\t    8 kB\nVmHWM:\t 5000000000 kB";
  // The file's kB are units of 1024 bytes, and the result is in bytes.
  EXPECT_EQ(info::ProcKiloBytes(status, "VmPeak"), 300000ull * 1024);
  EXPECT_EQ(info::ProcKiloBytes(status, "VmRSS"), 12ull * 1024);
  EXPECT_EQ(info::ProcKiloBytes(status, "VmHWM"), 5000000000ull * 1024);  // no 32-bit cut
  // "Anon" occurs only as the tail of "RssAnon", so a plain substring search would wrongly return
  // 8 kB.
  EXPECT_EQ(info::ProcKiloBytes(status, "Anon"), 0u);                       // only whole keys
  EXPECT_EQ(info::ProcKiloBytes(status, "VmSwap"), 0u);
  EXPECT_EQ(info::ProcKiloBytes("", "VmRSS"), 0u);
}

TEST(ProcStatField, CountsFieldsAfterTheCommandName) {
  // A command name may hold blanks and ")"; fields are counted behind the last ")".
  const std::string stat = "4242 (a) b (c)) S 1 4242 4242 0 -1 4194560 777 0 33 0 5 6 0 0 20 0 1 0 98765 1000";
  // Fields count from 1: the process number is 1, the name in parentheses is 2, and "S" is 3.
  // Counting on from there, 777 is field 10 and 98765 is field 22.
  EXPECT_EQ(info::ProcStatField(stat, 3), 0u);  // "S" is not a number
  EXPECT_EQ(info::ProcStatField(stat, 4), 1u);
  EXPECT_EQ(info::ProcStatField(stat, 10), 777u);
  EXPECT_EQ(info::ProcStatField(stat, 12), 33u);
  EXPECT_EQ(info::ProcStatField(stat, 22), 98765u);
  // Past the last field the result is 0, as it is for a text without a command name.
  EXPECT_EQ(info::ProcStatField(stat, 40), 0u);
  EXPECT_EQ(info::ProcStatField("garbage", 10), 0u);
}

TEST(ReadProcessMemoryCounters, SeesThisProcessTouchFreshMemory) {
  const info::TProcessMemoryCounters before = info::ReadProcessMemoryCounters();
  // Zero is what a failed reading would give, and the comparisons after it would then prove
  // little.
  ASSERT_GT(before.WorkingSetSize, 0u);
  EXPECT_GE(before.PeakWorkingSetSize, before.WorkingSetSize);
  EXPECT_GT(before.PagefileUsage, 0u);
  EXPECT_GE(before.PeakPagefileUsage, before.PagefileUsage);
  EXPECT_EQ(before.QuotaPagedPoolUsage, 0u);

  // 32 MiB written page by page: every page is a fresh fault and joins the working set.
  constexpr size_t size = 32 << 20;
  const std::unique_ptr<char[]> block(new char[size]);
  // new char[size] leaves the bytes uninitialized, so the writes are what bring the pages in. One
  // byte in every 4096 is enough to touch each page of that size.
  for (size_t i = 0; i < size; i += 4096) block[i] = static_cast<char>(i);
  const info::TProcessMemoryCounters after = info::ReadProcessMemoryCounters();
  // 32 MiB hold 8192 pages of 4096 bytes; only half as many new faults are demanded, which leaves
  // room for pages that were already present.
  EXPECT_GE(after.PageFaultCount, before.PageFaultCount + size / 4096 / 2);
  // The peak is compared rather than the current size, because the system may take pages back
  // before the second reading. At least 16 MiB of growth must show.
  EXPECT_GE(after.PeakWorkingSetSize, before.WorkingSetSize + size / 2);
}

TEST(ReadMemoryStatus, GivesFreeWithinTotal) {
  const info::TMemoryStatus m = info::ReadMemoryStatus();
  ASSERT_GT(m.TotalPhys, 0u);
  EXPECT_LE(m.AvailPhys, m.TotalPhys);
  // Not strictly less, so a machine without swap, where both figures may be 0, passes too.
  EXPECT_LE(m.AvailPageFile, m.TotalPageFile);
  EXPECT_EQ(m.TotalVirtual, info::AddressSpaceSize());
  EXPECT_LE(m.AvailVirtual, m.TotalVirtual);
}

TEST(ReadProcessTimes, CountsUserTimeSpent) {
  // Spend user time until getrusage counts at least one whole second, so that
  // a reading that loses the user time or takes the wrong field shows.
  volatile uint64_t sink = 0;
  rusage usage{};
  for (;;) {
    // A failing call ends the test here instead of leaving the loop to spin forever.
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    if (usage.ru_utime.tv_sec >= 1) break;
    // `sink` is volatile, so the compiler must keep the additions that use up the time.
    for (int i = 0; i < 1000000; ++i) sink = sink + static_cast<uint64_t>(i);
  }
  // The reading lies between two readings of this process's own clocks taken
  // around it, however fast or busy the machine is.
  timespec ageBefore{}, ageAfter{};
  rusage before{}, after{};
  // The readings are nested, with the boot clock outermost and getrusage next to the call under
  // test. CPU time and boot time never run backwards, so the values before and after bound the
  // result.
  ASSERT_EQ(::clock_gettime(CLOCK_BOOTTIME, &ageBefore), 0);
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &before), 0);
  const info::TProcessTimes t = info::ReadProcessTimes();
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &after), 0);
  ASSERT_EQ(::clock_gettime(CLOCK_BOOTTIME, &ageAfter), 0);

  // Whole seconds are compared, so the tested reading must cut fractions off as tv_sec does;
  // rounding up could exceed the later bound.
  EXPECT_GE(t.User, before.ru_utime.tv_sec);
  EXPECT_LE(t.User, after.ru_utime.tv_sec);
  EXPECT_GE(t.User, 1);
  EXPECT_GE(t.Kernel, before.ru_stime.tv_sec);
  EXPECT_LE(t.Kernel, after.ru_stime.tv_sec);
  // A process is older than its CPU time and than the time since its tests began ...
  EXPECT_GE(t.SinceCreation, t.User + t.Kernel - 1);
  // The one second of slack covers the cut fractions: a start at 10.9 and a reading at 12.1 give
  // 12 - 10 - 1 = 1, although 1.2 seconds passed.
  EXPECT_GE(t.SinceCreation, ageBefore.tv_sec - TestStart.tv_sec - 1);
  // ... and not older than the machine's time since boot.
  EXPECT_LE(t.SinceCreation, ageAfter.tv_sec);
}

}  // namespace
