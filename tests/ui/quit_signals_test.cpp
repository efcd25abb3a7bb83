// SIGTERM, SIGINT and SIGHUP close the main window as its close box does: in
// the test process (idle, during a run, with the confirmation box up) and on
// the real executable, which then ends normally. A SIGHUP the executable was
// started to ignore stays ignored. A settings file that cannot be written is
// then reported on standard error instead of in a box, and the executable ends
// with a failure status.
#include "ui/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_path.h"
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

// How the executable is started beyond its defaults.
struct TLaunch {
  bool IgnoreHangUp = false;  // SIGHUP ignored, as nohup starts a program
  uid_t User = 0;             // when not 0 (and this is root), run as that user
  std::vector<std::string> Environment;  // "NAME=value", over this process's
  std::string StandardError;             // a file for its standard error
};

// Starts the executable at `path` with the quit signals at their defaults,
// or with SIGHUP ignored, as nohup starts a program.
pid_t SpawnExecutable(const QByteArray& path, const TLaunch& launch) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    if (!(launch.IgnoreHangUp && signalNumber == SIGHUP)) sigaddset(&defaults, signalNumber);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (!launch.StandardError.empty())
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, launch.StandardError.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // setpriv execs the program in the same process, so the pid is its own.
  std::vector<std::string> args;
  if (launch.User != 0 && geteuid() == 0) {
    const std::string id = std::to_string(launch.User);
    args = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
  }
  args.push_back(path.toStdString());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
  std::vector<std::string> environment = launch.Environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::none_of(launch.Environment.begin(), launch.Environment.end(),
                     [&](const std::string& given) { return nameOf(given) == nameOf(entry); }))
      environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // An ignored signal stays ignored across exec.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  if (launch.IgnoreHangUp) sigaction(SIGHUP, &ignore, &previous);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data());
  if (launch.IgnoreHangUp) sigaction(SIGHUP, &previous, nullptr);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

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

  const pid_t pid = SpawnExecutable(path, {});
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
  TLaunch nohup;
  nohup.IgnoreHangUp = true;
  const pid_t pid = SpawnExecutable(copy.toLocal8Bit(), nohup);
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
  const pid_t pid = SpawnExecutable(copy.toLocal8Bit(), {});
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

// ---- a settings file that cannot be written ------------------------------------

// Makes the windows keep their settings in a file under a plain file in
// `folder`, which no save can write; its name, or "" when that fails.
std::string UseUnwritableSettingsFile(const QTemporaryDir& folder) {
  if (!folder.isValid()) return {};
  std::ofstream(folder.filePath(QStringLiteral("plain")).toStdString()) << "x";
  const std::string file = folder.filePath(QStringLiteral("plain/Tagloom.ini")).toStdString();
  info::SetSettingsFile(file);
  return file;
}

// After a close by a quit signal nobody may be there to answer a box: the
// message goes to standard error, and no box is shown.
TEST(QuitSignalsUnwritable, ASignalCloseReportsOnStandardErrorWithoutABox) {
  signal(SIGTERM, SIG_DFL);
  QTemporaryDir folder;
  const std::string file = UseUnwritableSettingsFile(folder);
  ASSERT_FALSE(file.empty());
  window_test::TBoxAnswerer boxes(QMessageBox::Ok);
  ::testing::internal::CaptureStderr();
  bool closed = false;
  {
    tagloom::TMainForm form;
    form.show();
    tagloom::CloseOnQuitSignals(&form);
    raise(SIGTERM);
    closed = WaitUntil([&form] { return !form.isVisible(); });
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(boxes.Seen) << boxes.Text.toStdString();
  EXPECT_NE(errors.find("Cannot write to " + file + "\n"), std::string::npos) << errors;
}

// A close by the window's own close box shows the box; a quit signal that
// comes while it waits closes it, and the message goes to standard error too.
TEST(QuitSignalsUnwritable, ASignalWhileTheBoxWaitsClosesItAndReportsOnStandardError) {
  signal(SIGTERM, SIG_DFL);
  QTemporaryDir folder;
  const std::string file = UseUnwritableSettingsFile(folder);
  ASSERT_FALSE(file.empty());
  QString shown;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    watcher.stop();
    shown = box->text();
    raise(SIGTERM);
  });
  watcher.start(10);
  ::testing::internal::CaptureStderr();
  {
    tagloom::TMainForm form;
    form.show();
    tagloom::CloseOnQuitSignals(&form);
    form.close();
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(QString::fromStdString("Cannot write to " + file), shown);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_NE(errors.find("Cannot write to " + file + "\n"), std::string::npos) << errors;
}

