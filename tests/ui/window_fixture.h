#pragma once
// Helpers of the window tests: waiting with the event loop running, answering
// the next message box, finding controls, and a loopback web server with
// pages by path.

#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "tests/support/scripted_server.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace window_test {

// Runs the event loop until `done` holds or `timeoutMs` has passed; returns
// `done()`. A bound against hangs, not a measure of speed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// Runs the event loop for about `ms` milliseconds.
void ProcessEventsFor(int ms);

// The control `name` of `form`, or null when there is none of kind T.
template <typename T>
T* Find(QWidget* form, const QByteArray& name) {
  return form->findChild<T*>(QString::fromLatin1(name));
}

// Answers the next modal QMessageBox with `answer` (or closes it when the
// answer is NoButton) and records what the box showed.
class TBoxAnswerer {
 public:
  explicit TBoxAnswerer(QMessageBox::StandardButton answer);

  bool Seen = false;
  QString Text;
  QString Caption;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  Qt::WindowFlags Flags;
  Qt::WindowModality Modality = Qt::NonModal;
  bool HasParent = false;

 private:
  void Look();
  QMessageBox::StandardButton FAnswer;
  QTimer FTimer;
};

// A loopback HTTP server. Path "/NAME" answers 200 with the title
// "Page NAME"; "/lines" with a title over three lines; "/gate" answers only
// once Open() was called; "/hold" never answers and keeps the connection open.
class TPageServer {
 public:
  TPageServer();
  ~TPageServer();

  std::string Url(const std::string& path) const { return FServer.Url(path); }
  int Connections() const { return FServer.Connections(); }
  bool WaitForConnections(int count) const { return FServer.WaitForConnections(count, 30000); }
  void Open();

 private:
  testsupport::TScript Answer(const std::string& request);
  std::mutex FMutex;
  std::condition_variable FOpened;
  bool FOpen = false;
  testsupport::TScriptedServer FServer;  // last: its threads go before the gate
};

}  // namespace window_test
