#pragma once
// The version block: the layout of a Windows version resource (VS_VERSIONINFO),
// which we build from our data at build time and read back at run time.
//
// Every node is: wLength, wValueLength, wType (16 bits each, little-endian), a
// NUL-terminated UTF-16LE key, padding to 32 bits, the value, padding to 32 bits,
// and the child nodes, each starting on a 32-bit boundary. Alignment counts from
// the start of the block.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace info {

// VS_FIXEDFILEINFO; a version is four 16-bit parts, most significant first.
struct TFixedFileInfo {
  std::array<uint16_t, 4> FileVersion{};
  std::array<uint16_t, 4> ProductVersion{};
  uint32_t FileFlagsMask = 0x3F;
  uint32_t FileFlags = 0;
  uint32_t FileOS = 0x00040004;  // VOS_NT_WINDOWS32
  uint32_t FileType = 1;         // VFT_APP
  uint32_t FileSubtype = 0;
};

inline constexpr uint32_t FixedFileInfoSignature = 0xFEEF04BD;
inline constexpr size_t FixedFileInfoSize = 52;

// One language/code-page pair of "\VarFileInfo\Translation".
struct TTranslation {
  uint16_t Language = 0;
  uint16_t CodePage = 0;
};

// One String node: the value's UTF-16 units exactly as stored, terminating NUL
// included when there is one; wValueLength is their count.
struct TVersionString {
  std::string Key;
  std::u16string Value;
};

struct TVersionBlockData {
  TFixedFileInfo Fixed;
  std::string StringTableKey;  // "040904E4": language and code page in hex
  std::vector<TVersionString> Strings;
  // Absent: no VarFileInfo node at all; empty: a Translation value of 0 bytes.
  std::optional<std::vector<TTranslation>> Translations;
};

// Lays the data out as a version resource. Throws std::length_error when the
// block would not fit the 16-bit lengths.
std::vector<uint8_t> BuildVersionBlock(const TVersionBlockData& data);

// What a query finds: the value's bytes and its wValueLength, which counts
// UTF-16 units for a text node (wType 1) and bytes for a binary one.
struct TVersionValue {
  std::span<const uint8_t> Bytes;
  uint16_t Length = 0;
  bool IsText = false;
};

// Looks up a sub-block path such as "\StringFileInfo\040904E4\FileVersion";
// "\" is the root and yields the fixed file information. Keys compare without
// regard to ASCII case. Malformed blocks never read outside `block`; nullopt
// when the path is not there.
std::optional<TVersionValue> QueryVersionValue(std::span<const uint8_t> block,
                                               std::string_view subBlock);

}  // namespace info
