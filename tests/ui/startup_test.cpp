// Starting the real executable where there is no display: one line that says
// what to use instead, and a failure status, rather than the toolkit's abort.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(Startup, WithoutADisplaySaysSoInOneLine) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(TAGLOOM_EXECUTABLE), {});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 1);
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_TRUE(err.startsWith(QStringLiteral("Tagloom: no display"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("tagloom-cli")));
  EXPECT_EQ(err.count(QLatin1Char('\n')), 1);
}

}  // namespace
