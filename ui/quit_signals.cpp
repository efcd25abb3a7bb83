#include "ui/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <system_error>

namespace tagloom {

namespace {

// SIGHUP comes when the terminal that started the program is closed.
constexpr int QuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes one byte into this pipe (async-signal-safe); the
// event loop reads it.
int SignalPipe[2] = {-1, -1};
QPointer<QSocketNotifier> SignalNotifier;
// The window a quit signal closed; null once it is gone.
QPointer<QWidget> ClosedWindow;

extern "C" void NoteQuitSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &byte, 1);
  errno = savedErrno;
}

void SetHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : QuitSignals) {
    // A SIGHUP the program was started to ignore (nohup) stays ignored.
    struct sigaction current {};
    if (signalNumber == SIGHUP && sigaction(SIGHUP, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN)
      continue;
    sigaction(signalNumber, &action, nullptr);
  }
}

void OpenSignalPipe() {
  if (SignalPipe[0] >= 0) return;
  if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
}

void DrainSignalPipe() {
  char bytes[16];
  while (read(SignalPipe[0], bytes, sizeof bytes) > 0) {
  }
}

void CloseWindow(QWidget* window) {
  // Boxes over the window first; each close hides one, and the box's own
  // event loop returns once this one goes back to it. Bounded in case a box
  // refuses to close.
  for (int boxes = 0; boxes < 16; ++boxes) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window || !modal->close()) break;
  }
  window->close();
}

}  // namespace

void CloseOnQuitSignals(QWidget* window) {
  OpenSignalPipe();
  DrainSignalPipe();
  delete SignalNotifier;
  SignalNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, window);
  QObject::connect(SignalNotifier, &QSocketNotifier::activated, window, [window] {
    DrainSignalPipe();
    SetHandlers(SIG_DFL);
    ClosedWindow = window;
    CloseWindow(window);
  });
  // Without the window nobody reads the pipe any more.
  QObject::connect(SignalNotifier, &QObject::destroyed, [] { SetHandlers(SIG_DFL); });
  SetHandlers(&NoteQuitSignal);
}

bool ClosedByQuitSignal(const QWidget* window) { return window && ClosedWindow == window; }

}  // namespace tagloom
