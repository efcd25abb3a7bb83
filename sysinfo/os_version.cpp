/*
 * Builds one-line operating system descriptions along two separate paths. The Windows path turns a
 * version record and registry answers into text: the platform id picks the family, and for NT the
 * name, edition, service pack and build are appended in that order, names and editions ending in a
 * blank so that the next piece can follow directly. The Linux path parses os-release text into a
 * key map, picks a distribution name and adds what uname reports. OSVersionText gathers its input
 * from the running system, while the Windows functions work on their arguments alone.
 */
#include "sysinfo/os_version.h"
#include "text/ascii.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace info {

namespace {

// Bits of SuiteMask. Several can be set at once, so the order in which they are tested decides the
// edition.
constexpr uint16_t SuiteEnterprise = 0x0002;
constexpr uint16_t SuiteDatacenter = 0x0080;
constexpr uint16_t SuitePersonal = 0x0200;
constexpr uint16_t SuiteBlade = 0x0400;

constexpr uint8_t ProductWorkstation = 1;
constexpr uint8_t ProductServer = 3;

// The service-pack text's second character, which tells the Windows 95 and 98
// releases apart.
char SecondChar(const std::string& s) { return s.size() > 1 ? s[1] : '\0'; }

std::string Windows95FamilyText(const TOSVersionInfo& r) {
  if (r.MajorVersion == 4 && r.MinorVersion == 0) {
    // " B" and " C" give "Microsoft Windows 95 OSR2 "; a text shorter than two characters yields
    // '\0' and so no suffix.
    const char c = SecondChar(r.ServicePack);
    return std::string("Microsoft Windows 95 ") + (c == 'C' || c == 'B' ? "OSR2 " : "");
  }
  if (r.MajorVersion == 4 && r.MinorVersion == 10)
    return std::string("Microsoft Windows 98 ") + (SecondChar(r.ServicePack) == 'A' ? "SE " : "");
  if (r.MajorVersion == 4 && r.MinorVersion == 90) return "Microsoft Windows Millennium Edition";
  return "Unknown";
}

std::string NtName(const TOSVersionInfo& r) {
  if (r.MajorVersion <= 4) return "Microsoft Windows NT ";
  if (r.MajorVersion == 5 && r.MinorVersion == 2) return "Microsoft Windows .NET Server 2003 family, ";
  if (r.MajorVersion == 5 && r.MinorVersion == 1) return "Microsoft Windows XP ";
  if (r.MajorVersion == 5 && r.MinorVersion == 0) return "Microsoft Windows 2000 ";
  return "Windows NT product family? ";
}

// The edition from the extended record; the first matching row wins.
std::string NtEditionFromRecord(const TOSVersionInfo& r) {
  const uint16_t suite = r.SuiteMask;
  const bool is52 = r.MajorVersion == 5 && r.MinorVersion == 2;
  const bool is50 = r.MajorVersion == 5 && r.MinorVersion == 0;
  if (r.ProductType == ProductWorkstation) {
    if (r.MajorVersion == 4) return "Workstation 4.0 ";
    return suite & SuitePersonal ? "Home Edition " : "Professional ";
  }
  if (r.ProductType != ProductServer) return "";
  if (is52) {
    // Datacenter is tested before Enterprise, so a mask with both bits, 0x0082, gives the
    // Datacenter edition.
    if (suite & SuiteDatacenter) return "Datacenter Edition ";
    if (suite & SuiteEnterprise) return "Enterprise Edition ";
    // Compared as a whole mask, not as a bit: 0x0400 alone gives the Web Edition, while 0x0410
    // falls through to Standard.
    if (suite == SuiteBlade) return "Web Edition ";
    return "Standard Edition ";
  }
  if (is50) {
    if (suite & SuiteDatacenter) return "Datacenter Server ";
    if (suite & SuiteEnterprise) return "Advanced Server ";
    return "Server ";
  }
  return suite & SuiteEnterprise ? "Server 4.0, Enterprise Edition " : "Server 4.0 ";
}

// The edition from the registry's product type and the version, e.g.
// "Workstation 4.0 "; without an answer the description ends before it.
std::optional<std::string> NtEditionFromRegistry(const TOSVersionInfo& r,
                                                 const std::optional<std::string>& productType) {
  if (!productType) return std::nullopt;
  // Cuts at the first NUL, since a terminator kept in the value would make the comparisons below
  // fail. Without one, find returns npos and substr keeps the whole text.
  const std::string type = tagloom::AsciiUpperCopy(productType->substr(0, productType->find('\0')));
  std::string edition;
  // Any other type leaves the edition empty, so that only the version, such as "4.0 ", is added.
  if (type == "WINNT") edition = "Workstation ";
  else if (type == "LANMANNT") edition = "Server ";
  else if (type == "SERVERNT") edition = "Advanced Server ";
  // Two int32_t values take at most 11 characters each; with the dot, the blank and the terminator
  // that is 25 bytes.
  char version[32];
  std::snprintf(version, sizeof version, "%d.%d ", static_cast<int32_t>(r.MajorVersion),
                static_cast<int32_t>(r.MinorVersion));
  return edition + version;
}

std::string ServicePackAndBuild(const TOSVersionInfo& r, bool hotfixQ246009) {
  std::string servicePack = r.ServicePack;
  // The record's text is the same with and without the hotfix, so only the registry answer can
  // turn it into 6a. Case is ignored, but the rest must match exactly.
  if (r.MajorVersion == 4 && tagloom::AsciiUpperCopy(r.ServicePack) == "SERVICE PACK 6" && hotfixQ246009)
    servicePack = "Service Pack 6a";
  // Only the low 16 bits are the build: 0x00010893 prints as 2195.
  return servicePack + " (Build " + std::to_string(r.BuildNumber & 0xFFFF) + ")";
}

std::string NtFamilyText(const TOSVersionInfo& r, const TRegistryAnswers& registry) {
  std::string text = NtName(r);
  if (r.Extended) {
    text += NtEditionFromRecord(r);
  } else {
    const auto edition = NtEditionFromRegistry(r, registry.ProductType);
    // Without a product type the service pack and build are left out too: version 5.0 then gives
    // just "Microsoft Windows 2000 ".
    if (!edition) return text;
    text += *edition;
  }
  return text + ServicePackAndBuild(r, registry.HotfixQ246009);
}

// One os-release value: quotes removed and backslash escapes resolved, as the
// shell that the format follows would.
std::string Unquote(std::string_view v) {
  // The length check keeps a lone quote from counting as both the opening and the closing one.
  // Within single quotes a backslash is an ordinary character.
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return std::string(v.substr(1, v.size() - 2));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    v = v.substr(1, v.size() - 2);
    for (size_t i = 0; i < v.size(); ++i) {
      // Skips the backslash so that the next character is taken literally, even a quote or another
      // backslash. A backslash at the very end has nothing to escape and is kept.
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::string(v);
}

// Maps each key to its unquoted value; a repeated key keeps the last one, as in a shell.
std::map<std::string, std::string> ParseOsRelease(std::string_view text) {
  std::map<std::string, std::string> fields;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos || eq == 0) continue;
    fields[line.substr(0, eq)] = Unquote(std::string_view(line).substr(eq + 1));
  }
  return fields;
}

