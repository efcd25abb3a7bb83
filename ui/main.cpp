// Tagloom: the window. Start-up, the message loop until the main window is
// closed, and the window's destruction, which runs its FormDestroy.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

int main(int argc, char** argv) {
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
