// The About window on the offscreen platform: its controls after creation, the
// refresh, closing by any key, and what its links hand to the desktop.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "sysinfo/about_texts.h"
#include "settings/app_paths.h"
#include "settings/settings_path.h"
#include "ui/info_form.h"
#include "sysinfo/os_version.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"
#include "tests/ui/session_folders.h"
#include "ui/shell.h"
#include "ui/version_caption.h"
#include "sysinfo/version_info.h"
#include "ui/main_form.h"
#include "tests/ui/url_recorder.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;

// Set before main runs, and in this order: ExeName is cut from Exe, and variables of one source
// file are initialised from top to bottom. Moving ExeName above Exe would read a string not yet
// built.
const std::string Exe = info::ExecutablePath();
const std::string ExeName = info::ExtractFileName(Exe);

// Looks the widget up by object name and class together, so a widget of that name but another
// class counts as missing too. EXPECT is used because ASSERT cannot stand in a function that
// returns a value; after a miss the caller still gets nullptr, and a test that goes on to use the
// pointer needs its own ASSERT.
template <class T = QWidget>
T* Child(QWidget& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The open message box, if one is up.
QMessageBox* OpenMessageBox() {
  // A box can outlive its closing, so being in the list of top-level widgets is not enough; one
  // that is no longer visible is passed over.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Each test gets its own home, XDG folders, desktop and settings file, and the
// desktop's handlers are replaced by a recorder.
class InfoFormTest : public testing::Test {
 protected:
  // Runs before the test body, so the folders and the recorder are in place when the body makes
  // its form. A test that needs a Desktop folder of its own calls SetDesktop after this.
  void SetUp() override {
    FEnvironment.Set("HOME", FDir.c_str());
    FEnvironment.Set("XDG_CONFIG_HOME", (FDir / "conf").c_str());
    FEnvironment.Set("XDG_DATA_HOME", (FDir / "data").c_str());
    // An ofstream creates no folders: without this one SetDesktop would write nothing. The data
    // folder is left to the tests that need something in it.
    fs::create_directories(FDir / "conf");
    // A window that keeps settings (the main window) keeps them here, not
    // beside the test program where the next run would read them.
    info::SetSettingsFile((FDir / "settings.ini").string());
    // Qt keeps these handlers for the whole process and finds the slot by its name as text, so a
    // renamed Handle would still compile and fail at run time.
    for (const char* scheme : {"file", "https", "mailto"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &FRecorder, "Handle");
  }
  // The handlers point at FRecorder, a member of this fixture, so they are taken away here while
  // it still lives. A test may already have unset them itself; doing it twice does no harm.
  void TearDown() override {
    for (const char* scheme : {"file", "https", "mailto"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    info::SetSettingsFile("");
  }
  void SetDesktop(const fs::path& desktop) {
    // The stream is a temporary, so the line is written out and the file closed at the end of this
    // statement. The file is cut to nothing first, so a second call replaces the folder and does
    // not add one.
    std::ofstream(FDir / "conf/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"" << desktop.string() << "\"\n";
  }
  // For tests that click or wait on a visible window. The tests of what the constructor alone sets
  // up make a TInfoForm directly and never show it.
  std::unique_ptr<info::TInfoForm> ShownForm() {
    auto form = std::make_unique<info::TInfoForm>();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  // The order of these members matters. FDir is initialised from FFolder, so it must come after
  // it; and members are destroyed in reverse, so the recorder and the environment object go before
  // the temporary folder does.
  testsupport::TTempDir FFolder{"tagloom-about-"};
  const fs::path FDir = FFolder.Path();
  testsupport::TEnvironment FEnvironment;
  TUrlRecorder FRecorder;
};

TEST_F(InfoFormTest, ShowsWhoTheExecutableIs) {
  // Never shown: what is checked below must already be there when the constructor returns, the
  // running timer included.
  info::TInfoForm form;
  EXPECT_EQ(form.objectName(), "InfoForm");
  EXPECT_EQ(form.windowTitle().toStdString(),
            info::VersionCaption(info::ApplicationTitle(Exe), Exe, "InfoForm"));
  EXPECT_EQ(form.font().family(), "Arial");
  EXPECT_EQ(form.font().pixelSize(), 13);
  EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);

  const auto text = [&](const char* name) { return Child<QLabel>(form, name)->text().toStdString(); };
  EXPECT_EQ(text("LblExeName"), ExeName);
  // The block's description is Japanese; the English window (as this test
  // runs) words it in English, keyed by the block's text.
  EXPECT_EQ(info::GetVersionInfoValue("FileDescription", Exe), info::VersionBlockDescription);
  EXPECT_EQ(text("LblFileDescription"), "A tool that makes HTML link tags from web addresses");
  EXPECT_EQ(text("LblExeVersion"), "Ver." + info::GetVersionInfoValue("FileVersion", Exe));
  EXPECT_EQ(text("LblEnvironment"), info::GetVersionInfoValue("DeveropEnvironment", Exe));
  EXPECT_EQ(text("LblThanks"), info::GetVersionInfoValue("Thanks", Exe));
  EXPECT_EQ(text("LblExeVersion"), "Ver.0.9.9.7");  // this test carries the program's version block
  EXPECT_FALSE(text("LblFileDescription").empty());
  // The comparison of this label with the version block would also hold if both sides were empty,
  // for example with a misspelt key; this rules that out.
  EXPECT_FALSE(text("LblEnvironment").empty());
  EXPECT_EQ(text("LblOsVersion"), info::OsVersionLabelText(info::OSVersionText()));
  EXPECT_FALSE(text("LblOsVersion").empty());
  EXPECT_EQ(Child<QLabel>(form, "Label1")->toolTip(), "https://search.example.org/?q=tagloom");

  const QLabel* icon = Child<QLabel>(form, "AppIcon");
  EXPECT_EQ(icon->size(), QSize(32, 32));
  EXPECT_FALSE(icon->pixmap().isNull());

  const QFont exeFont = Child(form, "LblExeName")->font();
  EXPECT_EQ(exeFont.family(), "Arial");
  EXPECT_EQ(exeFont.pixelSize(), 27);
  const QFont descriptionFont = Child(form, "LblFileDescription")->font();
  EXPECT_EQ(descriptionFont.family(), "Tahoma");
  EXPECT_EQ(descriptionFont.pixelSize(), 12);

  auto* timer = form.findChild<QTimer*>("Timer1");
  // ASSERT, since the next lines use the pointer and a null one would crash the whole test
  // program.
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_TRUE(timer->isActive());
}

// One row of the table below. A Color left as {} is an invalid QColor, which makes the test skip
// the colour check for that row, as a null Text skips the text check.
struct TLookCase {
  const char* Name;
  const char* Text;  // nullptr: a figure or version text, checked elsewhere
  QColor Color;
  bool Underlined, Bold, Hand, Hidden;
  // GoogleTest finds this through the argument's type and prints the label's name for a failed row
  // in place of the raw bytes of the struct.
  friend void PrintTo(const TLookCase& c, std::ostream* os) { *os << c.Name; }
};

const QColor Navy(0, 0, 128), Maroon(128, 0, 0), Teal(0, 128, 128), Green(0, 128, 0);

class InfoFormLookTest : public InfoFormTest, public testing::WithParamInterface<TLookCase> {};

TEST_P(InfoFormLookTest, LabelHasItsTextAndLook) {
  const TLookCase& c = GetParam();
  info::TInfoForm form;
  QLabel* label = Child<QLabel>(form, c.Name);
  ASSERT_NE(label, nullptr);
  // Being a direct child of the panel matters beyond the look:
  // FitsItsVisibleContentsAndStandsInTheMiddle measures the panel's direct children, and a label
  // nested deeper would drop out of that sum.
  EXPECT_EQ(label->parentWidget()->objectName(), "PnlBack");
  if (c.Text) {
    EXPECT_EQ(label->text().toStdString(), c.Text);
  }
  if (c.Color.isValid()) {
    EXPECT_EQ(label->palette().color(QPalette::WindowText), c.Color);
  }
  EXPECT_EQ(label->font().underline(), c.Underlined);
  EXPECT_EQ(label->font().bold(), c.Bold);
  // A row without Hand demands the plain arrow, so a label that does nothing when clicked may not
  // look like a link.
  EXPECT_EQ(label->cursor().shape(), c.Hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // isHidden tells whether the label itself was hidden. isVisible would be false for every label
  // here, as the form is never shown.
  EXPECT_EQ(label->isHidden(), c.Hidden);
}

// The last four rows are the hidden links. Mouse clicks cannot reach them, so their actions are
// tested by direct calls in LinksOpenTheirTargets and
// HiddenShortcutLinksWriteIntoStartupAndSendTo.
INSTANTIATE_TEST_SUITE_P(
    Table, InfoFormLookTest,
    testing::Values(
        TLookCase{"LblExeName", nullptr, {}, false, false, true, false},
        TLookCase{"LblExeVersion", nullptr, {}, false, false, false, false},
        TLookCase{"lblURL", "https://tagloom.example.org/", Navy, true, false, true, false},
        TLookCase{"Label1", "(tagloom)", Navy, true, false, true, false},
        TLookCase{"lblMail", "tagloom@example.org", Navy, true, false, true, false},
        TLookCase{"LblOpenFolderIn", "Open Folder This Program Installed", Maroon, true, false, true, false},
        TLookCase{"LblLaunchOnDesktop", "Create Shortcut on \"Desktop\"", Maroon, true, false, true, false},
        TLookCase{"Label2", "System Information", Teal, false, true, false, false},
        TLookCase{"LblOsVersion", nullptr, Teal, false, false, false, false},
        TLookCase{"LblVirtual", nullptr, Teal, false, false, false, false},
        TLookCase{"Label3", "Process Information", Green, false, true, false, false},
        TLookCase{"LblProcessTime", nullptr, Green, false, false, false, false},
        TLookCase{"LblLaunchOnStartup", "Create Shortcut into \"Startup\"", Maroon, true, false, true, true},
        TLookCase{"LblOpenStartup", "(Open)", Maroon, true, false, true, true},
        TLookCase{"LblLaunchOnSendTo", "Create Shortcut into \"SendTo\"", Maroon, true, false, true, true},
        TLookCase{"LblOpenSendTo", "(Open)", Maroon, true, false, true, true}));

TEST_F(InfoFormTest, FigureLinesHaveTheirFormats) {
  info::TInfoForm form;
  // Thousands are grouped by commas: "1,234,567 KB" and "0 KB" match, "1234 KB" does not, because
  // after at most three digits a comma must follow.
  const char* kb = "[0-9]{1,3}(,[0-9]{3})* KB";
  // QString::arg replaces every %1 in the text, so one call fills both figures of a line. In the
  // time line the hours may have any number of digits, while minutes and seconds have two and stop
  // at 59: "0:05:59" matches, "0:5:60" does not.
  const std::pair<const char*, QString> lines[] = {
      {"LblPhys", QString("Free Physical Memory:%1; Total:%1").arg(kb)},
      {"LblPageFile", QString("Free Paging File:%1; Total:%1").arg(kb)},
      {"LblVirtual", QString("Free Virtual Memory:%1; Total:%1").arg(kb)},
      {"LblWorkingSetSize", QString("Memory Usage:%1; Peak:%1").arg(kb)},
      {"LblPageFaultCount", QString("Page Fault:[0-9]{1,3}(,[0-9]{3})*")},
      {"LblPagefileUsage", QString("Pagefile Usage:%1; Peak:%1").arg(kb)},
      {"LblPagedPoolUsage", QString("Paged Pool Usage:0 KB; Peak:0 KB")},
      {"LblNonPagedPoolUsage", QString("NonPaged Pool Usage:0 KB; Peak:0 KB")},
      {"LblProcessTime", QString("Kernel:[0-9]+:[0-5][0-9]:[0-5][0-9]; User:[0-9]+:[0-5][0-9]:[0-5][0-9]; "
                                 "Process:[0-9]+:[0-5][0-9]:[0-5][0-9]")},
  };
  for (const auto& [name, pattern] : lines) {
    const QString text = Child<QLabel>(form, name)->text();
    // The anchors make the pattern cover the whole label; without them extra text before or after
    // the figures would pass.
    EXPECT_TRUE(QRegularExpression("^" + pattern + "$").match(text).hasMatch())
        << name << ": " << text.toStdString();
  }
  // The pattern accepts "0 KB" as well, so a figure that was never read would slip through above.
  // A running process always has some memory in use.
  EXPECT_NE(Child<QLabel>(form, "LblWorkingSetSize")->text(), "Memory Usage:0 KB; Peak:0 KB");
}

TEST_F(InfoFormTest, FitsItsVisibleContentsAndStandsInTheMiddle) {
  info::TInfoForm form;
  const QWidget* panel = Child(form, "PnlBack");
  EXPECT_EQ(panel->geometry(), QRect(QPoint(0, 0), form.size()));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());  // a fixed border

  // Both start as null rectangles, and uniting a null rectangle with another gives the other, so
  // the first child sets the start. For a panel of 300 by 200 pixels the visible union must begin
  // at (10, 10) and measure 280 by 180.
  QRect visible, hidden;
  for (const QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    (child->isHidden() ? hidden : visible) |= child->geometry();
  // A border of 10 pixels all round the visible labels, none of it for the hidden ones.
  EXPECT_EQ(visible, panel->rect().adjusted(10, 10, -10, -10));
  // Shows that there are hidden labels with a place of their own; with none, the border check
  // above could not tell whether they were left out of the size.
  EXPECT_FALSE(hidden.isEmpty());
  // Designed places keep their distances: the icon stays 48 pixels left of the name.
  EXPECT_EQ(Child(form, "LblExeName")->x() - Child(form, "AppIcon")->x(), 48);
  EXPECT_EQ(Child(form, "LblProcessTime")->y() - Child(form, "Label3")->y(), 96);

  const QRect area = form.screen()->availableGeometry();
  // The area is passed as left, top, right and bottom, the last two being one past the edge: for x
  // 0 and width 800 the right side is 800, where QRect::right() would give 799. The frame's size
  // is used because pos() also counts from the frame's corner.
  const info::TPosition p = info::CenteredPosition({area.x(), area.y(), area.x() + area.width(),
                                                   area.y() + area.height()},
                                                  form.frameGeometry().width(), form.frameGeometry().height());
  EXPECT_EQ(form.pos(), QPoint(p.Left, p.Top));
}

TEST_F(InfoFormTest, PaintsBlackBehindAWhitePanel) {
  info::TInfoForm form;
  QWidget* panel = Child(form, "PnlBack");
  // grab() paints the form into a picture without showing it.
  const QImage withPanel = form.grab().toImage();
  EXPECT_EQ(withPanel.pixelColor(2, 2), QColor(Qt::white));
  // The last column is width - 1, so this point lies two pixels in from the corner, as (2, 2) does
  // at the other end. Both fall inside the border of 10 pixels, where no label can paint over the
  // panel's colour.
  EXPECT_EQ(withPanel.pixelColor(form.width() - 3, form.height() - 3), QColor(Qt::white));
  // Hiding the panel hides its labels with it, so even the middle of the picture shows what the
  // form itself paints.
  panel->hide();
  const QImage behind = form.grab().toImage();
  EXPECT_EQ(behind.pixelColor(2, 2), QColor(Qt::black));
  EXPECT_EQ(behind.pixelColor(form.width() / 2, form.height() / 2), QColor(Qt::black));
}

TEST_F(InfoFormTest, TimerTickReadsTheFiguresAnew) {
  const auto form = ShownForm();
  QLabel* faults = Child<QLabel>(*form, "LblPageFaultCount");
  QLabel* process = Child<QLabel>(*form, "LblProcessTime");
  // The old texts are taken before the memory is touched; taken later, they might already hold the
  // raised count and the wait would have to rely on some other fault.
  const QString faultsBefore = faults->text();
  const QString processBefore = process->text();

  // Fresh pages fault in as they are first written.
  constexpr size_t size = 16 << 20;
  // new char[size] leaves the bytes unset, so the writes below are the first to touch them. 16 <<
  // 20 is 16,777,216 bytes, and a step of 4096 makes 4096 writes across the block.
  const std::unique_ptr<char[]> block(new char[size]);
  for (size_t i = 0; i < size; i += 4096) block[i] = 1;
  // qWaitFor keeps the event loop going, without which Timer1 could not fire. At 500 ms a tick,
  // 3000 ms leaves room for about six refreshes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return faults->text() != faultsBefore; }, 3000));
  // The process's age moves on by whole seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return process->text() != processBefore; }, 3000));
  // Still active after several ticks: the timer repeats and is not a single shot.
  EXPECT_TRUE(form->findChild<QTimer*>("Timer1")->isActive());
}

struct TKeyCase {
  const char* Name;
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers;
  friend void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.Name; }
};

class InfoFormKeyTest : public InfoFormTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(InfoFormKeyTest, AnyKeyEndsTheModalLoop) {
  info::TInfoForm form;
  // Queued before exec(), which does not return until the dialog closes; the key press is then
  // delivered from inside the modal loop. With the form as context the call is dropped if the form
  // is gone.
  QTimer::singleShot(0, &form, [&] { QTest::keyPress(&form, GetParam().Key, GetParam().Modifiers); });
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  EXPECT_FALSE(form.isVisible());
}

// QDialog by itself closes on Escape, but not on a lone Shift, on A or on Ctrl+Space, so these
// rows depend on the form's own handling of keys.
INSTANTIATE_TEST_SUITE_P(Keys, InfoFormKeyTest,
                         testing::Values(TKeyCase{"ShiftAlone", Qt::Key_Shift, Qt::ShiftModifier},
                                         TKeyCase{"A", Qt::Key_A, Qt::NoModifier},
                                         TKeyCase{"Return", Qt::Key_Return, Qt::NoModifier},
                                         TKeyCase{"AltF4", Qt::Key_F4, Qt::AltModifier},
                                         TKeyCase{"CtrlSpace", Qt::Key_Space, Qt::ControlModifier}));

TEST_F(InfoFormTest, ShowInfoFormShowsModallyAndDestroysTheWindow) {
  // A QPointer turns null when its widget is destroyed, which is how the end of the test can tell
  // a deleted window from one merely closed.
  QPointer<QWidget> seen;
  bool modal = false;
  // Must be queued before ShowInfoForm, which blocks until the window closes. The locals captured
  // by reference are still alive then, as this function is waiting in that call.
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->objectName() == "InfoForm") {
      seen = w;
      modal = w->isModal() && w->isVisible();
      QTest::keyPress(w, Qt::Key_Escape);
    }
  });
  info::ShowInfoForm();
  EXPECT_TRUE(modal);
  EXPECT_TRUE(seen.isNull());  // destroyed once the modal loop ended
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "InfoForm");
}

TEST_F(InfoFormTest, VersionButtonOfTheMainWindowOpensItModally) {
  tagloom::TMainForm mainForm;
  mainForm.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainForm));
  QPointer<QWidget> seen;
  bool modal = false;
  QWidget* owner = nullptr;
  // A repeating timer looks every 20 ms until the About window is the active modal one, so the
  // test does not depend on how soon after the click it opens. It stops itself before sending the
  // key, so the window is recorded once.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != "InfoForm") return;
    look.stop();
    seen = w;
    modal = w->isModal() && w->isVisible();
    // Read while the window still exists; after the key press the pointer w must not be used
    // again.
    owner = w->parentWidget();
    QTest::keyPress(w, Qt::Key_Shift);
  });
  look.start(20);
  // Returns after the About window has closed, since the modal loop runs inside the click. That is
  // why the timer is started above and the results can be checked directly below.
  QTest::mouseClick(Child(mainForm, "BtnVersion"), Qt::LeftButton);
  EXPECT_TRUE(modal);
  EXPECT_EQ(owner, &mainForm);
  EXPECT_TRUE(seen.isNull());
  EXPECT_TRUE(mainForm.isVisible());
}

