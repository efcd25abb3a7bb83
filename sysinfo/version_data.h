#pragma once
// The text form of the version data kept in resources/version.txt, which the
// build turns into the version block.
//
//   # comment
//   [Fixed]           FileVersion=0.9.9.7, ProductVersion=0.9.9.7
//   [VarFileInfo]     Translation=0x0409 0x04E4
//   [StringFileInfo]  Key=Value, one a line, in the order of the block
//
// A value runs from the first "=" to the end of its line, blanks included; it is
// UTF-8 and is stored NUL-terminated. The string table is named after the
// translation ("040904E4").

#include <string_view>

#include "sysinfo/version_block.h"

namespace info {

// Throws std::invalid_argument naming the line for anything it cannot take.
TVersionBlockData ParseVersionData(std::string_view text);

}  // namespace info