std::string DistributionName(std::string_view osRelease) {
  // Indexing adds an empty entry for a missing key, so missing and empty values are treated alike.
  // Inserting into a std::map leaves references to its elements valid, which the version reference
  // below relies on.
  auto fields = ParseOsRelease(osRelease);
  if (!fields["PRETTY_NAME"].empty()) return fields["PRETTY_NAME"];
  std::string name = fields["NAME"].empty() ? "Linux" : fields["NAME"];
  const std::string& version = fields["VERSION"].empty() ? fields["VERSION_ID"] : fields["VERSION"];
  return version.empty() ? name : name + " " + version;
}

// A file that cannot be opened gives the same empty text as an empty one; OSVersionText takes
// either as the sign to try its second path.
std::string ReadFileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<TKernelInfo> RunningKernel() {
  struct utsname u {};
  if (::uname(&u) != 0) return std::nullopt;
  return TKernelInfo{u.sysname, u.release, u.machine};
}

}  // namespace

std::string PlatformName(uint32_t platformId) {
  switch (platformId) {
    case 0: return "Windows 3.1";
    case 1: return "Windows 95";
    case 2: return "Windows NT";
    default: return "";
  }
}

std::string DetailedOSVersionText(const std::optional<TOSVersionInfo>& record,
                                  const TRegistryAnswers& registry) {
  if (!record) return "Unknown";
  switch (record->PlatformId) {
    case 0: return "Microsoft Win32s";
    case 1: return Windows95FamilyText(*record);
    case 2: return NtFamilyText(*record, registry);
    default: return "Unknown";
  }
}

std::string BasicOSVersionText(const TOSVersionInfo& r) {
  char numbers[80];
  // The numbers need at most 54 characters, so they fit. The service pack has no length limit and
  // is therefore appended outside the buffer.
  std::snprintf(numbers, sizeof numbers, " Version %d.%d (Build %d : ",
                static_cast<int32_t>(r.MajorVersion), static_cast<int32_t>(r.MinorVersion),
                static_cast<int32_t>(r.BuildNumber));
  return PlatformName(r.PlatformId) + numbers + r.ServicePack + ")";
}

std::string LinuxOSVersionText(std::string_view osRelease, const std::optional<TKernelInfo>& kernel) {
  std::string text = DistributionName(osRelease);
  if (kernel) {
    std::string k = kernel->Sysname;
    // Separators are added only after earlier text, so a missing part leaves no stray blank or
    // comma: without a release, "Linux" and "x86_64" give "Linux, x86_64".
    if (!kernel->Release.empty()) k += (k.empty() ? "" : " ") + kernel->Release;
    if (!kernel->Machine.empty()) k += (k.empty() ? "" : ", ") + kernel->Machine;
    if (!k.empty()) text += " (" + k + ")";
  }
  return text;
}

std::string OSVersionText() noexcept {
  try {
    // The standard place first, then the one it falls back to.
    std::string osRelease = ReadFileText("/etc/os-release");
    if (osRelease.empty()) osRelease = ReadFileText("/usr/lib/os-release");
    return LinuxOSVersionText(osRelease, RunningKernel());
  } catch (...) {
    // An exception leaving a noexcept function would end the program, so a failure such as lack of
    // memory falls back to the bare name.
    return "Linux";
  }
}

}  // namespace info
