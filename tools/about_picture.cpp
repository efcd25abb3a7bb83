// tagloom-about-picture DIR: renders the About window, as it looks when it
// opens, into DIR/about.png. Meant for the offscreen platform
// (docs/make-pictures.sh). The window shows the running executable's name and
// version block, so the script runs a copy of this tool named Tagloom.

#include <QApplication>
#include <QDir>
#include <cstdio>

#include "ui/info_form.h"
#include "ui/main_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tagloom-about-picture DIR\n");
    return 2;
  }
  tagloom::PrepareApplication(app);  // the program's icon and name
  const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("about.png"));
  info::TInfoForm form;
  form.show();
  QApplication::processEvents();
  if (!form.grab().save(path)) {
    std::fprintf(stderr, "tagloom-about-picture: cannot write %s\n", qPrintable(path));
    return 1;
  }
  return 0;
}
