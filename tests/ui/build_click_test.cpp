// The build run started by a click on BtnBuild, against a loopback server:
// the confirmation box, the clipboard in and out, the template choice, the
// date suffix, the progress label, the window staying responsive, and a close
// in the middle of a run.
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "settings/app_paths.h"
#include "settings/settings_path.h"
#include "tests/support/scripted_server.h"
#include "tests/ui/window_fixture.h"

namespace {

using window_test::Find;
using window_test::TBoxAnswerer;
using window_test::WaitUntil;

QClipboard* Clipboard() { return QGuiApplication::clipboard(); }

class BuildClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clipboard()->clear();
    Form.show();
    // The date has tests of its own below; the other runs leave it out.
    Check("ChkNotDate", true);
    for (int i = 1; i <= 4; ++i) {
      Find<QLineEdit>(&Form, "EditFormat" + QByteArray::number(i))
          ->setText(QStringLiteral("f%1 #TITLE#").arg(i));
    }
  }

  QPlainTextEdit* Source() { return Find<QPlainTextEdit>(&Form, "MemoSource"); }
  QPlainTextEdit* Result() { return Find<QPlainTextEdit>(&Form, "MemoResult"); }
  QString Progress() { return Find<QLabel>(&Form, "LblProgress")->text(); }
  QPushButton* Build() { return Find<QPushButton>(&Form, "BtnBuild"); }
  void Check(const char* name, bool checked) { Find<QAbstractButton>(&Form, name)->setChecked(checked); }

  // Address lines of the server's paths, each ended by `lineEnd`.
  QString Addresses(std::initializer_list<const char*> paths, const char* lineEnd = "\n") {
    QString text;
    for (const char* path : paths) text += QString::fromStdString(Server.Url(path)) + lineEnd;
    return text;
  }

  void Click() { QTest::mouseClick(Build(), Qt::LeftButton); }
  bool WaitForRunEnd() {
    return WaitUntil([this] { return !Form.Running() && Progress() == QStringLiteral("-/-"); });
  }
  // Starts a run without the box over the addresses of `paths` and waits for its end.
  void RunOver(std::initializer_list<const char*> paths) {
    Check("ChkNotask", true);
    Source()->setPlainText(Addresses(paths));
    Click();
    ASSERT_TRUE(WaitForRunEnd());
  }

  window_test::TPageServer Server;
  tagloom::TMainForm Form;  // goes first: a run still going ends before the server
};

TEST_F(BuildClickTest, ConfirmationAnsweredNoChangesNothing) {
  Check("ChkNotFromClipboard", false);  // pasting enabled: No must stop it too
  Clipboard()->setText(Addresses({"/clip"}));
  Source()->setPlainText(Addresses({"/source"}));
  Result()->setPlainText(QStringLiteral("old result\n"));

  TBoxAnswerer answerer(QMessageBox::No);
  Click();

  ASSERT_TRUE(answerer.Seen);
  // The English window's words (window_test runs in English; the Japanese
  // ones are held by language_test).
  EXPECT_EQ(answerer.Text,
            QStringLiteral("Web addresses are taken from the clipboard (if there are any) and converted,\r\n"
                           "and the clipboard is overwritten.\r\n\r\nThis connects to the Internet."
                           "\r\nIs that all right?"));
  // The application title of the test executable "window_test".
  EXPECT_EQ(answerer.Caption, QStringLiteral("window_test"));
  EXPECT_EQ(answerer.Caption,
            QString::fromStdString(info::ApplicationTitle(info::ExecutablePath())));
  EXPECT_EQ(answerer.Icon, QMessageBox::Question);
  EXPECT_EQ(answerer.Buttons, QMessageBox::Yes | QMessageBox::No);

  window_test::ProcessEventsFor(100);
  EXPECT_EQ(Source()->toPlainText(), Addresses({"/source"}));
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("old result\n"));
  EXPECT_EQ(Clipboard()->text(), Addresses({"/clip"}));
  EXPECT_EQ(Progress(), QStringLiteral("-/-"));
  EXPECT_FALSE(Form.Running());
  EXPECT_EQ(Server.Connections(), 0);
}