// What a path holds: a file's bytes, or a folder's names and their bytes.
std::string Snapshot(const QString& path) {
  const QFileInfo info(path);
  if (!info.isDir()) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? "file:" + file.readAll().toStdString() : "none";
  }
  std::string all = "folder:";
  for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    all += name.toStdString() + "=" + Snapshot(path + "/" + name) + ";";
  return all;
}

constexpr uid_t Nobody = 65534;

// The executable in a folder of its own, its settings file made unwritable in
// one of the ways below. Root writes every file, so as root the executable
// runs as "nobody" where the file's or folder's mode is to stop it.
struct TUnwritableCase {
  const char* Name;
  // Prepares `folder` (the executable is in bin/) and `launch`; the settings
  // file the executable will use.
  QString (*Prepare)(const QString& folder, TLaunch& launch);
};

const char OldSettings[] = "[MainForm.MainForm]\nTop=200\n; kept as it is\n";

bool WriteText(const QString& path, const char* text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(std::strlen(text));
}

const TUnwritableCase UnwritableCases[] = {
    {"FileIsAFolder",
     [](const QString& folder, TLaunch&) {
       const QString file = folder + "/bin/Tagloom.ini";
       QDir().mkpath(file);
       WriteText(file + "/inside", OldSettings);
       return file;
     }},
    // Beside the executable nothing can be made, so the file is the one in the
    // user's configuration folder, which cannot be written either.
    {"FolderIsReadOnly",
     [](const QString& folder, TLaunch& launch) {
       const QString file = folder + "/config/Tagloom/Tagloom.ini";
       QDir().mkpath(folder + "/config/Tagloom");
       WriteText(file, OldSettings);
       chmod(QFile::encodeName(folder + "/config/Tagloom").constData(), 0555);
       chmod(QFile::encodeName(folder + "/bin").constData(), 0555);
       launch.Environment.push_back("XDG_CONFIG_HOME=" + (folder + "/config").toStdString());
       launch.User = Nobody;
       return file;
     }},
    // The folder can be written, the file itself is read-only.
    {"FileIsReadOnly",
     [](const QString& folder, TLaunch& launch) {
       const QString file = folder + "/bin/Tagloom.ini";
       WriteText(file, OldSettings);
       if (geteuid() == 0 &&
           (chown(QFile::encodeName(folder + "/bin").constData(), Nobody, Nobody) != 0 ||
            chown(QFile::encodeName(file).constData(), Nobody, Nobody) != 0))
         return QString();
       chmod(QFile::encodeName(file).constData(), 0444);
       launch.User = Nobody;
       return file;
     }},
};

void PrintTo(const TUnwritableCase& c, std::ostream* out) { *out << c.Name; }

class QuitSignalUnwritableTest : public ::testing::TestWithParam<TUnwritableCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, QuitSignalUnwritableTest, ::testing::ValuesIn(UnwritableCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// SIGTERM ends the executable without waiting for anyone: a failure status,
// the message on standard error, the old settings as they were.
TEST_P(QuitSignalUnwritableTest, TheExecutableEndsWithAFailureAndTheMessageOnStandardError) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("bin")));
  const QString copy = folder.filePath(QStringLiteral("bin/Tagloom"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TAGLOOM_EXECUTABLE), copy));
  TLaunch launch;
  launch.StandardError = folder.filePath(QStringLiteral("errors.txt")).toStdString();
  const QString settings = GetParam().Prepare(folder.path(), launch);
  ASSERT_FALSE(settings.isEmpty());
  const QString settingsFolder = QFileInfo(settings).path();
  const std::string before = Snapshot(settings);
  const std::string folderBefore = Snapshot(settingsFolder);
  ASSERT_NE(before, "none");

  const pid_t pid = SpawnExecutable(copy.toLocal8Bit(), launch);
  ASSERT_GT(pid, 0);
  const bool ready = WaitUntil([pid] { return Catches(pid, SIGTERM); });
  if (!ready) kill(pid, SIGKILL);
  ASSERT_TRUE(ready) << "the window never took up the quit signals";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // The bound only keeps a hanging window from holding up the run.
  const int status = WaitForExit(pid, 60000);

  // Writable again, so that the folder can be removed.
  for (const char* sub : {"bin", "config/Tagloom"})
    chmod(QFile::encodeName(folder.filePath(QString::fromLatin1(sub))).constData(), 0755);
  ASSERT_NE(status, -1) << "still running: it waited for an answer";
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_NE(WEXITSTATUS(status), 0);
  std::ifstream errorsFile(launch.StandardError);
  std::stringstream errors;
  errors << errorsFile.rdbuf();
  EXPECT_NE(errors.str().find((QStringLiteral("Cannot write to ") + settings + QStringLiteral("\n")).toStdString()),
            std::string::npos)
      << errors.str();
  EXPECT_EQ(before, Snapshot(settings));
  EXPECT_EQ(folderBefore, Snapshot(settingsFolder));
}

}  // namespace
