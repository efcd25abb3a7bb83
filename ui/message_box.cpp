#include "ui/message_box.h"

#include <QApplication>
#include <QWidget>

#include "settings/app_paths.h"

namespace info {

namespace {

// The active window, or else the first one shown, comes up first so that the
// box does not open behind another program's window.
void BringApplicationToFront() {
  QWidget* front = QApplication::activeWindow();
  if (!front) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->windowType() == Qt::Window) {
        front = window;
        break;
      }
    }
  }
  if (front) {
    front->raise();
    front->activateWindow();
  }
}

}  // namespace

QMessageBox::StandardButton ShowMessageBox(const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::Icon icon) {
  BringApplicationToFront();
  QMessageBox box(icon, caption, text, buttons);
  box.setWindowModality(Qt::ApplicationModal);
  // After the modality: QMessageBox::setWindowModality sets the window flags
  // anew.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.show();
  box.raise();
  box.activateWindow();
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowErrorBox(QWidget* owner, const QString& text) {
  QMessageBox::critical(owner, QString::fromStdString(ApplicationTitle(ExecutablePath())), text);
}

}  // namespace info
