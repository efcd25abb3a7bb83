#pragma once
// The progress bar of tagloom-cli on standard error: lines done of lines
// given and the address the output waits for. Drawn only on a terminal.

#include <cstddef>
#include <string>

namespace tagloom {

class TProgressBar {
 public:
  // Draws nothing unless `fd` is a terminal.
  explicit TProgressBar(int fd);

  void Show(std::size_t done, std::size_t given, const std::string& address);
  // Wipes the bar, so that output to the same terminal starts on a clean line.
  void Clear();

 private:
  void Write(const std::string& text);

  int FFd;
  bool FEnabled;
  bool FShown = false;
};

// The bar as drawn, without control characters, fitted to `columns`.
std::string ProgressText(std::size_t done, std::size_t given, const std::string& address,
                         std::size_t columns);

}  // namespace tagloom
