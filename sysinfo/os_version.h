#pragma once
// One-line descriptions of the operating system.
//
// The Windows description is a pure function of the platform's version record
// and of two registry answers, so it is the same wherever it runs. On this
// system there is no such record: OSVersionText describes Linux from uname and
// os-release.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace info {

// The fields of the platform's version record that the description reads.
struct TOSVersionInfo {
  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t BuildNumber = 0;  // the build proper is the low 16 bits
  uint32_t PlatformId = 0;   // 0 Win32s, 1 Windows 95 family, 2 NT family
  std::string ServicePack;   // such as "Service Pack 6"
  uint16_t SuiteMask = 0;    // extended form only
  uint8_t ProductType = 0;   // extended form only: 1 workstation, 2 domain controller, 3 server
  bool Extended = false;     // whether the extended form was obtained
};

// What the registry says, asked only where the description needs it.
struct TRegistryAnswers {
  // "ProductType" under ...\Control\ProductOptions; absent when the key does not
  // open or the value cannot be read.
  std::optional<std::string> ProductType;
  // Whether ...\Hotfix\Q246009 opens.
  bool HotfixQ246009 = false;
};

// "Windows 3.1", "Windows 95", "Windows NT" for ids 0, 1, 2; empty otherwise.
std::string PlatformName(uint32_t platformId);

// Name, edition, service pack and build; "Unknown" without a record or for a
// platform or version it does not know.
std::string DetailedOSVersionText(const std::optional<TOSVersionInfo>& record,
                                  const TRegistryAnswers& registry);

// "<platform> Version <major>.<minor> (Build <build> : <service pack>)".
std::string BasicOSVersionText(const TOSVersionInfo& record);

// The running kernel as uname reports it.
struct TKernelInfo {
  std::string Sysname;  // "Linux"
  std::string Release;  // "6.1.0-18-amd64"
  std::string Machine;  // "x86_64"
};

// "<PRETTY_NAME> (<sysname> <release>, <machine>)" from the text of an
// os-release file and the kernel; the name falls back to NAME and VERSION, then
// to "Linux", and the parenthesis is left out when the kernel is unknown.
std::string LinuxOSVersionText(std::string_view osRelease, const std::optional<TKernelInfo>& kernel);

// This system's description; never empty, never throws.
std::string OSVersionText() noexcept;

}  // namespace info