TEST_F(BuildClickTest, YesWithPastingTakesTheClipboardsAddressesAndCopiesTheResult) {
  Check("ChkNotFromClipboard", false);
  Clipboard()->setText(Addresses({"/one", "/two"}, "\r\n"));  // as a Windows program leaves it
  TBoxAnswerer answerer(QMessageBox::Yes);
  Click();
  ASSERT_TRUE(WaitForRunEnd());

  EXPECT_TRUE(answerer.Seen);
  EXPECT_EQ(Source()->toPlainText(), Addresses({"/one", "/two"}));
  const QString expected = QStringLiteral("f1 Page one\nf1 Page two\n");
  EXPECT_EQ(Result()->toPlainText(), expected);
  EXPECT_EQ(Clipboard()->text(), expected);
  EXPECT_EQ(Result()->textCursor().selectedText().size(), expected.size());  // all selected
  EXPECT_EQ(Progress(), QStringLiteral("-/-"));
  EXPECT_TRUE(Build()->isEnabled());
  EXPECT_EQ(Server.Connections(), 2);
}

TEST_F(BuildClickTest, NoAskAndNoClipboardTextRunsOnTheAddressBoxWithoutABox) {
  Check("ChkNotFromClipboard", false);  // pasting enabled, but nothing to paste
  TBoxAnswerer answerer(QMessageBox::No);
  RunOver({"/kept"});
  EXPECT_FALSE(answerer.Seen);
  EXPECT_EQ(Source()->toPlainText(), Addresses({"/kept"}));
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page kept\n"));
}

TEST_F(BuildClickTest, PastingDisabledLeavesTheClipboardsTextAlone) {
  Clipboard()->setText(Addresses({"/clip"}));
  RunOver({"/source"});
  EXPECT_EQ(Source()->toPlainText(), Addresses({"/source"}));
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page source\n"));
  EXPECT_EQ(Clipboard()->text(), QStringLiteral("f1 Page source\n"));
}

// Format 2, else 3, else 4, else 1: the first checked of 2..4 wins, and with
// none checked (as a settings file can leave them) format 1 is used.
TEST_F(BuildClickTest, TemplateComesFromTheCheckedFormatButtonsHint) {
  struct TRow {
    int Checked;  // 1..4, or 0 for none
    const char* Expected;
  };
  for (const TRow& row : {TRow{1, "f1 Page x\n"}, TRow{2, "f2 Page x\n"}, TRow{3, "f3 Page x\n"},
                          TRow{4, "f4 Page x\n"}, TRow{0, "f1 Page x\n"}}) {
    SCOPED_TRACE(row.Checked);
    for (int i = 1; i <= 4; ++i) {
      auto* button = Find<QRadioButton>(&Form, "RbtnFormat" + QByteArray::number(i));
      button->setAutoExclusive(false);  // lets the checked one be unchecked
      button->setChecked(i == row.Checked);
      button->setAutoExclusive(true);
    }
    RunOver({"/x"});
    EXPECT_EQ(Result()->toPlainText(), QString::fromUtf8(row.Expected));
  }
}

TEST_F(BuildClickTest, EditedTemplateOfFormat2IsUsedByTheNextRun) {
  Check("RbtnFormat2", true);
  RunOver({"/p"});
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f2 Page p\n"));

  auto* edit = Find<QLineEdit>(&Form, "EditFormat2");
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("<b>#title#</b> #Url#"));
  EXPECT_EQ(Find<QRadioButton>(&Form, "RbtnFormat2")->toolTip(), QStringLiteral("<b>#title#</b> #Url#"));
  RunOver({"/p"});
  EXPECT_EQ(Result()->toPlainText(),
            QStringLiteral("<b>Page p</b> ") + QString::fromStdString(Server.Url("/p")) + "\n");
}

