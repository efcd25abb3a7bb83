#pragma once
// The desktop services behind the About window's links, and the placement of
// windows on the screens' available areas. None of the services reports
// success; a link that cannot be opened and a shortcut that cannot be written
// (CreateShortcut, shell_paths.h) raise an error with the reason.

#include <QList>
#include <QRect>
#include <functional>
#include <string>

#include "sysinfo/shell_paths.h"

class QUrl;
class QWidget;

namespace info {

// What ShellOpen hands to the desktop for `target`: a "MailTo:" address as a
// mailto URL, an address with a scheme as it stands, a path (a relative one
// taken from the current folder) as a file URL; an invalid URL for "".
QUrl ShellOpenUrl(const std::string& target);

// The reason ShellOpen gives when no program takes `url`: "No program to open
// web addresses was found", and the like for mail addresses, folders and files.
std::string NoOpenerReason(const QUrl& url);

// Opens `target` (a folder, a file, a web address or a "MailTo:" address) with
// the desktop's default handler, and returns without waiting for it. Raises
// tagloom::EGeneralError(NoOpenerReason) when the desktop has no program that
// takes the target. An empty target opens nothing.
void ShellOpen(const std::string& target);

// The program's picture among the window resources.
inline constexpr char AppIconResource[] = ":/icons/tagloom.svg";

// Makes the program's icon findable by the name the shortcuts give it
// (ShortcutIconName) in the desktop's icon theme: where no data folder holds
// it (a program that was not installed), the program's own picture is written
// into the user's (icons/hicolor/scalable/apps). A failure leaves the
// desktop's stand-in icon.
void ProvideAppIcon();

// Asks the file manager over the session bus to show the properties of the
// file at `path` (org.freedesktop.FileManager1.ShowItemProperties). Where no
// bus answers, the folder holding the file is opened instead (and its failure
// raised); where the file manager answers with an error, later, the folder is
// opened then, and a failure of that shows in an error box.
void ShowProperties(const std::string& path);

// `frame` brought wholly into one of `areas`, the one it overlaps most (else
// the nearest one): shrunk to that area's size where it is larger, then moved
// as little as needed. `frame` itself when there is no area.
QRect FitIntoAreas(const QRect& frame, const QList<QRect>& areas);

// What the window system adds around the client area; nothing before it has
// told (before the window is first shown, on some systems a little after).
QSize FrameExtra(const QWidget* window);

// The largest client size that, with its frame, fits the available area of
// the screen `window` is placed on.
QSize LargestClientSize(const QWidget* window);

// Brings `window`, frame and all, wholly onto the available area of a screen
// that exists, moved and, where it is larger, shrunk as far as it can be.
void KeepOnScreen(QWidget* window);

// Runs `place` (which sets the window's place and size) again when `window`
// is shown and once more when the window system first tells the size of its
// frame, which it may do only after the window is shown. Each run waits for
// the event loop, so that whatever else answers the same event (a restored
// outer size, say) is done first.
void PlaceWhenShown(QWidget* window, std::function<void()> place);

// Moves `window` to the middle of its screen's available area, measured from
// the screen's top-left corner (see CenteredPosition), and then as little as
// needed to lie wholly in that area.
void CenterInWorkArea(QWidget* window);

}  // namespace info
