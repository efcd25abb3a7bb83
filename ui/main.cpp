// Tagloom: the window. Start-up, the message loop until the main window is
// closed, and the window's destruction, which runs its FormDestroy.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buildrun/build_run.h"
#include "ui/main_form.h"
#include "ui/quit_signals.h"

namespace {

// Without a display (and without a platform chosen by hand) Qt would abort
// with several lines about plugins; say in one line what to do instead.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

constexpr const char* UsageText =
    "Usage: Tagloom [--help | --version]\n"
    "Opens the Tagloom window: paste web addresses, one a line, pick one of four\n"
    "templates and press Build; Tagloom fetches every page and puts one HTML link\n"
    "tag a line in the result box and on the clipboard. tagloom-cli runs the same\n"
    "build without a window.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// --help and --version answer on the terminal, with or without a display,
// and open no window; null when the argument is neither.
const char* TerminalAnswer(int argc, char** argv) {
  if (argc != 2) return nullptr;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return UsageText;
  if (std::strcmp(argv[1], "--version") == 0) return "Tagloom " TAGLOOM_VERSION "\n";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* answer = TerminalAnswer(argc, argv)) {
    return std::fputs(answer, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!HasDisplay()) {
    std::fputs("Tagloom: no display to open the window on; tagloom-cli runs the same build "
               "without one (see tagloom-cli --help).\n",
               stderr);
    return 1;
  }
  tagloom::KeepLargeBuffersMapped();
  QApplication app(argc, argv);
  tagloom::PrepareApplication(app);

  int status = 0;
  {
    tagloom::TMainForm form;
    tagloom::CloseOnQuitSignals(&form);
    form.show();
    status = app.exec();
  }  // the window's destruction saves its settings
  return status != 0 ? status : tagloom::ShutDownStatus();
}
