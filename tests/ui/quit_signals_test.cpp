// SIGTERM, SIGINT and SIGHUP close the main window as its close box does: in
// the test process (idle, during a run, with the confirmation box up) and on
// the real executable, which then ends normally. A SIGHUP the executable was
// started to ignore stays ignored.
#include "ui/quit_signals.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "ui/main_form.h"
#include "tests/ui/window_fixture.h"

extern char** environ;

namespace {

using window_test::Find;
using window_test::WaitUntil;

class QuitSignalTest : public ::testing::TestWithParam<int> {
 protected:
  // The test runner may have been started under nohup; the window takes up
  // only a signal that is not ignored.
  void SetUp() override { signal(GetParam(), SIG_DFL); }
};

INSTANTIATE_TEST_SUITE_P(QuitSignals, QuitSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return "SIG" + std::string(sigabbrev_np(info.param)); });

TEST_P(QuitSignalTest, ClosesTheIdleWindow) {
  tagloom::TMainForm form;
  form.show();
  tagloom::CloseOnQuitSignals(&form);
  ASSERT_EQ(raise(GetParam()), 0);
  EXPECT_TRUE(WaitUntil([&form] { return !form.isVisible(); }));
}

TEST_P(QuitSignalTest, ClosesTheWindowDuringARunAndEndsTheRun) {
  window_test::TPageServer server;
  tagloom::TMainForm form;
  form.show();
  tagloom::CloseOnQuitSignals(&form);
  Find<QAbstractButton>(&form, "ChkNotask")->setChecked(true);
  Find<QPlainTextEdit>(&form, "MemoSource")->setPlainText(QString::fromStdString(server.Url("/hold")));
  QTest::mouseClick(Find<QPushButton>(&form, "BtnBuild"), Qt::LeftButton);
  ASSERT_TRUE(server.WaitForConnections(1));

  ASSERT_EQ(raise(GetParam()), 0);
  ASSERT_TRUE(WaitUntil([&form] { return !form.isVisible(); }));
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(Find<QPushButton>(&form, "BtnBuild")->isEnabled());
}

// The box answers No when the signal closes it, so no run starts.
TEST_P(QuitSignalTest, ClosesTheConfirmationBoxAsNoAndThenTheWindow) {
  window_test::TPageServer server;
  tagloom::TMainForm form;
  form.show();
  tagloom::CloseOnQuitSignals(&form);
  Find<QPlainTextEdit>(&form, "MemoSource")->setPlainText(QString::fromStdString(server.Url("/a")));

  bool boxSeen = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
    watcher.stop();
    boxSeen = true;
    raise(GetParam());
  });
  watcher.start(10);
  QTest::mouseClick(Find<QPushButton>(&form, "BtnBuild"), Qt::LeftButton);  // returns with the box

  EXPECT_TRUE(boxSeen);
  EXPECT_TRUE(WaitUntil([&form] { return !form.isVisible(); }));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(form.Running());
  window_test::ProcessEventsFor(100);
  EXPECT_EQ(server.Connections(), 0);
}

// Whether `signalNumber` is in the signal mask `field` ("SigCgt:" for the
// caught ones, "SigIgn:" for the ignored ones) of `pid` in /proc.
bool InSignalMask(pid_t pid, const std::string& field, int signalNumber) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(field.size()), nullptr, 16);
      return (mask >> (signalNumber - 1)) & 1;
    }
  }
  return false;
}

bool Catches(pid_t pid, int signalNumber) { return InSignalMask(pid, "SigCgt:", signalNumber); }

// Starts the executable at `path` with the quit signals at their defaults,
// or with SIGHUP ignored, as nohup starts a program.
pid_t SpawnExecutable(const QByteArray& path, bool ignoreHangUp) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    if (!(ignoreHangUp && signalNumber == SIGHUP)) sigaddset(&defaults, signalNumber);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // An ignored signal stays ignored across exec.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  if (ignoreHangUp) sigaction(SIGHUP, &ignore, &previous);
  char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, path.constData(), nullptr, &attributes, argv, environ);
  if (ignoreHangUp) sigaction(SIGHUP, &previous, nullptr);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

// Waits at most `timeoutMs` for `pid` to end; its wait status, or -1.
// The exit status of `pid`, or -1 when it has not ended within `timeoutMs`;
// then it is killed, so no test leaves a window running.
int WaitForExit(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A copy of the executable named Tagloom in `folder`, where it keeps its
// settings file.
QString CopyExecutableInto(const QTemporaryDir& folder) {
  const QString copy = folder.filePath(QStringLiteral("Tagloom"));
  return QFile::copy(QStringLiteral(TAGLOOM_EXECUTABLE), copy) ? copy : QString();
}

// The executable is copied to a folder of its own, where it keeps its
// settings file: written on the way out, it shows that the window's
// shut-down ran.
TEST_P(QuitSignalTest, TheExecutableEndsNormallyAfterSavingItsSettings) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString copy = CopyExecutableInto(folder);
  ASSERT_FALSE(copy.isEmpty());
  const QByteArray path = copy.toLocal8Bit();

  const pid_t pid = SpawnExecutable(path, false);
  ASSERT_GT(pid, 0);
  const bool ready = WaitUntil([pid] {
    return Catches(pid, SIGTERM) && Catches(pid, SIGINT) && Catches(pid, SIGHUP);
  });
  if (!ready) kill(pid, SIGKILL);
  ASSERT_TRUE(ready) << "the window never took up the quit signals";

  const QString settings = folder.filePath(QStringLiteral("Tagloom.ini"));
  EXPECT_FALSE(QFile::exists(settings));
  ASSERT_EQ(kill(pid, GetParam()), 0);
  const int status = WaitForExit(pid, 60000);
  ASSERT_NE(status, -1) << "still running";
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(QFile::exists(settings));
}

// Under nohup the window takes up SIGTERM and SIGINT, and leaves SIGHUP ignored.
TEST(QuitSignals, AHangUpIgnoredFromTheStartStaysIgnored) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString copy = CopyExecutableInto(folder);
  ASSERT_FALSE(copy.isEmpty());
  const pid_t pid = SpawnExecutable(copy.toLocal8Bit(), true);
  ASSERT_GT(pid, 0);
  const bool ready = WaitUntil([pid] { return Catches(pid, SIGTERM) && Catches(pid, SIGINT); });
  EXPECT_TRUE(ready) << "the window never took up the quit signals";
  EXPECT_FALSE(Catches(pid, SIGHUP));
  EXPECT_TRUE(InSignalMask(pid, "SigIgn:", SIGHUP));
  kill(pid, SIGTERM);
  const int status = WaitForExit(pid, 60000);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An update or a rebuild replaces the executable's file while it runs; its
// settings still go beside the path it was started from.
TEST(QuitSignals, AnExecutableReplacedWhileRunningSavesBesideItsPath) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString copy = CopyExecutableInto(folder);
  ASSERT_FALSE(copy.isEmpty());
  const pid_t pid = SpawnExecutable(copy.toLocal8Bit(), false);
  ASSERT_GT(pid, 0);
  const bool ready = WaitUntil([pid] { return Catches(pid, SIGTERM); });
  EXPECT_TRUE(ready) << "the window never took up the quit signals";
  ASSERT_TRUE(QFile::remove(copy));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TAGLOOM_EXECUTABLE), copy));
  kill(pid, SIGTERM);
  const int status = WaitForExit(pid, 60000);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("Tagloom.ini"))));
  // and nowhere else
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
            (QStringList{QStringLiteral("Tagloom"), QStringLiteral("Tagloom.ini")}));
}

}  // namespace
