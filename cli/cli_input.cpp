#include "cli/cli_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_options.h"
#include "buildrun/tag_builder.h"

namespace tagloom {

namespace {

// False with errno set when the stream could not be read to its end.
bool ReadAll(std::FILE* file, std::string& text) {
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  return std::ferror(file) == 0;
}

std::string ReadFile(const std::string& name) {
  std::string text;
  if (name == "-") {
    if (!ReadAll(stdin, text)) {
      throw EUsageError(std::string("cannot read standard input: ") + std::strerror(errno));
    }
    return text;
  }
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr || !ReadAll(file, text)) {
    const int error = errno;
    if (file != nullptr) std::fclose(file);
    throw EUsageError("cannot read '" + name + "': " + std::strerror(error));
  }
  std::fclose(file);
  return text;
}

}  // namespace

std::vector<std::string> ReadAddressLines(const std::vector<std::string>& files) {
  std::vector<std::string> lines;
  for (const std::string& name : files.empty() ? std::vector<std::string>{"-"} : files) {
    std::string text = ReadFile(name);
    // A UTF-8 byte-order mark, as some editors write one, is no part of the
    // first address.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    for (std::string& line : SplitLines(text)) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tagloom
