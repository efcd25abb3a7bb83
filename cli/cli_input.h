#pragma once
// The address lines of tagloom-cli: every file named, or standard input, read
// whole before the run starts, so an unreadable file stops it before any
// output.

#include <string>
#include <vector>

namespace tagloom {

// Each file is split by the line rules on its own, so a file without a final
// line break does not run into the next one; a UTF-8 byte-order mark at the
// start of a file is dropped. "-" is standard input. Raises EUsageError naming
// the file that cannot be read.
std::vector<std::string> ReadAddressLines(const std::vector<std::string>& files);

}  // namespace tagloom
