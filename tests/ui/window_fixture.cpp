/*
 * Lets a test share one thread with the window it drives. The waits process Qt events in short
 * slices until a condition holds or time is up, and a timer answers a modal message box from
 * within the box's own event loop, recording its properties first. A page server replies by
 * request path; it holds /gate until Open is called, which its destructor also does so that no
 * reply is left waiting.
 */
#include "tests/ui/window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>

namespace window_test {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one met during the last slice counts even past
  // the deadline.
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return done();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

void ProcessEventsFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

TBoxAnswerer::TBoxAnswerer(QMessageBox::StandardButton answer) : FAnswer(answer) {
  FTimer.setInterval(10);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
  FTimer.start();
}

void TBoxAnswerer::Look() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  // Stopped before the answer is given, so that one answerer deals with one box.
  FTimer.stop();
  Seen = true;
  Text = box->text();
  Caption = box->windowTitle();
  Icon = box->icon();
  Buttons = box->standardButtons();
  Flags = box->windowFlags();
  Modality = box->windowModality();
  HasParent = box->parentWidget() != nullptr;
  if (FAnswer == QMessageBox::NoButton) {
    box->close();
  } else {
    box->button(FAnswer)->click();
  }
}

namespace {

// For "GET /lines HTTP/1.1" the spaces are at 3 and 10, which gives the 6 characters "/lines".
std::string RequestPath(const std::string& request) {
  const std::size_t start = request.find(' ');
  if (start == std::string::npos) return {};
  const std::size_t end = request.find(' ', start + 1);
  return request.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// No length is sent, so the body ends where the connection is closed.
std::string Page(const std::string& title) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head><title>" + title +
         "</title></head><body>";
}

}  // namespace

TPageServer::TPageServer()
    : FServer([this](const std::string& request) { return Answer(request); }) {}

TPageServer::~TPageServer() { Open(); }

void TPageServer::Open() {
  std::lock_guard lock(FMutex);
  FOpen = true;
  FOpened.notify_all();
}

testsupport::TScript TPageServer::Answer(const std::string& request) {
  const std::string path = RequestPath(request);
  if (path == "/hold") return testsupport::TScript().Hold();
  if (path == "/lines") return testsupport::TScript().Send(Page("Line one\nLine two\r\nLine three")).Close();
  if (path == "/gate") {
    std::unique_lock lock(FMutex);
    // Waiting releases the mutex, so Open can take it; after 60 seconds the page is sent
    // regardless.
    FOpened.wait_for(lock, std::chrono::seconds(60), [this] { return FOpen; });
  }
  return testsupport::TScript().Send(Page("Page " + path.substr(1))).Close();
}

}  // namespace window_test