// The date fields as the run reads them (quoted text keeps the suffix
// independent of the clock).
TEST_F(BuildClickTest, DateSuffixFollowsTheDateFields) {
  struct TRow {
    bool NotDate;
    const char* Left;
    const char* Format;
    const char* Right;
    const char* Expected;
  };
  for (const TRow& row : {TRow{true, ":[", "'fixed'", "]", "f1 Page d\n"},
                          TRow{false, ":[", "'fixed'", "]", "f1 Page d:[fixed]\n"},
                          TRow{false, "", "\"2005\"", "", "f1 Page d2005\n"},
                          TRow{false, " (", "'日付'", ")", "f1 Page d (日付)\n"}}) {
    SCOPED_TRACE(row.Expected);
    Check("ChkNotDate", row.NotDate);
    Find<QLineEdit>(&Form, "EditLeftPar")->setText(QString::fromUtf8(row.Left));
    Find<QLineEdit>(&Form, "EditDateFormat")->setText(QString::fromUtf8(row.Format));
    Find<QLineEdit>(&Form, "EditRightPar")->setText(QString::fromUtf8(row.Right));
    RunOver({"/d"});
    EXPECT_EQ(Result()->toPlainText(), QString::fromUtf8(row.Expected));
  }
}

TEST_F(BuildClickTest, EmptyTemplateGivesOneEmptyLinePerAddress) {
  Check("RbtnFormat4", true);
  Find<QLineEdit>(&Form, "EditFormat4")->clear();
  RunOver({"/e1", "/e2", "/e3"});
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("\n\n\n"));
  EXPECT_EQ(Clipboard()->text(), QStringLiteral("\n\n\n"));
  EXPECT_EQ(Server.Connections(), 3);
}

// Blank address lines (empty, blanks and controls, a bare "\r") give no line
// of the result box, where an empty template gives one for every address
// (above); tagloom-cli, over the same text, keeps an empty line for each, so
// its output lines stay those of its input.
TEST_F(BuildClickTest, BlankAddressLinesGiveNoLineWhereTagloomCliKeepsAnEmptyOne) {
  const QString text = QStringLiteral("\n") + Addresses({"/b1"}) + QStringLiteral("  \t \n") + Addresses({"/b2"}) +
                       QStringLiteral("\r\n \n");
  Check("ChkNotask", true);
  Source()->setPlainText(text);
  Click();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page b1\nf1 Page b2\n"));
  EXPECT_EQ(Clipboard()->text(), QStringLiteral("f1 Page b1\nf1 Page b2\n"));
  EXPECT_EQ(Server.Connections(), 2);

  QProcess cli;
  cli.start(QStringLiteral(TAGLOOM_CLI_EXECUTABLE),
            {QStringLiteral("--no-cache"), QStringLiteral("--no-proxy"), QStringLiteral("--no-date"), QStringLiteral("--template"),
             QStringLiteral("f1 #TITLE#"), QStringLiteral("-")});
  ASSERT_TRUE(cli.waitForStarted(30000));
  cli.write(text.toUtf8());
  cli.closeWriteChannel();
  ASSERT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()), QStringLiteral("\nf1 Page b1\n\nf1 Page b2\n\n\n"));
}

// A run keeps its pages for the next one: a second run over the same
// addresses asks nothing, unless "Fetch every page again" is checked.
TEST_F(BuildClickTest, RefreshBoxMakesTheRunFetchEveryPageAgain) {
  RunOver({"/k1", "/k2"});
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page k1\nf1 Page k2\n"));
  ASSERT_EQ(Server.Connections(), 2);
  RunOver({"/k1", "/k2"});
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page k1\nf1 Page k2\n"));
  EXPECT_EQ(Server.Connections(), 2);
  Check("ChkRefresh", true);
  RunOver({"/k1", "/k2"});
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page k1\nf1 Page k2\n"));
  EXPECT_EQ(Server.Connections(), 4);
}

