#pragma once
// The parts of the shell services that need no window system: the path rules,
// the user's special folders, the shortcut writer and the centring formula.

#include <string>

#include "settings/app_paths.h"

namespace info {

// Special folder numbers understood by GetSpecialFolder.
inline constexpr int CSIDL_DESKTOP = 0;
inline constexpr int CSIDL_STARTUP = 7;
inline constexpr int CSIDL_SENDTO = 9;

// Everything up to and including the last "/"; empty when there is none.
std::string DirectoryPart(const std::string& path);

// DirectoryPart without its final "/", which stays when it is the root or
// follows another "/".
std::string DirectoryOf(const std::string& path);

// A file name without its last extension: "a.b.exe" gives "a.b", "Tagloom"
// stays "Tagloom". A leading dot does not start an extension.
std::string RemoveExtension(const std::string& fileName);

// The folder's path of the special folder `csidl`, empty when there is none:
//  - CSIDL_DESKTOP: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else
//    ~/Desktop when that is a directory;
//  - CSIDL_STARTUP: $XDG_CONFIG_HOME/autostart (~/.config/autostart);
//  - CSIDL_SENDTO: the file manager's scripts folder,
//    $XDG_DATA_HOME/nautilus/scripts (~/.local/share/nautilus/scripts), when it
//    is a directory; its scripts get the selected files as arguments.
std::string GetSpecialFolder(int csidl);
std::string GetDesktopFolder();
std::string GetStartupFolder();
std::string GetSendToFolder();

// The value of XDG_DESKTOP_DIR in the text of a user-dirs.dirs file, with
// "$HOME" expanded to `home`; empty when the file does not set it.
std::string DesktopDirFromUserDirs(const std::string& text, const std::string& home);

// `arg` as one argument of a desktop entry's Exec key, before the key's value
// is escaped: in double quotes, with ", `, $ and \ escaped and % doubled.
std::string QuoteExecArgument(const std::string& arg);

// `value` escaped for a desktop entry's string value (\\, \n, \t, \r, and \s
// for a leading blank), so that it stays on its line.
std::string EscapeDesktopValue(const std::string& value);

// The icon a shortcut names: the application icon the install rules put into
// the icon theme.
std::string ShortcutIconName();

// The desktop entry that starts `target` in the target's directory, shown
// under `name` with ShortcutIconName(). For the installed program (see
// IsInstalledProgram) its Exec line is the installed desktop entry's, the
// program's name found on PATH; for any other it is the target's full path
// with the argument "/starup".
std::string DesktopEntryText(const std::string& target, const std::string& name,
                             const std::string& installedFolder = InstalledProgramFolder());

// The shortcut's file: `folder` (one trailing "/" dropped), "/", `name`, ".desktop".
std::string ShortcutFileName(const std::string& folder, const std::string& name);

// Writes ShortcutFileName(folder, name) with DesktopEntryText(target, name),
// marked executable, replacing a file of that name in one step. Raises
// tagloom::EGeneralError with the system's text on failure.
void CreateShortcut(const std::string& target, const std::string& folder, const std::string& name);

// A rectangle by its edges; right and bottom lie just outside it.
struct TWorkArea {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TPosition {
  int Left = 0, Top = 0;
};

// Where a width x height window goes to stand in the middle of `area`,
// measured from the screen's top-left corner (the area's own left and top
// are not added); the halves are truncated toward zero.
TPosition CenteredPosition(const TWorkArea& area, int width, int height);

}  // namespace info
