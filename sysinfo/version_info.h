#pragma once
// Values of the version block that the build embeds in the Tagloom executable.

#include <array>
#include <string>
#include <string_view>

namespace info {

// The ELF section that holds the block.
inline constexpr std::string_view VersionSectionName = ".tagloom_version";

// Keys of a version block: the platform's twelve standard keys, then two of ours.
inline constexpr std::array<std::string_view, 14> VersionInfoKeys = {
    "Comments",         "CompanyName",  "FileDescription", "FileVersion",
    "InternalName",     "LegalCopyright", "LegalTrademarks", "OriginalFilename",
    "PrivateBuild",     "ProductName",  "ProductVersion",  "SpecialBuild",
    "DeveropEnvironment", "Thanks",
};

// The value of `key` under the first translation of the version block in the
// file at `fullPath`, as UTF-8, without what follows its first NUL and without
// leading and trailing codes 0 to 32. The file is read anew on every call. Empty
// when the file cannot be read or has no block, the block no translation, or the
// key is not there.
std::string GetVersionInfoValue(std::string_view key, const std::string& fullPath);

}  // namespace info
