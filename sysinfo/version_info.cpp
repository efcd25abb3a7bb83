#include "sysinfo/version_info.h"

#include <cstdint>
#include <cstdio>

#include "sysinfo/elf_section.h"
#include "sysinfo/utf16.h"
#include "sysinfo/version_block.h"

namespace info {

namespace {

// A version resource cannot be longer than its 16-bit root length.
constexpr size_t MaxBlockSize = 0xFFFF;

bool IsBlankOrControl(char16_t u) { return u <= 32; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

// The value's UTF-16 units, at most its reported length and up to its first NUL.
std::u16string TextOf(const TVersionValue& v) {
  std::u16string units;
  const size_t count = std::min<size_t>(v.IsText ? v.Length : v.Length / 2, v.Bytes.size() / 2);
  for (size_t i = 0; i < count; ++i) {
    const auto u = static_cast<char16_t>(v.Bytes[2 * i] | v.Bytes[2 * i + 1] << 8);
    if (u == 0) break;
    units += u;
  }
  return units;
}

// The string sub-block of the first translation, e.g. "\StringFileInfo\040904E4\".
std::optional<std::string> StringTablePath(std::span<const uint8_t> block) {
  const auto translation = QueryVersionValue(block, "\\VarFileInfo\\Translation");
  if (!translation || translation->Length == 0 || translation->Bytes.size() < 4) return std::nullopt;
  const auto& b = translation->Bytes;
  const unsigned language = b[0] | b[1] << 8;
  const unsigned codePage = b[2] | b[3] << 8;
  char path[40];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04X%04X\\", language, codePage);
  return std::string(path);
}

}  // namespace

std::string GetVersionInfoValue(std::string_view key, const std::string& fullPath) {
  const auto block = ReadElfSection(fullPath, VersionSectionName, MaxBlockSize);
  if (!block) return {};
  const auto table = StringTablePath(*block);
  if (!table) return {};
  const auto value = QueryVersionValue(*block, *table + std::string(key));
  if (!value || value->Length == 0) return {};
  return Utf16ToUtf8(Trim(TextOf(*value)));
}

}  // namespace info