TEST_F(InfoFormTest, LinksOpenTheirTargets) {
  fs::create_directories(FDir / "data/nautilus/scripts");
  const auto form = ShownForm();
  const QUrl exeFolder = QUrl::fromLocalFile(QString::fromStdString(info::DirectoryPart(Exe)));
  const std::pair<const char*, QUrl> clicks[] = {
      {"lblURL", QUrl("https://tagloom.example.org/")},
      {"Label1", QUrl("https://search.example.org/?q=tagloom")},
      {"lblMail", QUrl(QString::fromStdString("mailto:tagloom@example.org?subject=from [" + ExeName + "] user"))},
      {"LblOpenFolderIn", exeFolder},
      {"LblExeName", exeFolder},  // no session bus in the tests: the folder is opened
  };
  for (const auto& [name, url] : clicks) {
    // Emptied for each link, so that the size check below counts the addresses of this click
    // alone.
    FRecorder.FUrls.clear();
    QTest::mouseClick(Child(*form, name), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FRecorder.FUrls.empty(); }, 2000)) << name;
    // ASSERT guards the access to the first entry. Exactly one address is allowed, so a link that
    // opened its target twice would fail here.
    ASSERT_EQ(FRecorder.FUrls.size(), 1u) << name;
    EXPECT_EQ(FRecorder.FUrls[0], url) << name << ": " << FRecorder.FUrls[0].toString().toStdString();
  }
  EXPECT_EQ(OpenMessageBox(), nullptr);

  // The hidden links cannot be clicked; their actions are there all the same.
  FRecorder.FUrls.clear();
  // One slot serves both links and picks the folder by the sender it is given: LblOpenStartup
  // opens autostart, LblOpenSendTo the scripts folder.
  form->LblOpenStartupClick(Child(*form, "LblOpenStartup"));
  form->LblOpenStartupClick(Child(*form, "LblOpenSendTo"));
  form->LblOpenStartupClick(Child(*form, "lblURL"));  // not one of its senders: nothing
  form->LblOpenStartupClick(nullptr);
  const std::vector<QUrl> expected{QUrl::fromLocalFile(QString::fromStdString((FDir / "conf/autostart").string())),
                                   QUrl::fromLocalFile(QString::fromStdString((FDir / "data/nautilus/scripts").string()))};
  // Four calls but two addresses, in the order of the calls; the two calls with other senders must
  // leave no trace.
  EXPECT_EQ(FRecorder.FUrls, expected);
}

