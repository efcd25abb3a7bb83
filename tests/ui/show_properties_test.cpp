// ShowProperties against a private session bus: a file manager that answers,
// one that fails, and none at all.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/shell.h"
#include "tests/ui/session_folders.h"
#include "tests/ui/url_recorder.h"

namespace fs = std::filesystem;

// Stands in for the file manager on the test's own bus.
class TFakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList FUris;
  QString FStartupId;
  int FCalls = 0;
  bool FFail = false;
 public slots:
  void ShowItemProperties(const QStringList& u, const QString& s) {
    ++FCalls;
    FUris = u;
    FStartupId = s;
    // The error takes the place of the normal empty reply, so the caller sees its call fail.
    if (FFail) sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show it"));
  }
};

namespace {

std::string BusAddress;  // empty when no bus could be started
// Set as soon as the fork succeeds, even if the daemon then fails to start, so that StopPrivateBus
// can reap the child.
pid_t BusPid = 0;

// A bus of our own, from a configuration without service folders, so that
// nothing installed on the machine is started by activation.
void StartPrivateBus() {
  if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
  const fs::path config = fs::temp_directory_path() / ("tagloom-bus-" + std::to_string(::getpid()) + ".conf");
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                           "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
                           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
  int fds[2];
  if (::pipe(fds) != 0) return;
  const std::string configArg = "--config-file=" + config.string();
  // The child keeps the pipe's write end across exec, and the daemon prints its address into that
  // descriptor.
  const std::string addressArg = "--print-address=" + std::to_string(fds[1]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--nofork", configArg.c_str(), addressArg.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The read waits for the daemon's address line. Because the parent has closed its own write end,
  // a child that fails to exec ends the pipe instead of blocking the read; BusAddress then stays
  // empty and the tests skip.
  if (pid > 0) {
    BusPid = pid;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') BusAddress += c;
  }
  ::close(fds[0]);
  // The daemon has read its configuration by the time it prints an address.
  fs::remove(config);
}

void StopPrivateBus() {
  // A pid of 0 would send the signal to this test's whole process group.
  if (BusPid <= 0) return;
  ::kill(BusPid, SIGTERM);
  ::waitpid(BusPid, nullptr, 0);
}

class ShowPropertiesTest : public testing::Test {
 protected:
  void SetUp() override {
    if (BusAddress.empty()) GTEST_SKIP() << "no dbus-daemon to start a private bus";
    // File URLs that would open on the desktop go to FRecorder instead. Qt calls the handler by
    // name, so Handle has to stay invokable.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &FRecorder, "Handle");
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Disconnecting gives up the service name, so that a later test without a file manager finds
    // none. It comes before deleting the object registered on that connection.
    if (FFileManager) {
      QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
      delete FFileManager;
    }
  }
  // The fake lives in the test's own thread, so its slot runs only while the test processes
  // events, as qWaitFor and qWait do. TearDown deletes it.
  TFakeFileManager* StartFileManager() {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(BusAddress), QStringLiteral("file-manager"));
    EXPECT_TRUE(bus.isConnected());
    FFileManager = new TFakeFileManager;
    EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), FFileManager,
                                   QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    return FFileManager;
  }
  TUrlRecorder FRecorder;
  TFakeFileManager* FFileManager = nullptr;
};

TEST_F(ShowPropertiesTest, AsksTheFileManagerForTheFile) {
  TFakeFileManager* fm = StartFileManager();
  info::ShowProperties("/opt/my tools/Tagloom");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fm->FCalls > 0; }, 5000));
  EXPECT_EQ(fm->FUris, QStringList{QStringLiteral("file:///opt/my%20tools/Tagloom")});
  EXPECT_EQ(fm->FStartupId, QString());
  QTest::qWait(300);  // the answer arrives; nothing else is opened
  EXPECT_EQ(fm->FCalls, 1);
  EXPECT_TRUE(FRecorder.FUrls.empty());
}

TEST_F(ShowPropertiesTest, OpensTheFolderWhenTheFileManagerFails) {
  TFakeFileManager* fm = StartFileManager();
  fm->FFail = true;
  info::ShowProperties("/opt/tools/Tagloom");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !FRecorder.FUrls.empty(); }, 5000));
  EXPECT_EQ(fm->FCalls, 1);
  EXPECT_EQ(FRecorder.FUrls, std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/opt/tools/"))});
}

// The bus is running, but nobody owns the file manager's name, and without service folders nothing
// can be activated to take it.
TEST_F(ShowPropertiesTest, OpensTheFolderWhenNoFileManagerIsThere) {
  info::ShowProperties("/opt/tools/Tagloom");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !FRecorder.FUrls.empty(); }, 5000));
  EXPECT_EQ(FRecorder.FUrls, std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/opt/tools/"))});
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
  const uitest::TSessionFolders session;
  StartPrivateBus();
  // Set before the tests run, since Qt's session bus connection takes its address from the
  // environment when it is first made and is then shared.
  if (!BusAddress.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", BusAddress.c_str(), 1);
  int result = 0;
  {
    // The inner scope ends the application before its bus is stopped.
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  StopPrivateBus();
  return result;
}

#include "show_properties_test.moc"
