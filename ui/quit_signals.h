#pragma once
// SIGTERM (a desktop logout), SIGINT (Ctrl+C in the terminal that started
// the program) and SIGHUP (that terminal closed) close the main window the way
// its close box does, so the window's shut-down runs and nothing it saves is
// lost. A SIGHUP ignored from the start, as under nohup, stays ignored.

class QWidget;

namespace tagloom {

// From now on SIGTERM, SIGINT and SIGHUP are taken up in the event loop: modal
// boxes over the window are closed (a confirmation box answers No), then the
// window itself. Once one signal has been taken up, the next one ends the process at
// once, as it would have without this. Needs the QApplication; may be called
// again for another window, which then takes the place of the first.
void CloseOnQuitSignals(QWidget* window);

// Whether a quit signal has closed `window` (or a box over it): nobody may be
// there to answer a box about its shut-down, so what would go into one goes to
// standard error.
bool ClosedByQuitSignal(const QWidget* window);

}  // namespace tagloom