TEST_F(InfoFormTest, DesktopShortcutTwiceWritesTheSameFileWithoutAMessage) {
  SetDesktop(FDir / "desk");
  fs::create_directories(FDir / "desk");
  const auto form = ShownForm();
  const fs::path shortcut = FDir / "desk" / (info::RemoveExtension(ExeName) + ".desktop");
  const std::string expected = info::DesktopEntryText(Exe, info::RemoveExtension(ExeName));

  QTest::mouseClick(Child(*form, "LblLaunchOnDesktop"), Qt::LeftButton);
  EXPECT_EQ(ReadFile(shortcut), expected);
  EXPECT_EQ(OpenMessageBox(), nullptr);
  // Spoils the file so that the second click has to write it again; left intact, it would match
  // even if that click did nothing.
  std::ofstream(shortcut) << "changed";
  QTest::mouseClick(Child(*form, "LblLaunchOnDesktop"), Qt::LeftButton);
  EXPECT_EQ(ReadFile(shortcut), expected);
  EXPECT_EQ(OpenMessageBox(), nullptr);
  // The folder holds one entry after two clicks, so no second copy under another name and no
  // temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir / "desk"), fs::directory_iterator()), 1);
  EXPECT_TRUE(FRecorder.FUrls.empty());
}

TEST_F(InfoFormTest, HiddenShortcutLinksWriteIntoStartupAndSendTo) {
  fs::create_directories(FDir / "conf/autostart");
  fs::create_directories(FDir / "data/nautilus/scripts");
  info::TInfoForm form;
  const std::string name = info::RemoveExtension(ExeName) + ".desktop";
  form.LblLaunchOnStartupClick(Child(form, "LblLaunchOnStartup"));
  // The same slot as the line before, with the other sender: the label passed in decides the
  // folder the shortcut goes to.
  form.LblLaunchOnStartupClick(Child(form, "LblLaunchOnSendTo"));
  EXPECT_TRUE(fs::exists(FDir / "conf/autostart" / name));
  EXPECT_TRUE(fs::exists(FDir / "data/nautilus/scripts" / name));
  form.LblLaunchOnStartupClick(Child(form, "LblOpenStartup"));  // not one of its senders
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir / "conf/autostart"), fs::directory_iterator()), 1);
}