// A page cache that cannot be used is said where the failed lines are: first
// in the progress label's hint and in the list it opens, without a box in the
// way of the run; the run goes on without it, and the next run says nothing.
TEST_F(BuildClickTest, APageCacheThatCannotBeOpenedIsSaidWithTheFailedLines) {
  // A folder where the cache file would be: it cannot be opened for writing.
  const std::string cache = info::PageCacheFile();
  ASSERT_TRUE(std::filesystem::create_directory(cache));
  const testsupport::TRefusedPort closed;
  const QString refused =
      QStringLiteral("http://127.0.0.1:%1/gone").arg(closed.Port());
  Check("ChkNotask", true);
  Source()->setPlainText(Addresses({"/c1"}) + refused + QLatin1Char('\n'));
  Click();
  ASSERT_TRUE(WaitUntil([this] { return !Form.Running(); }));
  auto* label = Find<QLabel>(&Form, "LblProgress");
  EXPECT_EQ(label->text(), QStringLiteral("1 failed"));
  const QStringList hint = label->toolTip().split(QLatin1Char('\n'));
  ASSERT_EQ(hint.size(), 2) << label->toolTip().toStdString();
  const QString warning = hint[0];
  EXPECT_TRUE(warning.startsWith(QString::fromStdString("page cache " + cache + " cannot be opened for writing (")))
      << warning.toStdString();
  EXPECT_TRUE(warning.endsWith(QStringLiteral("); running without cache"))) << warning.toStdString();
  EXPECT_EQ(hint[1], refused + QStringLiteral("  connection failed"));
  QStringList listed;
  QTimer::singleShot(0, [&] {
    auto* list = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!list) return;
    listed = list->findChild<QPlainTextEdit*>(QStringLiteral("FailureText"))->toPlainText().split(QLatin1Char('\n'));
    list->reject();
  });
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_EQ(listed, hint);

  RunOver({"/c1"});
  EXPECT_EQ(Server.Connections(), 2);  // nothing kept
  EXPECT_TRUE(label->toolTip().isEmpty()) << label->toolTip().toStdString();
}

// A damaged cache file is set aside and a new one made: said at the end of
// the run that met it, with no failed line (the label stays "-/-" and opens
// the list); the new cache serves the next run.
TEST_F(BuildClickTest, ADamagedPageCacheIsSetAsideAndSaid) {
  const std::string cache = info::PageCacheFile();
  {
    std::ofstream damaged(cache);
    damaged << std::string(4096, 'x');
  }
  RunOver({"/d1"});
  auto* label = Find<QLabel>(&Form, "LblProgress");
  const QString hint = label->toolTip();
  EXPECT_TRUE(hint.startsWith(QString::fromStdString("page cache " + cache + " is damaged or no SQLite file (")))
      << hint.toStdString();
  EXPECT_TRUE(hint.contains(QString::fromStdString("; set aside as " + cache + ".bad-"))) << hint.toStdString();
  EXPECT_TRUE(hint.endsWith(QStringLiteral(", a new one made"))) << hint.toStdString();
  EXPECT_FALSE(hint.contains(QLatin1Char('\n')));
  QString listed;
  QTimer::singleShot(0, [&] {
    auto* list = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!list) return;
    listed = list->findChild<QPlainTextEdit*>(QStringLiteral("FailureText"))->toPlainText();
    list->reject();
  });
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_EQ(listed, hint);

  RunOver({"/d1"});
  EXPECT_EQ(Server.Connections(), 1);  // from the new cache
  EXPECT_TRUE(label->toolTip().isEmpty()) << label->toolTip().toStdString();
}

TEST_F(BuildClickTest, EmptyAddressBoxShowsZeroOfZeroThenTheDash) {
  Check("ChkNotask", true);
  Source()->clear();
  Result()->setPlainText(QStringLiteral("old result\n"));
  Click();
  EXPECT_EQ(Progress(), QStringLiteral("0/0"));  // the end comes through the event loop
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(Result()->toPlainText().isEmpty());
  EXPECT_EQ(Server.Connections(), 0);
}

// One page is held back by the server. The click returns at once, the lines
// before it arrive, the label moves, timers keep firing, and BtnBuild reads
// "Stop" until the last line is in.
TEST_F(BuildClickTest, WindowKeepsAnsweringWhileAPageIsSlow) {
  Check("ChkNotask", true);
  Source()->setPlainText(Addresses({"/a", "/gate", "/b"}));
  Click();
  ASSERT_TRUE(WaitUntil([this] { return Result()->toPlainText() == QStringLiteral("f1 Page a\n"); }));
  EXPECT_EQ(Progress(), QStringLiteral("1/3"));
  EXPECT_EQ(Build()->text(), QStringLiteral("Stop"));

  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(5);
  ASSERT_TRUE(WaitUntil([&ticks] { return ticks >= 5; }));
  EXPECT_TRUE(Form.Running());
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page a\n"));  // "/b" waits its turn
  ASSERT_TRUE(Server.WaitForConnections(3));

  Server.Open();
  ASSERT_TRUE(WaitForRunEnd());
  const QString expected = QStringLiteral("f1 Page a\nf1 Page gate\nf1 Page b\n");
  EXPECT_EQ(Result()->toPlainText(), expected);
  EXPECT_EQ(Clipboard()->text(), expected);
  EXPECT_TRUE(Build()->isEnabled());
  EXPECT_EQ(Build()->text(), QStringLiteral(" Build <a href='http://...'> TAG"));
  EXPECT_EQ(Server.Connections(), 3);
}

