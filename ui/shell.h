#pragma once
// The desktop services behind the About window's links. None of them reports
// success; only CreateShortcut (shell_paths.h) reports failure.

#include <string>

#include "sysinfo/shell_paths.h"

class QUrl;
class QWidget;

namespace info {

// What ShellOpen hands to the desktop for `target`: a "MailTo:" address as a
// mailto URL, an address with a scheme as it stands, a path (a relative one
// taken from the current folder) as a file URL; an invalid URL for "".
QUrl ShellOpenUrl(const std::string& target);

// Opens `target` (a folder, a file, a web address or a "MailTo:" address) with
// the desktop's default handler. Returns at once; failures are silent.
void ShellOpen(const std::string& target);

// Asks the file manager over the session bus to show the properties of the
// file at `path` (org.freedesktop.FileManager1.ShowItemProperties). Where no
// bus or no file manager answers, the folder holding the file is opened
// instead. The call does not wait for the answer; failures are silent.
void ShowProperties(const std::string& path);

// Moves `window` to the middle of its screen's available area, measured from
// the screen's top-left corner (see CenteredPosition).
void CenterInWorkArea(QWidget* window);

}  // namespace info