// The offscreen platform has no program to open anything with: with the
// recorder gone, every link meets a desktop that cannot open it, and says so
// in the error box, the window staying open.
TEST_F(InfoFormTest, LinkThatCannotBeOpenedShowsTheReason) {
  // Undoes what SetUp registered, so the addresses go to the platform and not to the recorder.
  for (const char* scheme : {"file", "https", "mailto"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  const auto form = ShownForm();
  // The wording follows the kind of target: web addresses, mail addresses and folders each have
  // their own sentence.
  const std::pair<const char*, const char*> clicks[] = {
      {"lblURL", "No program to open web addresses was found"},
      {"Label1", "No program to open web addresses was found"},
      {"lblMail", "No program to open mail addresses was found"},
      {"LblOpenFolderIn", "No program to open folders was found"},
      {"LblExeName", "No program to open folders was found"},  // no session bus: the folder instead
  };
  for (const auto& [name, reason] : clicks) {
    SCOPED_TRACE(name);
    QString shown, caption;
    // Queued before the click, because the box blocks inside it. If no box comes up, both strings
    // stay empty and the comparisons below fail.
    QTimer::singleShot(0, [&] {  // runs in the box's own loop
      if (QMessageBox* box = OpenMessageBox()) {
        shown = box->text();
        caption = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Return);  // the box's OK
      }
    });
    QTest::mouseClick(Child(*form, name), Qt::LeftButton);
    EXPECT_EQ(shown.toStdString(), reason);
    EXPECT_EQ(caption.toStdString(), info::ApplicationTitle(Exe));
    EXPECT_EQ(OpenMessageBox(), nullptr);
    EXPECT_TRUE(form->isVisible());
  }
}

// A Desktop folder that no desktop has made yet is made, under the name
// user-dirs gives it; the shortcut names the program's icon, which is put
// where the icon theme finds it.
TEST_F(InfoFormTest, DesktopShortcutMakesAMissingDesktopFolderAndCarriesTheIcon) {
  // The folder is named in user-dirs.dirs but not created, unlike in the test above that clicks
  // twice; the click has to make it.
  SetDesktop(FDir / "Schreibtisch");
  const auto form = ShownForm();
  QTest::mouseClick(Child(*form, "LblLaunchOnDesktop"), Qt::LeftButton);
  EXPECT_EQ(OpenMessageBox(), nullptr);
  const std::string entry = ReadFile(FDir / "Schreibtisch" / (info::RemoveExtension(ExeName) + ".desktop"));
  // The line breaks on both sides make this a match of the whole line: "Icon=tagloom-old" would
  // not pass.
  EXPECT_NE(entry.find("\nIcon=tagloom\n"), std::string::npos) << entry;
  const fs::path icon = FDir / "data/icons/hicolor/scalable/apps/tagloom.svg";
  ASSERT_TRUE(fs::is_regular_file(icon));
  QFile picture(QStringLiteral(":/icons/tagloom.svg"));
  ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
  // Compared with the picture built into the program, byte for byte, so a cut or empty copy is
  // noticed.
  EXPECT_EQ(ReadFile(icon), picture.readAll().toStdString());
}

TEST_F(InfoFormTest, ShortcutThatCannotBeWrittenShowsTheSystemsTextAndTheWindowStays) {
  // This regular file takes the place of a parent folder, so the Desktop folder can be neither
  // found nor made.
  std::ofstream(FDir / "file") << "x";
  SetDesktop(FDir / "file/desk");  // below a regular file: not a directory, even for root
  const auto form = ShownForm();
  QString shown;
  QTimer::singleShot(100, [&] {
    if (QMessageBox* box = OpenMessageBox()) {
      shown = box->text();
      box->close();
    }
  });
  QTest::mouseClick(Child(*form, "LblLaunchOnDesktop"), Qt::LeftButton);
  // The system's own wording for the error ENOTDIR.
  EXPECT_EQ(shown, "Not a directory");
  EXPECT_TRUE(form->isVisible());
}

TEST(ShellOpenUrl, TurnsTargetsIntoUrls) {
  // The scheme is recognised whatever its case and comes out in lower case; the spaces of the
  // subject are encoded as %20.
  EXPECT_EQ(info::ShellOpenUrl("MailTo:a@example.org?subject=from [x] user"),
            QUrl("mailto:a@example.org?subject=from%20[x]%20user"));
  EXPECT_EQ(info::ShellOpenUrl("https://tagloom.example.org/"), QUrl("https://tagloom.example.org/"));
  EXPECT_EQ(info::ShellOpenUrl("/opt/my tools/"), QUrl::fromLocalFile("/opt/my tools/"));
  EXPECT_EQ(info::ShellOpenUrl("/opt/#1?/"), QUrl::fromLocalFile("/opt/#1?/"));  // not a query or fragment
  // A relative name is completed from the current folder of the process, so the result depends on
  // where the test is started.
  EXPECT_EQ(info::ShellOpenUrl("notes.txt"), QUrl::fromLocalFile(QDir::current().absoluteFilePath("notes.txt")));
  EXPECT_FALSE(info::ShellOpenUrl("").isValid());
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first: it fills the flag read on the next line and takes GoogleTest's own arguments out
  // of argv before QApplication sees the rest.
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
  // Declared before the application object, so it is built first and destroyed last, and the
  // application never runs without it.
  const uitest::TSessionFolders session;
  QApplication app(argc, argv);
  tagloom::PrepareApplication(app);  // the program's icon, as the About window shows it
  return RUN_ALL_TESTS();
}
