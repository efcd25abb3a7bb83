// The operating-system descriptions, fed with version records and registry
// answers, one row a case.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "sysinfo/os_version.h"

namespace {

using info::TOSVersionInfo;
using info::TRegistryAnswers;

// Platform ids as the records carry them. PlatformName is expected to turn 1 into "Windows 95" and
// 2 into "Windows NT"; the Win32s rows pass a plain 0.
constexpr uint32_t Win95 = 1;
constexpr uint32_t PlatformNT = 2;

// Builds a record field by field, so the rows do not depend on the order of the members in
// TOSVersionInfo. The defaults suit the 95 family and the basic rows. A row without the extended
// part has to spell out the two zeros before it can pass false.
TOSVersionInfo Record(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build,
                      std::string servicePack, uint8_t productType = 0, uint16_t suite = 0,
                      bool extended = true) {
  TOSVersionInfo r;
  r.PlatformId = platform;
  r.MajorVersion = major;
  r.MinorVersion = minor;
  // The build is kept whole here, because the two texts treat it differently. The detailed one
  // shows the low 16 bits, so 0x12340A28 is expected as 0x0A28 = 2600, while the basic one shows
  // all 32 bits.
  r.BuildNumber = build;
  // The text goes in untrimmed, since blanks matter in the 95 family: " C" is expected to give
  // OSR2, but "C" without the leading blank is not.
  r.ServicePack = std::move(servicePack);
  // In the rows below 1 is a workstation, 3 a server and 2 a domain controller. Type 2 gets no
  // edition text, and neither does a value such as 7.
  r.ProductType = productType;
  // Most suite bits are expected to be tested singly and in order: on a 5.2 server 0x0082 gives
  // Datacenter although 0x0002 alone means Enterprise. Web is the exception, as the whole mask has
  // to equal 0x0400: 0x0410 falls through to Standard.
  r.SuiteMask = suite;
  // Chooses the source of the edition. When true, product type and suite mask decide, and a
  // registry answer such as LANMANNT changes nothing; when false, the registry's product type
  // decides.
  r.Extended = extended;
  return r;
}

// One row for DetailedOSVersionText. It is an aggregate filled by position, so a new or moved
// member means changing all the rows.
struct TDetailedCase {
  // Becomes the last part of the test's name through the lambda of each instantiation. GoogleTest
  // wants such names unique within one instantiation and made of letters, digits and underscores
  // only.
  const char* Name;
  TOSVersionInfo Record;
  // What the registry would answer: an optional product type, then whether the hotfix that turns
  // Service Pack 6 into 6a is present.
  TRegistryAnswers Registry;
  // Compared in full, so blanks count. An empty service pack leaves two blanks before "(Build",
  // and several 95 family texts end with a blank.
  const char* Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing row would be shown as raw bytes instead of its name.
void PrintTo(const TDetailedCase& c, std::ostream* os) { *os << c.Name; }

// Carries only the parameter. Several instantiations share this fixture, and their prefixes keep
// the test names apart, as in Windows95Family/Detailed.DescribesTheRecord/95.
class Detailed : public testing::TestWithParam<TDetailedCase> {};

TEST_P(Detailed, DescribesTheRecord) {
  EXPECT_EQ(GetParam().Expected, info::DetailedOSVersionText(GetParam().Record, GetParam().Registry));
}

// No product type and no hotfix. A row with an extended record can still expect a full text,
// because its edition does not come from the registry.
const TRegistryAnswers NoRegistry{};
// The hotfix without a product type. It is expected to turn "Service Pack 6" into "Service Pack
// 6a" on version 4.0 only; on 5.0 the text stays as it was.
const TRegistryAnswers Hotfix{std::nullopt, true};
// An empty text is still an answer, unlike std::nullopt. For a 4.0 record without the extended
// part, "" is expected to give "Microsoft Windows NT 4.0  (Build 1381)", whereas no answer ends
// the text right after "Microsoft Windows NT ".
TRegistryAnswers ProductType(std::string text, bool hotfix = false) { return {std::move(text), hotfix}; }

// Windows 95 family: the text alone, never a build number.
INSTANTIATE_TEST_SUITE_P(Windows95Family, Detailed, testing::Values(
    TDetailedCase{"95", Record(Win95, 4, 0, 950, ""), NoRegistry, "Microsoft Windows 95 "},
    TDetailedCase{"95_C", Record(Win95, 4, 0, 1111, " C"), NoRegistry, "Microsoft Windows 95 OSR2 "},
    TDetailedCase{"95_B", Record(Win95, 4, 0, 1111, " B"), NoRegistry, "Microsoft Windows 95 OSR2 "},
    TDetailedCase{"95_A", Record(Win95, 4, 0, 1111, " A"), NoRegistry, "Microsoft Windows 95 "},
    TDetailedCase{"95_C_first", Record(Win95, 4, 0, 1111, "C"), NoRegistry, "Microsoft Windows 95 "},
    TDetailedCase{"95_lower_b", Record(Win95, 4, 0, 1111, " b"), NoRegistry, "Microsoft Windows 95 "},
    TDetailedCase{"98", Record(Win95, 4, 10, 1998, ""), NoRegistry, "Microsoft Windows 98 "},
    TDetailedCase{"98_SE", Record(Win95, 4, 10, 2222, " A "), NoRegistry, "Microsoft Windows 98 SE "},
    TDetailedCase{"98_B", Record(Win95, 4, 10, 2222, " B"), NoRegistry, "Microsoft Windows 98 "},
    TDetailedCase{"Me", Record(Win95, 4, 90, 3000, " A"), NoRegistry,
                 "Microsoft Windows Millennium Edition"},
    TDetailedCase{"4_3", Record(Win95, 4, 3, 1, ""), NoRegistry, "Unknown"},
    TDetailedCase{"5_0", Record(Win95, 5, 0, 1, ""), NoRegistry, "Unknown"},
    TDetailedCase{"3_95", Record(Win95, 3, 95, 1, ""), NoRegistry, "Unknown"}),
    [](const auto& info) { return std::string(info.param.Name); });

// NT names, with product type 2 so that no edition stands between name and build.
INSTANTIATE_TEST_SUITE_P(NtNames, Detailed, testing::Values(
    TDetailedCase{"5_2", Record(PlatformNT, 5, 2, 3790, "Service Pack 1", 2), NoRegistry,
                 "Microsoft Windows .NET Server 2003 family, Service Pack 1 (Build 3790)"},
    TDetailedCase{"5_1", Record(PlatformNT, 5, 1, 2600, "Service Pack 3", 2), NoRegistry,
                 "Microsoft Windows XP Service Pack 3 (Build 2600)"},
    TDetailedCase{"5_0", Record(PlatformNT, 5, 0, 2195, "Service Pack 4", 2), NoRegistry,
                 "Microsoft Windows 2000 Service Pack 4 (Build 2195)"},
    TDetailedCase{"4_0", Record(PlatformNT, 4, 0, 1381, "Service Pack 3", 2), NoRegistry,
                 "Microsoft Windows NT Service Pack 3 (Build 1381)"},
    TDetailedCase{"3_51", Record(PlatformNT, 3, 51, 1057, "", 2), NoRegistry,
                 "Microsoft Windows NT  (Build 1057)"},
    TDetailedCase{"5_3", Record(PlatformNT, 5, 3, 4000, "", 2), NoRegistry,
                 "Windows NT product family?  (Build 4000)"},
    TDetailedCase{"6_0", Record(PlatformNT, 6, 0, 6002, "Service Pack 2", 2), NoRegistry,
                 "Windows NT product family? Service Pack 2 (Build 6002)"},
    TDetailedCase{"10_0", Record(PlatformNT, 10, 0, 19045, "", 2), NoRegistry,
                 "Windows NT product family?  (Build 19045)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Editions of the extended record: the first matching row wins.
INSTANTIATE_TEST_SUITE_P(NtEditions, Detailed, testing::Values(
    TDetailedCase{"ws_4_0", Record(PlatformNT, 4, 0, 1381, "Service Pack 4", 1, 0x0200), NoRegistry,
                 "Microsoft Windows NT Workstation 4.0 Service Pack 4 (Build 1381)"},
    TDetailedCase{"ws_home", Record(PlatformNT, 5, 1, 2600, "Service Pack 1", 1, 0x0200), NoRegistry,
                 "Microsoft Windows XP Home Edition Service Pack 1 (Build 2600)"},
    TDetailedCase{"ws_pro", Record(PlatformNT, 5, 1, 2600, "Service Pack 2", 1, 0x0000), NoRegistry,
                 "Microsoft Windows XP Professional Service Pack 2 (Build 2600)"},
    TDetailedCase{"ws_pro_2000", Record(PlatformNT, 5, 0, 2195, "", 1, 0x0002), NoRegistry,
                 "Microsoft Windows 2000 Professional  (Build 2195)"},
    TDetailedCase{"ws_6_2_two_blanks", Record(PlatformNT, 6, 2, 9200, "", 1), NoRegistry,
                 "Windows NT product family? Professional  (Build 9200)"},
    TDetailedCase{"ws_home_6_1", Record(PlatformNT, 6, 1, 7601, "Service Pack 1", 1, 0x0300), NoRegistry,
                 "Windows NT product family? Home Edition Service Pack 1 (Build 7601)"},
    TDetailedCase{"srv_5_2_datacenter", Record(PlatformNT, 5, 2, 3790, "", 3, 0x0082), NoRegistry,
                 "Microsoft Windows .NET Server 2003 family, Datacenter Edition  (Build 3790)"},
    TDetailedCase{"srv_5_2_enterprise", Record(PlatformNT, 5, 2, 3790, "", 3, 0x0402), NoRegistry,
                 "Microsoft Windows .NET Server 2003 family, Enterprise Edition  (Build 3790)"},
    TDetailedCase{"srv_5_2_web", Record(PlatformNT, 5, 2, 3790, "", 3, 0x0400), NoRegistry,
                 "Microsoft Windows .NET Server 2003 family, Web Edition  (Build 3790)"},
    TDetailedCase{"srv_5_2_blade_and_more", Record(PlatformNT, 5, 2, 3790, "", 3, 0x0410), NoRegistry,
                 "Microsoft Windows .NET Server 2003 family, Standard Edition  (Build 3790)"},
    TDetailedCase{"srv_5_2_standard", Record(PlatformNT, 5, 2, 3790, "Service Pack 2", 3, 0), NoRegistry,
                 "Microsoft Windows .NET Server 2003 family, Standard Edition Service Pack 2 (Build 3790)"},
    TDetailedCase{"srv_5_0_datacenter_first", Record(PlatformNT, 5, 0, 2195, "", 3, 0x0082), NoRegistry,
                 "Microsoft Windows 2000 Datacenter Server  (Build 2195)"},
    TDetailedCase{"srv_5_0_advanced", Record(PlatformNT, 5, 0, 2195, "", 3, 0x0002), NoRegistry,
                 "Microsoft Windows 2000 Advanced Server  (Build 2195)"},
    TDetailedCase{"srv_5_0_plain", Record(PlatformNT, 5, 0, 2195, "", 3, 0x0400), NoRegistry,
                 "Microsoft Windows 2000 Server  (Build 2195)"},
    TDetailedCase{"srv_6_0_enterprise", Record(PlatformNT, 6, 0, 6001, "", 3, 0x0002), NoRegistry,
                 "Windows NT product family? Server 4.0, Enterprise Edition  (Build 6001)"},
    TDetailedCase{"srv_4_0", Record(PlatformNT, 4, 0, 1381, "Service Pack 6a", 3, 0), NoRegistry,
                 "Microsoft Windows NT Server 4.0 Service Pack 6a (Build 1381)"},
    TDetailedCase{"srv_5_1_other_version", Record(PlatformNT, 5, 1, 2600, "", 3, 0x0080), NoRegistry,
                 "Microsoft Windows XP Server 4.0  (Build 2600)"},
    TDetailedCase{"domain_controller_5_0", Record(PlatformNT, 5, 0, 2195, "Service Pack 3", 2, 0x0082),
                 NoRegistry, "Microsoft Windows 2000 Service Pack 3 (Build 2195)"},
    TDetailedCase{"unknown_type", Record(PlatformNT, 5, 1, 2600, "", 7), NoRegistry,
                 "Microsoft Windows XP  (Build 2600)"},
    // The registry is not asked for the edition when the record has it.
    TDetailedCase{"extended_ignores_registry", Record(PlatformNT, 5, 1, 2600, "", 1), ProductType("LANMANNT"),
                 "Microsoft Windows XP Professional  (Build 2600)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Service pack and build.
INSTANTIATE_TEST_SUITE_P(ServicePack, Detailed, testing::Values(
    TDetailedCase{"sp6_hotfix", Record(PlatformNT, 4, 0, 1381, "Service Pack 6", 1), Hotfix,
                 "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
    TDetailedCase{"sp6_lower_hotfix", Record(PlatformNT, 4, 0, 1381, "service pack 6", 1), Hotfix,
                 "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
    TDetailedCase{"sp6_no_hotfix_keeps_text", Record(PlatformNT, 4, 0, 1381, "SERVICE PACK 6", 1), NoRegistry,
                 "Microsoft Windows NT Workstation 4.0 SERVICE PACK 6 (Build 1381)"},
    TDetailedCase{"sp6_hotfix_not_nt4", Record(PlatformNT, 5, 0, 2195, "Service Pack 6", 1), Hotfix,
                 "Microsoft Windows 2000 Professional Service Pack 6 (Build 2195)"},
    TDetailedCase{"sp6_blank_is_other_text", Record(PlatformNT, 4, 0, 1381, "Service Pack 6 ", 1), Hotfix,
                 "Microsoft Windows NT Workstation 4.0 Service Pack 6  (Build 1381)"},
    TDetailedCase{"build_low_16_bits", Record(PlatformNT, 5, 1, 0x12340A28, "Service Pack 2", 1), NoRegistry,
                 "Microsoft Windows XP Professional Service Pack 2 (Build 2600)"},
    TDetailedCase{"build_all_high_bits", Record(PlatformNT, 5, 1, 0xFFFF0000, "", 2), NoRegistry,
                 "Microsoft Windows XP  (Build 0)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without the extended record the edition comes from the registry's product type.
INSTANTIATE_TEST_SUITE_P(Registry, Detailed, testing::Values(
    TDetailedCase{"WinNT", Record(PlatformNT, 4, 0, 1381, "Service Pack 5", 0, 0, false), ProductType("WinNT"),
                 "Microsoft Windows NT Workstation 4.0 Service Pack 5 (Build 1381)"},
    TDetailedCase{"winnt", Record(PlatformNT, 4, 0, 1381, "Service Pack 5", 0, 0, false), ProductType("winnt"),
                 "Microsoft Windows NT Workstation 4.0 Service Pack 5 (Build 1381)"},
    TDetailedCase{"WINNT_with_nul", Record(PlatformNT, 4, 0, 1381, "Service Pack 5", 0, 0, false),
                 ProductType(std::string("WINNT\0", 6)),
                 "Microsoft Windows NT Workstation 4.0 Service Pack 5 (Build 1381)"},
    TDetailedCase{"LanmanNT", Record(PlatformNT, 4, 0, 1381, "Service Pack 5", 0, 0, false),
                 ProductType("LanmanNT"), "Microsoft Windows NT Server 4.0 Service Pack 5 (Build 1381)"},
    TDetailedCase{"ServerNT", Record(PlatformNT, 4, 0, 1381, "Service Pack 5", 0, 0, false),
                 ProductType("ServerNT"),
                 "Microsoft Windows NT Advanced Server 4.0 Service Pack 5 (Build 1381)"},
    TDetailedCase{"other_type", Record(PlatformNT, 4, 0, 1381, "Service Pack 5", 0, 0, false),
                 ProductType("Terminal"), "Microsoft Windows NT 4.0 Service Pack 5 (Build 1381)"},
    TDetailedCase{"empty_type", Record(PlatformNT, 4, 0, 1381, "", 0, 0, false), ProductType(""),
                 "Microsoft Windows NT 4.0  (Build 1381)"},
    TDetailedCase{"no_answer_ends_at_name", Record(PlatformNT, 4, 0, 1381, "Service Pack 5", 0, 0, false),
                 Hotfix, "Microsoft Windows NT "},
    TDetailedCase{"nt_3_51", Record(PlatformNT, 3, 51, 1057, "Service Pack 5", 0, 0, false),
                 ProductType("WinNT"), "Microsoft Windows NT Workstation 3.51 Service Pack 5 (Build 1057)"},
    TDetailedCase{"sp6a_by_hotfix", Record(PlatformNT, 4, 0, 1381, "Service Pack 6", 0, 0, false),
                 ProductType("WinNT", true),
                 "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
    TDetailedCase{"win2000_server", Record(PlatformNT, 5, 0, 2195, "Service Pack 1", 0, 0, false),
                 ProductType("LanmanNT"), "Microsoft Windows 2000 Server 5.0 Service Pack 1 (Build 2195)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The platform id is expected to decide before version and product type do. Id 0 gives the bare
// Win32s name although its product type is 1, and id 3 gives "Unknown" although 5.1 would be
// Windows XP under id 2.
INSTANTIATE_TEST_SUITE_P(Platforms, Detailed, testing::Values(
    TDetailedCase{"win32s", Record(0, 3, 10, 0, "", 1), NoRegistry, "Microsoft Win32s"},
    TDetailedCase{"id_3", Record(3, 5, 1, 2600, "Service Pack 2", 1), NoRegistry, "Unknown"},
    TDetailedCase{"id_max", Record(0xFFFFFFFF, 5, 1, 2600, "", 1), NoRegistry, "Unknown"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Hotfix is passed rather than NoRegistry to show that a registry answer alone yields no
// description.
TEST(DetailedOSVersionText, UnknownWithoutARecord) {
  EXPECT_EQ("Unknown", info::DetailedOSVersionText(std::nullopt, Hotfix));
}

TEST(PlatformName, NamesTheThreePlatforms) {
  // The short name of id 0 differs from the detailed text, which calls the same platform
  // "Microsoft Win32s".
  EXPECT_EQ("Windows 3.1", info::PlatformName(0));
  EXPECT_EQ("Windows 95", info::PlatformName(1));
  EXPECT_EQ("Windows NT", info::PlatformName(2));
  // An unlisted id gives an empty name here, not "Unknown". That is why the basic row with
  // platform 5 expects a text that starts with a blank.
  EXPECT_EQ("", info::PlatformName(3));
  // The largest id would be -1 if it were read as a signed number; it has to end up with the other
  // unlisted ids.
  EXPECT_EQ("", info::PlatformName(0xFFFFFFFF));
}

// These rows have no name, so GoogleTest numbers them from 0. A row inserted in the middle shifts
// the numbers of those after it.
struct TBasicCase {
  TOSVersionInfo Record;
  const char* Expected;
};

class Basic : public testing::TestWithParam<TBasicCase> {};

// The basic text has one fixed pattern, "<platform> Version <major>.<minor> (Build <build> :
// <service pack>)". It takes no registry answers and has no edition, and the service pack goes in
// unchanged: " A " keeps both blanks and "" leaves " : )".
TEST_P(Basic, FormatsTheRecord) {
  EXPECT_EQ(GetParam().Expected, info::BasicOSVersionText(GetParam().Record));
}

// 0x040A08AE is 1034 * 65536 + 2222 = 67766446. 0xC0000001 is 3221225473, which exceeds the signed
// 32-bit range and so becomes 3221225473 - 4294967296 = -1073741823.
INSTANTIATE_TEST_SUITE_P(Rows, Basic, testing::Values(
    TBasicCase{Record(PlatformNT, 5, 1, 2600, "Service Pack 2"), "Windows NT Version 5.1 (Build 2600 : Service Pack 2)"},
    // The whole build number, high bits included, as a signed number.
    TBasicCase{Record(Win95, 4, 10, 0x040A08AE, " A "), "Windows 95 Version 4.10 (Build 67766446 :  A )"},
    TBasicCase{Record(PlatformNT, 6, 0, 0xC0000001, ""), "Windows NT Version 6.0 (Build -1073741823 : )"},
    TBasicCase{Record(0, 3, 10, 0, ""), "Windows 3.1 Version 3.10 (Build 0 : )"},
    TBasicCase{Record(5, 1, 0, 7, "x"), " Version 1.0 (Build 7 : x)"}));

struct TLinuxCase {
  const char* Name;
  // The content of an os-release file, not its path, so the rows need no file on disk.
  const char* OsRelease;
  // std::nullopt means nothing is known of the kernel, and the bracketed part is then left out. A
  // TKernelInfo with empty fields is expected to have the same effect.
  std::optional<info::TKernelInfo> Kernel;
  const char* Expected;
};

// Shows a failing row by its name, as the overload for TDetailedCase does.
void PrintTo(const TLinuxCase& c, std::ostream* os) { *os << c.Name; }

class Linux : public testing::TestWithParam<TLinuxCase> {};

TEST_P(Linux, DescribesTheSystem) {
  EXPECT_EQ(GetParam().Expected, info::LinuxOSVersionText(GetParam().OsRelease, GetParam().Kernel));
}

// NAME and VERSION joined by a blank give the same text as PRETTY_NAME here. The rows "unquoted"
// and "name_and_version" are the ones that tell the two ways apart.
const char DebianOsRelease[] =
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
    "NAME=\"Debian GNU/Linux\"\n"
    "VERSION_ID=\"12\"\n"
    "VERSION=\"12 (bookworm)\"\n"
    "ID=debian\n";
// Fixed values in place of the running kernel's, so the expected texts hold on any machine. The
// release and the machine name appear in the brackets in this order.
const info::TKernelInfo Kernel{"Linux", "6.1.0-18-amd64", "x86_64"};

INSTANTIATE_TEST_SUITE_P(Rows, Linux, testing::Values(
    TLinuxCase{"debian", DebianOsRelease, Kernel, "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64, x86_64)"},
    TLinuxCase{"no_kernel", DebianOsRelease, std::nullopt, "Debian GNU/Linux 12 (bookworm)"},
    TLinuxCase{"single_quotes", "PRETTY_NAME='Some OS 1'\n", Kernel,
              "Some OS 1 (Linux 6.1.0-18-amd64, x86_64)"},
    TLinuxCase{"unquoted", "PRETTY_NAME=Gentoo\n", Kernel, "Gentoo (Linux 6.1.0-18-amd64, x86_64)"},
    TLinuxCase{"escapes", "PRETTY_NAME=\"A \\\"B\\\" \\\\ C\"\n", Kernel,
              "A \"B\" \\ C (Linux 6.1.0-18-amd64, x86_64)"},
    TLinuxCase{"crlf_and_comments", "# comment\r\n\r\nPRETTY_NAME=\"CR OS\"\r\n", Kernel,
              "CR OS (Linux 6.1.0-18-amd64, x86_64)"},
    TLinuxCase{"name_and_version", "NAME=\"Foo\"\nVERSION=\"1.2 (x)\"\nVERSION_ID=1.2\n", Kernel,
              "Foo 1.2 (x) (Linux 6.1.0-18-amd64, x86_64)"},
    TLinuxCase{"name_and_version_id", "NAME=Foo\nVERSION_ID=3\n", Kernel,
              "Foo 3 (Linux 6.1.0-18-amd64, x86_64)"},
    TLinuxCase{"empty_pretty_name", "PRETTY_NAME=\"\"\nNAME=Bar\n", Kernel,
              "Bar (Linux 6.1.0-18-amd64, x86_64)"},
    TLinuxCase{"no_os_release", "", Kernel, "Linux (Linux 6.1.0-18-amd64, x86_64)"},
    TLinuxCase{"nothing_known", "", std::nullopt, "Linux"},
    TLinuxCase{"empty_kernel", "", info::TKernelInfo{}, "Linux"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The running kernel's release as /proc tells it, without its line end.
std::string ProcKernelRelease() {
  // If the file cannot be opened, the read fails too and the result is empty; the caller has to
  // check for that.
  std::ifstream in("/proc/sys/kernel/osrelease");
  std::string release;
  std::getline(in, release);
  return release;
}

// The machine name the kernel gives a 64-bit program of this build, where it
// is known.
std::optional<std::string> ExpectedMachine() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  // A 32-bit program may run on a 64-bit kernel, so its build does not settle the machine name.
  // The test then only asks that the name is not empty.
  return std::nullopt;
#endif
}

// Runs against the real system, so no fixed text can be expected. The release is read separately
// from /proc and serves as the anchor by which the text is cut into name, release and machine.
TEST(OSVersionText, DescribesThisSystemWithItsKernel) {
  const std::string text = info::OSVersionText();
  const std::string release = ProcKernelRelease();
  // With an empty release the search text below would be " (Linux , " and the failure would point
  // at OSVersionText instead of at /proc.
  ASSERT_FALSE(release.empty());
  // One line of printable text.
  for (const char c : text) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << text;

  // "<distribution> (Linux <release>, <machine>)"
  const std::string kernel = " (Linux " + release + ", ";
  // Searches from the end because the kernel part comes last, and a distribution's name may hold
  // brackets of its own, as "Debian GNU/Linux 12 (bookworm)" does.
  const size_t at = text.rfind(kernel);
  // Has to stop the test, as the position is used for the cuts below.
  ASSERT_NE(at, std::string::npos) << text;
  // The cut below drops the last character unseen, so it has to be the closing bracket. As the
  // match ends with a blank, this bracket lies behind it and the length below cannot wrap around.
  ASSERT_EQ(text.back(), ')') << text;
  // For "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64, x86_64)" the match starts at 30 and
  // is 24 long, so the machine starts at 54. The text has 61 characters, and 61 - 1 - 30 - 24 = 6
  // is the length of "x86_64".
  const std::string machine = text.substr(at + kernel.size(), text.size() - 1 - at - kernel.size());
  EXPECT_FALSE(machine.empty()) << text;
  // Skipped where the build does not tell the machine name.
  if (const auto expected = ExpectedMachine()) {
    EXPECT_EQ(machine, *expected) << text;
  }
  // The distribution's name, unquoted.
  const std::string name = text.substr(0, at);
  // Even a system without os-release should pass, since the name then falls back to "Linux".
  EXPECT_FALSE(name.empty()) << text;
  // Finds a quote of either kind anywhere in the name, so a value copied from os-release together
  // with its quotes fails here.
  EXPECT_EQ(name.find_first_of("\"'"), std::string::npos) << text;
}

}  // namespace
