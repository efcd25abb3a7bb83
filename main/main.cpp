// Tagloom: the window. Start-up, the message loop until the main window is
// closed, and the window's destruction, which runs its FormDestroy.

#include <QApplication>

#include "main/main_form.h"
#include "main/quit_signals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tagloom::PrepareApplication(app);

  tagloom::TMainForm form;
  tagloom::CloseOnQuitSignals(&form);
  form.show();
  return app.exec();
}
