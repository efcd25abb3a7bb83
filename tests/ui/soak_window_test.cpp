// A long run through the window: 2,000 addresses on loopback, a random tenth
// of them misbehaving, started by a click on BtnBuild. Every line must reach
// the result box, in input order, and the window must end cleanly (under
// AddressSanitizer with LeakSanitizer's verdict at exit).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ui/main_form.h"
#include "tests/support/misbehaving_mix.h"
#include "tests/ui/window_fixture.h"

namespace {

using window_test::Find;

TEST(WindowSoak, TwoThousandAddressesThroughTheWindow) {
  testsupport::TMisbehavingMix server;
  const auto mix = server.MakeMix(2000);
  tagloom::TMainForm form;
  http::TTransportOptions transport;
  transport.ConnectTimeoutMs = 700;
  transport.ReceiveTimeoutMs = 1000;
  transport.DeadlineMs = 2000;
  form.SetTransportOptions(transport);
  form.show();
  Find<QCheckBox>(&form, "ChkNotask")->setChecked(true);
  Find<QCheckBox>(&form, "ChkNotFromClipboard")->setChecked(true);
  Find<QCheckBox>(&form, "ChkNotDate")->setChecked(true);
  Find<QLineEdit>(&form, "EditFormat1")->setText("#TITLE#");
  Find<QRadioButton>(&form, "RbtnFormat1")->setChecked(true);
  QString addresses;
  for (const auto& a : mix) addresses += QString::fromStdString(a.Url) + "\n";
  Find<QPlainTextEdit>(&form, "MemoSource")->setPlainText(addresses);

  QTest::mouseClick(Find<QPushButton>(&form, "BtnBuild"), Qt::LeftButton);
  // The misbehaving servers' lines count as failed: the label then says so
  // instead of "-/-".
  auto* progress = Find<QLabel>(&form, "LblProgress");
  ASSERT_TRUE(window_test::WaitUntil([&] { return !form.Running(); }, 600000));
  EXPECT_TRUE(progress->text() == QStringLiteral("-/-") || progress->text().endsWith(QStringLiteral(" failed")))
      << progress->text().toStdString();

  // Every line of the box ends with its line break, the last one too.
  QStringList lines =
      Find<QPlainTextEdit>(&form, "MemoResult")->toPlainText().split(QLatin1Char('\n'));
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.takeLast(), QString());
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(mix.size()));
  for (std::size_t i = 0; i < mix.size(); ++i)
    ASSERT_EQ(lines[static_cast<qsizetype>(i)].toStdString(), mix[i].ExpectedLine) << "line " << i;
}

}  // namespace
