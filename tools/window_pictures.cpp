// tagloom-pictures DIR: renders both pages of the main window, as it looks
// when it starts, into DIR/window-build.png and DIR/window-config.png. Meant
// for the offscreen platform (docs/make-pictures.sh).

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <cstdio>

#include "ui/main_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tagloom-pictures DIR\n");
    return 2;
  }
  tagloom::PrepareApplication(app);
  const QDir folder(QString::fromLocal8Bit(argv[1]));

  tagloom::TMainForm form;
  form.show();
  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
  if (!pages) return 1;
  const char* const files[] = {"window-build.png", "window-config.png"};
  for (int page = 0; page < 2; ++page) {
    pages->setCurrentIndex(page);
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(files[page]));
    if (!form.grab().save(path)) {
      std::fprintf(stderr, "tagloom-pictures: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  pages->setCurrentIndex(0);
  return 0;
}
