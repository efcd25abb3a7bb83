#include "ui/shell.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace info {

namespace {

constexpr int FileManagerTimeoutMs = 5000;

}  // namespace

QUrl ShellOpenUrl(const std::string& target) {
  const QString text = QString::fromStdString(target);
  if (text.isEmpty()) return {};
  if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
    return QUrl(QLatin1String("mailto:") + text.mid(7), QUrl::TolerantMode);
  if (text.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(text);
  // A scheme of one letter would be a drive letter elsewhere; here it is none.
  if (const QUrl url(text, QUrl::TolerantMode); url.isValid() && url.scheme().size() > 1) return url;
  return QUrl::fromLocalFile(QDir::current().absoluteFilePath(text));
}

void ShellOpen(const std::string& target) {
  try {
    if (const QUrl url = ShellOpenUrl(target); url.isValid()) QDesktopServices::openUrl(url);
  } catch (...) {
    // silent: the user sees only what the desktop itself shows
  }
}

void ShowProperties(const std::string& path) {
  const std::string folder = DirectoryPart(path);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    ShellOpen(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
  call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, FileManagerTimeoutMs),
                                              QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* w) {
    if (w->isError()) ShellOpen(folder);
    w->deleteLater();
  });
}

void CenterInWorkArea(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  const TWorkArea area{a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
  const QSize size = window->frameGeometry().size();
  const TPosition p = CenteredPosition(area, size.width(), size.height());
  window->move(p.Left, p.Top);
}

}  // namespace info
