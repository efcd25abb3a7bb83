/*
 * Joins a title, a file's version and a window name into one caption, and applies it to a window
 * using the running executable's path for both title and version.
 */
#include "ui/version_caption.h"

#include <QString>
#include <QWidget>

#include "settings/app_paths.h"
#include "sysinfo/version_info.h"

namespace info {

std::string VersionCaption(const std::string& title, const std::string& exePath,
                           const std::string& windowName) {
  const std::string version = "Ver." + GetVersionInfoValue("FileVersion", exePath);
  // Title "A", version "1.2" and name "Main" give "A Ver.1.2 - Main".
  return title + " " + version + " - " + windowName;
}

void SetVersionCaption(QWidget* window) {
  const std::string exePath = ExecutablePath();
  // Built from the object name, so a repeated call doesn't lengthen the caption.
  const std::string caption =
      VersionCaption(ApplicationTitle(exePath), exePath, window->objectName().toStdString());
  window->setWindowTitle(QString::fromStdString(caption));
}

}  // namespace info
