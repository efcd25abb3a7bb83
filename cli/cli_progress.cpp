#include "cli/cli_progress.h"

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include <cwchar>
#include <string_view>

namespace tagloom {

namespace {

constexpr std::size_t BarWidth = 20;

std::size_t TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Display widths come from the C library's tables in a UTF-8 locale of its
// own: the program leaves LC_CTYPE at "C", and a wide (say Japanese)
// character takes two columns of the terminal.
locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

// Appends the characters of the UTF-8 text `text` to `out` while their
// columns fit into `room`, lessening `room` by what they take. A character is
// never cut. Control characters would break the line of the bar and become
// blanks; a byte that begins no character becomes "?".
void AppendFitting(std::string& out, std::string_view text, std::size_t& room) {
  const locale_t previous = uselocale(Utf8Locale());  // without it: no change
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t wide = 0;
    std::size_t length = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
    int width = 1;
    std::string_view shown;
    if (length == 0 || length > text.size() - i) {  // a zero byte, or no character
      length = 1;
      state = std::mbstate_t{};
      shown = "?";
    } else if (width = wcwidth(wide); width < 0) {
      width = 1;
      shown = " ";
    } else {
      shown = text.substr(i, length);
    }
    if (static_cast<std::size_t>(width) > room) break;
    room -= static_cast<std::size_t>(width);
    out += shown;
    i += length;
  }
  uselocale(previous);
}

}  // namespace

std::string ProgressText(std::size_t done, std::size_t given, const std::string& address,
                         std::size_t columns) {
  const std::size_t filled = given == 0 ? BarWidth : done * BarWidth / given;
  std::string bar = "[" + std::string(filled, '#') + std::string(BarWidth - filled, '-') + "] " +
                    std::to_string(done) + "/" + std::to_string(given);
  if (!address.empty()) bar += ' ';
  // One column stays free so the cursor never wraps to a new line.
  std::size_t room = columns > 1 ? columns - 1 : 1;
  std::string text;
  AppendFitting(text, bar, room);
  AppendFitting(text, address, room);
  return text;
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
