#pragma once
// Reading one named section out of an ELF file, for the version block that the
// build adds to the Tagloom executable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace info {

// The first `maxBytes` bytes at most of the section called `name` in the ELF file
// at `path` (32 or 64 bit, either byte order). nullopt when the file cannot be
// read, is not a regular file, is not ELF, is malformed, or has no such section
// with contents in the file. Every offset is checked against the file's size.
std::optional<std::vector<uint8_t>> ReadElfSection(const std::string& path, std::string_view name,
                                                   size_t maxBytes);

}  // namespace info