// Stop during a run: the page held back is given up, the line done stays,
// and the run ends as a run does (result selected and copied).
TEST_F(BuildClickTest, StopEndsTheRunKeepingTheLinesDone) {
  Check("ChkNotask", true);
  Source()->setPlainText(Addresses({"/a", "/hold", "/c"}));
  Click();
  ASSERT_TRUE(WaitUntil([this] { return Result()->toPlainText() == QStringLiteral("f1 Page a\n"); }));
  ASSERT_TRUE(Server.WaitForConnections(3));
  ASSERT_EQ(Build()->text(), QStringLiteral("Stop"));
  Click();
  // Well within the receive time-out (15 s) that the held page would take.
  ASSERT_TRUE(WaitUntil([this] { return !Form.Running(); }));
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page a\n"));
  EXPECT_EQ(Clipboard()->text(), QStringLiteral("f1 Page a\n"));
  EXPECT_EQ(Progress(), QStringLiteral("-/-"));  // a cancelled fetch is no failure
  EXPECT_TRUE(Build()->isEnabled());
  EXPECT_EQ(Build()->text(), QStringLiteral(" Build <a href='http://...'> TAG"));
  // The next run starts afresh.
  RunOver({"/again"});
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page again\n"));
}

// Refused connections among good pages: every line comes out, and the label
// counts the failed ones, its hint names the first ten of the list, and a
// click lists them all in the list's order, ready to copy.
TEST_F(BuildClickTest, FailedLinesAreCountedNamedAndListed) {
  const testsupport::TRefusedPort closed;
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(closed.Port()) + "/gone";
  QStringList lines;
  QStringList failed;
  for (int i = 0; i < 12; ++i) {
    const QString address = QString::fromStdString(refused) + QString::number(i);
    lines << address << QString::fromStdString(Server.Url("/ok" + std::to_string(i)));
    failed << address + QStringLiteral("  connection failed");
  }
  Check("ChkNotask", true);
  Source()->setPlainText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  Click();
  ASSERT_TRUE(WaitUntil([this] { return !Form.Running(); }));
  EXPECT_EQ(Result()->toPlainText().count(QLatin1Char('\n')), 24);
  auto* label = Find<QLabel>(&Form, "LblProgress");
  EXPECT_EQ(label->text(), QStringLiteral("12 failed"));

  // The hint: the first ten, then how many more.
  EXPECT_EQ(label->toolTip(), (failed.mid(0, 10) << QStringLiteral("and 2 more")).join(QLatin1Char('\n')));

  // The list: all twelve, and its Copy button puts them on the clipboard.
  QStringList listed;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* list = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!list) return;
    seen = true;
    listed = list->findChild<QPlainTextEdit*>(QStringLiteral("FailureText"))->toPlainText().split(QLatin1Char('\n'));
    QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("BtnCopyFailures")), Qt::LeftButton);
    list->reject();
  });
  QTest::mouseClick(label, Qt::LeftButton);
  ASSERT_TRUE(seen);
  EXPECT_EQ(listed, failed);
  EXPECT_EQ(Clipboard()->text(), failed.join(QLatin1Char('\n')));

  // A run without failures ends as before, its hint gone.
  RunOver({"/fine"});
  EXPECT_EQ(label->text(), QStringLiteral("-/-"));
  EXPECT_TRUE(label->toolTip().isEmpty());
}

// A title written over several lines takes one line of the result box (its
// line breaks are white space, collapsed); the label counts addresses.
TEST_F(BuildClickTest, ProgressCountsAddressesWhateverTheirTitlesHold) {
  Check("ChkNotask", true);
  Source()->setPlainText(Addresses({"/lines", "/gate"}));
  Click();
  ASSERT_TRUE(WaitUntil([this] { return !Result()->toPlainText().isEmpty(); }));
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Line one Line two Line three\n"));
  EXPECT_EQ(Progress(), QStringLiteral("1/2"));
  Server.Open();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Line one Line two Line three\nf1 Page gate\n"));
}

