#include "cli/cli_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tagloom {

namespace {

constexpr std::size_t BarWidth = 20;

std::size_t TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The first `columns` characters of a UTF-8 text, never cutting a character.
std::string FitUtf8(const std::string& text, std::size_t columns) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (!continuation && characters++ == columns) return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::string ProgressText(std::size_t done, std::size_t given, const std::string& address,
                         std::size_t columns) {
  const std::size_t filled = given == 0 ? BarWidth : done * BarWidth / given;
  std::string text = "[" + std::string(filled, '#') + std::string(BarWidth - filled, '-') + "] " +
                     std::to_string(done) + "/" + std::to_string(given);
  // Control characters of an address would break the line of the bar.
  std::string shown;
  for (char c : address) shown += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  if (!shown.empty()) text += " " + shown;
  // One column stays free so the cursor never wraps to a new line.
  return FitUtf8(text, columns > 1 ? columns - 1 : 1);
}

TProgressBar::TProgressBar(int fd) : FFd(fd), FEnabled(isatty(fd) == 1) {}

void TProgressBar::Show(std::size_t done, std::size_t given, const std::string& address) {
  if (!FEnabled) return;
  Write("\r\x1b[K" + ProgressText(done, given, address, TerminalColumns(FFd)));
  FShown = true;
}

void TProgressBar::Clear() {
  if (!FEnabled || !FShown) return;
  Write("\r\x1b[K");
  FShown = false;
}

void TProgressBar::Write(const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(FFd, text.data() + written, text.size() - written);
    if (n <= 0) return;  // a bar that cannot be drawn is no reason to stop
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace tagloom
