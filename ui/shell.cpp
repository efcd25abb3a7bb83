#include "ui/shell.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <exception>
#include <limits>
#include <utility>

#include "text/general_error.h"
#include "ui/message_box.h"

namespace info {

namespace {

constexpr int FileManagerTimeoutMs = 5000;

// The screen a window is, or will be, shown on: a window not yet shown that
// belongs to another goes where that one is.
QScreen* ScreenOf(const QWidget* window) {
  const QWidget* anchor = window;
  if (!window->isVisible() && window->parentWidget()) anchor = window->parentWidget()->window();
  QScreen* screen = anchor->screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

long long Overlap(const QRect& a, const QRect& b) {
  const QRect common = a.intersected(b);
  return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

// Squared distance from the middle of `frame` to the nearest point of `area`.
long long Distance(const QRect& frame, const QRect& area) {
  const QPoint c = frame.center();
  const long long dx = c.x() < area.left() ? area.left() - c.x() : c.x() > area.right() ? c.x() - area.right() : 0;
  const long long dy = c.y() < area.top() ? area.top() - c.y() : c.y() > area.bottom() ? c.y() - area.bottom() : 0;
  return dx * dx + dy * dy;
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Places a window when it is shown and once more when its frame first
// becomes known (see PlaceWhenShown).
class TPlacer : public QObject {
 public:
  TPlacer(QWidget* window, std::function<void()> place)
      : QObject(window), FWindow(window), FPlace(std::move(place)) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != FWindow) return false;
    const bool frameKnown = !FrameExtra(FWindow).isNull();
    if (event->type() == QEvent::Show) {
      FitSoon();
      if (frameKnown) Done();
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && frameKnown &&
               FWindow->isVisible()) {
      FitSoon();
      Done();
    }
    return false;
  }

 private:
  void FitSoon() { QTimer::singleShot(0, FWindow, FPlace); }
  void Done() {
    FWindow->removeEventFilter(this);
    deleteLater();
  }
  QWidget* FWindow;
  std::function<void()> FPlace;
};

}  // namespace

QSize FrameExtra(const QWidget* window) { return window->frameGeometry().size() - window->size(); }

std::string NoOpenerReason(const QUrl& url) {
  if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
    return "No program to open mail addresses was found";
  if (url.isLocalFile())
    return QFileInfo(url.toLocalFile()).isDir() ? "No program to open folders was found"
                                                : "No program to open files was found";
  return "No program to open web addresses was found";
}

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
  const QUrl url = ShellOpenUrl(target);
  if (!url.isValid()) return;
  // False when the desktop found no program for the address; a program that
  // starts and then fails shows its own message.
  if (!QDesktopServices::openUrl(url)) throw tagloom::EGeneralError(NoOpenerReason(url));
}

void ProvideAppIcon() {
  const QString name = QString::fromStdString(ShortcutIconName());
  for (const QString& base : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QDir theme(base + QStringLiteral("/icons/hicolor"));
    for (const QString& size : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const char* type : {".svg", ".png"})
        if (QFileInfo::exists(theme.filePath(size + QStringLiteral("/apps/") + name + QLatin1String(type))))
          return;
  }
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString folder = home + QStringLiteral("/icons/hicolor/scalable/apps");
  QFile picture(QString::fromLatin1(AppIconResource));
  if (home.isEmpty() || !QDir().mkpath(folder) || !picture.open(QIODevice::ReadOnly)) return;
  QSaveFile icon(folder + QLatin1Char('/') + name + QStringLiteral(".svg"));
  if (icon.open(QIODevice::WriteOnly) && icon.write(picture.readAll()) == picture.size()) icon.commit();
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
    w->deleteLater();
    if (!w->isError()) return;
    // The click that asked is long over; its error box comes from here.
    try {
      ShellOpen(folder);
    } catch (const std::exception& error) {
      ShowErrorBox(QApplication::activeWindow(), QString::fromStdString(error.what()));
    }
  });
}

QRect FitIntoAreas(const QRect& frame, const QList<QRect>& areas) {
  const QRect* best = nullptr;
  long long bestOverlap = -1;
  long long bestDistance = std::numeric_limits<long long>::max();
  for (const QRect& area : areas) {
    if (area.isEmpty()) continue;
    const long long overlap = Overlap(frame, area);
    const long long distance = Distance(frame, area);
    if (overlap > bestOverlap || (overlap == bestOverlap && distance < bestDistance)) {
      best = &area;
      bestOverlap = overlap;
      bestDistance = distance;
    }
  }
  if (!best) return frame;
  const QSize size = frame.size().boundedTo(best->size());
  const int left = Clamp(frame.left(), best->left(), best->left() + best->width() - size.width());
  const int top = Clamp(frame.top(), best->top(), best->top() + best->height() - size.height());
  return {QPoint(left, top), size};
}

QSize LargestClientSize(const QWidget* window) {
  const QScreen* screen = ScreenOf(window);
  if (!screen) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  return screen->availableGeometry().size() - FrameExtra(window);
}

void KeepOnScreen(QWidget* window) {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
  const QRect frame = window->frameGeometry();
  const QRect fitted = FitIntoAreas(frame, areas);
  if (fitted == frame) return;
  const QSize client = fitted.size() - FrameExtra(window);
  if (client != window->size()) {
    if (window->minimumSize() == window->maximumSize())
      window->setFixedSize(client);  // a window of fixed size is still made to fit
    else
      window->resize(client);  // no smaller than its minimum size
  }
  window->move(fitted.topLeft());
}

void PlaceWhenShown(QWidget* window, std::function<void()> place) { new TPlacer(window, std::move(place)); }

void CenterInWorkArea(QWidget* window) {
  const QScreen* screen = ScreenOf(window);
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  const TWorkArea area{a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
  const QRect frame = window->frameGeometry();
  const TPosition p = CenteredPosition(area, frame.width(), frame.height());
  // Measured from the top-left corner of the window's own screen; a task bar
  // at the top or left, or a window taller than the area, would otherwise put
  // the window's top edge out of the area.
  const QRect centred(screen->geometry().topLeft() + QPoint(p.Left, p.Top), frame.size());
  window->move(FitIntoAreas(centred, {a}).topLeft());
}

}  // namespace info
