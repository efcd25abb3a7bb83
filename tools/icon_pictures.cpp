// tagloom-icons SVG DIR SIZE...: renders the application icon SVG as
// DIR/SIZExSIZE/apps/<name>.png for every SIZE, the layout of the hicolor icon
// theme (the install rules copy DIR). Rendered from the vector picture at each
// size, not scaled from one bitmap, so small sizes stay sharp.

#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
  // Only pictures are drawn: no display is needed, wherever the build runs.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: tagloom-icons SVG DIR SIZE...\n");
    return 2;
  }
  const QString svg = QString::fromLocal8Bit(argv[1]);
  const QString name = QFileInfo(svg).completeBaseName();
  const QDir theme(QString::fromLocal8Bit(argv[2]));
  for (int i = 3; i < argc; ++i) {
    bool ok = false;
    const int size = QString::fromLatin1(argv[i]).toInt(&ok);
    if (!ok || size < 1 || size > 1024) {
      std::fprintf(stderr, "tagloom-icons: bad size '%s'\n", argv[i]);
      return 2;
    }
    QImageReader reader(svg, "svg");
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull()) {
      std::fprintf(stderr, "tagloom-icons: cannot render %s: %s\n", qPrintable(svg),
                   qPrintable(reader.errorString()));
      return 1;
    }
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString path = theme.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (!theme.mkpath(folder) || !image.save(path, "PNG")) {
      std::fprintf(stderr, "tagloom-icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