// The clipboard holds the result as plain text and in no other format: a
// markdown copy of it would come wrapped, with lines added and characters
// lost at the wraps.
TEST_F(BuildClickTest, ResultGoesToTheClipboardAsPlainTextOnly) {
  Check("ChkNotDate", false);
  Find<QLineEdit>(&Form, "EditDateFormat")->setText(QStringLiteral("'2026/12/22'"));
  Find<QLineEdit>(&Form, "EditFormat1")
      ->setText(QStringLiteral("<li><a target=\"link\" href=\"#URL#\">#TITLE#</a>...*#TITLE#* _and_ [#TITLE#]") +
                QString(40, QLatin1Char('-')));
  RunOver({"/one", "/two"});
  const QString line = QStringLiteral("<li><a target=\"link\" href=\"%1\">Page %2</a>...*Page %2* _and_ [Page %2]") +
                       QString(40, QLatin1Char('-')) + QStringLiteral(":[2026/12/22]\n");
  const QString expected = line.arg(QString::fromStdString(Server.Url("/one")), QStringLiteral("one")) +
                           line.arg(QString::fromStdString(Server.Url("/two")), QStringLiteral("two"));
  EXPECT_EQ(Result()->toPlainText(), expected);
  const QMimeData* copied = Clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_EQ(copied->data(QStringLiteral("text/plain")), expected.toUtf8());
}

// The keyboard answers the box as the mouse does: Tab to No, then Return.
TEST_F(BuildClickTest, ReturnOnTheFocusedNoOfTheBoxAnswersNo) {
  Source()->setPlainText(Addresses({"/source"}));
  bool seen = false;
  QTimer::singleShot(0, [&] {  // runs in the box's own loop
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen = true;
    box->button(QMessageBox::No)->setFocus();
    QTest::keyClick(box->button(QMessageBox::No), Qt::Key_Return);
  });
  Click();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(Form.Running());
  EXPECT_TRUE(Result()->toPlainText().isEmpty());
  EXPECT_EQ(Server.Connections(), 0);
}

// Closing while a page never answers: the run is cancelled, not waited out.
// The bound is well below the transport's receive time-out (15 s), which is
// what a close without cancel would wait for.
TEST_F(BuildClickTest, ClosingDuringARunCancelsItWithoutWaitingOutTheTimeOuts) {
  Check("ChkNotask", true);
  Clipboard()->setText(QStringLiteral("before"));
  Source()->setPlainText(Addresses({"/a", "/hold", "/c"}));
  Click();
  ASSERT_TRUE(WaitUntil([this] { return Result()->toPlainText() == QStringLiteral("f1 Page a\n"); }));
  ASSERT_TRUE(Server.WaitForConnections(3));

  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(Find<QPushButton>(&Form, "BtnClose"), Qt::LeftButton);
  EXPECT_LT(clock.elapsed(), 5000);

  EXPECT_FALSE(Form.isVisible());
  EXPECT_FALSE(Form.Running());
  EXPECT_TRUE(Build()->isEnabled());  // saved as enabled by the form state file
  EXPECT_EQ(Progress(), QStringLiteral("-/-"));
  window_test::ProcessEventsFor(200);  // lines the run had queued are dropped
  EXPECT_EQ(Result()->toPlainText(), QStringLiteral("f1 Page a\n"));
  EXPECT_EQ(Clipboard()->text(), QStringLiteral("before"));
}

TEST_F(BuildClickTest, DestroyingTheWindowDuringARunEndsIt) {
  auto* form = new tagloom::TMainForm;
  form->show();
  Find<QAbstractButton>(form, "ChkNotask")->setChecked(true);
  Find<QPlainTextEdit>(form, "MemoSource")->setPlainText(Addresses({"/hold", "/hold"}));
  QTest::mouseClick(Find<QPushButton>(form, "BtnBuild"), Qt::LeftButton);
  ASSERT_TRUE(Server.WaitForConnections(2));
  ASSERT_TRUE(form->Running());
  delete form;
  window_test::ProcessEventsFor(100);  // nothing queued reaches the dead window
}

}  // namespace
