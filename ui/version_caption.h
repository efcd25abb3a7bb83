#pragma once
// The window caption that carries the application title and the file version.

#include <string>

class QWidget;

namespace info {

// "<title> Ver.<FileVersion of exePath> - <name>"; "Ver." stays bare when the
// file has no version.
std::string VersionCaption(const std::string& title, const std::string& exePath,
                           const std::string& windowName);

// Sets the caption of `window` from the running executable's title and version
// and the window's object name (not its previous caption).
void SetVersionCaption(QWidget* window);

}  // namespace info
