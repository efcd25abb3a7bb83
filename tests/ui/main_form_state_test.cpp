// The main window's settings file, through the window's own creation and
// destruction on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "settings/settings_path.h"
#include "ui/main_form.h"
#include "ui/template_edit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/whole_file.h"

using testsupport::ReadFile;
using settings_test::ReadLayout;
using settings_test::TLayout;
using testsupport::TTempDir;
using testsupport::WriteFile;

namespace {

// The window reads its settings while it is being constructed and writes them while it is being
// destroyed. Each test therefore puts the form in an inner block when it wants the file written,
// and reads the file only after that block has ended.
class MainFormState : public ::testing::Test {
 protected:
  // This must run before a test constructs a form, since the form loads from the path set here.
  // The path belongs to the process and not to the form, so TearDown resets it for the next test.
  void SetUp() override { info::SetSettingsFile(FFile); }
  void TearDown() override { info::SetSettingsFile(""); }

  template <class T>
  static T* Find(const QWidget& form, const char* name) {
    // findChild searches the whole tree below the form, so nested controls are found by name
    // alone. The check is non-fatal because a gtest ASSERT cannot be used in a function that
    // returns a value; on a wrong name or type the failure prints the name, and the null pointer
    // still goes to the caller.
    T* child = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, child) << name;
    return child;
  }

  // FDir has to stay declared before FFile, because members are initialised in declaration order
  // and FFile is built from FDir.
  TTempDir FDir;
  const std::string FFile = FDir / "Tagloom.ini";
};

TEST_F(MainFormState, FirstRunWritesTheFiftyOneSectionsAtExit) {
  { tagloom::TMainForm form; }
  // These are the three shapes a control's section can take: plain controls store two keys, line
  // edits add Text, and radio buttons and check boxes add Checked. The table below points at these
  // lists, so they must outlive it.
  const std::vector<std::string> plain{"Tag", "Enabled"};
  const std::vector<std::string> text{"Tag", "Enabled", "Text"};
  const std::vector<std::string> checked{"Tag", "Enabled", "Checked"};
  // The layout is compared as a sequence, so the order of sections and of keys within them counts,
  // not just their presence. The window's own section comes first and holds its place instead of
  // Tag and Enabled.
  TLayout expected{{"MainForm.MainForm", {"Top", "Left", "Width", "Height"}}};
  const std::pair<const char*, const std::vector<std::string>*> components[] = {
      {"PageControl", &plain},  {"TabSheet1", &plain},   {"Splitter1", &plain},
      {"MemoResult", &plain},   {"Panel1", &plain},      {"Label17", &plain},
      {"Label18", &plain},      {"LblProgress", &plain}, {"BtnBuild", &plain},
      {"RbtnFormat1", &checked}, {"RbtnFormat2", &checked}, {"RbtnFormat3", &checked},
      {"RbtnFormat4", &checked}, {"ChkNotask", &checked}, {"ChkNotFromClipboard", &checked},
      {"Panel2", &plain},       {"Panel3", &plain},      {"BtnSelAll", &plain},
      {"BtnClear", &plain},     {"MemoSource", &plain},  {"TabSheet2", &plain},
      {"Label1", &plain},       {"Label2", &plain},      {"Label3", &plain},
      {"Label4", &plain},       {"Label5", &plain},      {"Label6", &plain},
      {"Label7", &plain},       {"Label8", &plain},      {"Label9", &plain},
      {"Label19", &plain},      {"Label20", &plain},
      {"Label12", &plain},      {"Label13", &plain},     {"Label14", &plain},
      {"Label15", &plain},      {"Label16", &plain},     {"Label10", &plain},
      {"EditFormat1", &text},   {"EditFormat2", &text},  {"EditFormat3", &text},
      {"EditFormat4", &text},   {"EditDateFormat", &text}, {"ChkNotDate", &checked},
      {"EditLeftPar", &text},   {"EditRightPar", &text}, {"ChkRefresh", &checked}, {"BtnVersion", &plain},
      {"BtnClose", &plain},
  };
  for (const auto& [name, keys] : components) expected.push_back({std::string("MainForm.") + name, *keys});
  // The image list is not a widget and has no Enabled state, so its section holds Tag alone, and
  // it comes last.
  expected.push_back({"MainForm.ImageList1", {"Tag"}});
  // This guards the table itself: 1 window section, 49 components and 1 image list make 51. A row
  // lost from the table is then reported as such before the comparison with the file.
  ASSERT_EQ(51u, expected.size());
  EXPECT_EQ(expected, ReadLayout(FFile));

  // The design values, strings written as they stand.
  const std::string file = ReadFile(FFile);
  // Each part runs from the section header through its last key, so an extra or reordered key in
  // between fails the search as a wrong value does. EditFormat4 shows that an empty text still
  // writes its key, with nothing after the equals sign.
  for (const char* part : {
           "[MainForm.MainForm]\nTop=195\nLeft=300\nWidth=447\nHeight=358\n",
           "[MainForm.RbtnFormat1]\nTag=0\nEnabled=1\nChecked=1\n",
           "[MainForm.RbtnFormat2]\nTag=0\nEnabled=1\nChecked=0\n",
           "[MainForm.ChkNotask]\nTag=0\nEnabled=1\nChecked=0\n",
           "[MainForm.ChkNotFromClipboard]\nTag=0\nEnabled=1\nChecked=1\n",
           "[MainForm.EditFormat1]\nTag=0\nEnabled=1\n"
           "Text=<li><a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#\n",
           "[MainForm.EditFormat4]\nTag=0\nEnabled=1\nText=\n",
           "[MainForm.EditDateFormat]\nTag=0\nEnabled=1\nText=YYYY/MM/DD\n",
           "[MainForm.EditLeftPar]\nTag=0\nEnabled=1\nText=:[\n",
           "[MainForm.EditRightPar]\nTag=0\nEnabled=1\nText=]\n",
           "[MainForm.ImageList1]\nTag=0\n",
       })
    EXPECT_NE(std::string::npos, file.find(part)) << part;
}

TEST_F(MainFormState, WhatWasSetComesBackAtTheNextStart) {
  // The leading and trailing spaces would be lost by a reader that trims values, and the quotes
  // and full-width characters would show up any escaping or encoding change.
  const QString japanese = QString::fromUtf8(" ・<a href=\"#URL#\">#TITLE#</a>（#DESCRIPTION#） ");
  // This makes 2505 characters but 7505 bytes in UTF-8, as each of the 2500 takes three bytes and
  // "#URL#" takes five.
  const QString longTemplate = QString(2500, QChar(u'字')) + "#URL#";
  {
    tagloom::TMainForm form;
    form.show();
    // Let the show take effect before the move, so that the move acts on a window already on
    // screen.
    QApplication::processEvents();
    form.move(40, 60);
    Find<QLineEdit>(form, "EditFormat2")->setText(japanese);
    Find<QLineEdit>(form, "EditFormat4")->setText(longTemplate);
    Find<QLineEdit>(form, "EditDateFormat")->setText("yyyy年m月d日");
    Find<QLineEdit>(form, "EditLeftPar")->setText("");
    Find<QCheckBox>(form, "ChkNotDate")->setChecked(true);
    Find<QCheckBox>(form, "ChkRefresh")->setChecked(true);
    Find<QCheckBox>(form, "ChkNotFromClipboard")->setChecked(false);
    // Checking one radio button unchecks the others in its group, so the file gets Checked=0 for
    // RbtnFormat1 as well, and the second form has to override that button's checked start value.
    Find<QRadioButton>(form, "RbtnFormat2")->setChecked(true);
    Find<QPlainTextEdit>(form, "MemoSource")->setPlainText("http://example.com/only\n");
    form.close();
  }
  // The second form is never shown, so all that is checked below was restored by its constructor
  // alone.
  tagloom::TMainForm form;
  EXPECT_EQ(QPoint(40, 60), form.frameGeometry().topLeft());
  EXPECT_EQ(japanese, Find<QLineEdit>(form, "EditFormat2")->text());
  EXPECT_EQ(longTemplate, Find<QLineEdit>(form, "EditFormat4")->text());
  // The coupling ran for the restored templates.
  EXPECT_EQ(japanese, Find<QRadioButton>(form, "RbtnFormat2")->toolTip());
  EXPECT_EQ(longTemplate, Find<QRadioButton>(form, "RbtnFormat4")->toolTip());
  EXPECT_EQ(QString::fromUtf8("yyyy年m月d日"), Find<QLineEdit>(form, "EditDateFormat")->text());
  EXPECT_EQ("", Find<QLineEdit>(form, "EditLeftPar")->text());
  EXPECT_TRUE(Find<QCheckBox>(form, "ChkNotDate")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(form, "ChkRefresh")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(form, "ChkNotFromClipboard")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>(form, "RbtnFormat1")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(form, "RbtnFormat2")->isChecked());
  // The multi-line boxes are not stored.
  EXPECT_TRUE(Find<QPlainTextEdit>(form, "MemoSource")->toPlainText().startsWith("http://www.example.com/\n"));
  EXPECT_EQ("", Find<QPlainTextEdit>(form, "MemoResult")->toPlainText());
}

// File is the complete settings file for the case, and Expected[i] is the state of RbtnFormat(i +
// 1) once the form has loaded it.
struct TFormatButtonsCase {
  const char* Name;
  const char* File;
  std::array<bool, 4> Expected;
};

class MainFormFormatButtons : public MainFormState,
                              public ::testing::WithParamInterface<TFormatButtonsCase> {};

TEST_P(MainFormFormatButtons, RestoreAsStored) {
  // The file has to exist before the form is constructed, because loading happens in the
  // constructor.
  WriteFile(FFile, GetParam().File);
  tagloom::TMainForm form;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "RbtnFormat" + std::to_string(i + 1);
    EXPECT_EQ(GetParam().Expected[i], Find<QRadioButton>(form, name.c_str())->isChecked()) << name;
  }
}

// In the first case RbtnFormat3 stands first in the file, yet it wins: the later control counts,
// not the later line. In the second, Qt's setChecked(false) does not uncheck the checked button of
// an auto-exclusive group, so loading needs more than that call to leave all four off. In the
// third, "yes" is no number, so RbtnFormat1 keeps its checked start value. The case names become
// part of the test names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainFormFormatButtons,
    ::testing::Values(
        TFormatButtonsCase{"TwoCheckedLaterWins",
                           "[MainForm.RbtnFormat3]\nChecked=1\n[MainForm.RbtnFormat2]\nChecked=1\n",
                           {false, false, true, false}},
        TFormatButtonsCase{"AllFourUncheckedStaySo",
                           "[MainForm.RbtnFormat1]\nChecked=0\n[MainForm.RbtnFormat2]\nChecked=0\n"
                           "[MainForm.RbtnFormat3]\nChecked=0\n[MainForm.RbtnFormat4]\nChecked=0\n",
                           {false, false, false, false}},
        TFormatButtonsCase{"NotANumberKeepsDesign", "[MainForm.RbtnFormat1]\nChecked=yes\n",
                           {true, false, false, false}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainFormState, EmptyTextEmptiesAndAMissingKeyKeepsTheDesign) {
  // EditFormat3 has a Text key with nothing after it, while EditFormat1 has a section but no Text
  // key. The first must overwrite the start value and the second must not.
  WriteFile(FFile, "[MainForm.EditFormat3]\nText=\n[MainForm.EditFormat1]\nTag=0\n");
  tagloom::TMainForm form;
  EXPECT_EQ("", Find<QLineEdit>(form, "EditFormat3")->text());  // "Text=" empties
  EXPECT_EQ("", Find<QRadioButton>(form, "RbtnFormat3")->toolTip());
  // A removed key keeps the design value.
  EXPECT_EQ(Find<QLineEdit>(form, "EditFormat1")->text(), Find<QRadioButton>(form, "RbtnFormat1")->toolTip());
  EXPECT_TRUE(Find<QLineEdit>(form, "EditFormat1")->text().startsWith("<li>"));
}

TEST_F(MainFormState, FileThatCannotBeWrittenIsReportedAtExit) {
  WriteFile(FDir / "plain", "x");
  // "plain" is an ordinary file, so a path that uses it as a directory can neither be opened nor
  // created.
  const std::string file = FDir / "plain/Tagloom.ini";
  info::SetSettingsFile(file);
  QString shown;
  // The message box is modal and opens inside the form's destructor, which waits until it is
  // closed. The timer still fires in the box's own event loop, where it notes the text and
  // dismisses the box; without it the test would hang.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  poll.start(10);
  { tagloom::TMainForm form; }
  EXPECT_EQ(QString::fromStdString("Cannot write to " + file), shown);  // in English, as the test runs
}

}  // namespace

namespace {

// A template far longer than a line edit keeps (32,767 characters) comes
// back from the file whole, reaches the format button's hint whole, and is
// saved whole; the field shows its start.
TEST_F(MainFormState, ATenMegabyteTemplateGoesThroughLoadAndSaveUnchanged) {
  std::string value;
  // One piece is 34 bytes in UTF-8, so the loop stops after 308,405 pieces at 10,485,770 bytes, 10
  // past the limit. With "end" that is 13 bytes over, well within the spare 64, so the string
  // never reallocates.
  value.reserve(10 * 1024 * 1024 + 64);
  while (value.size() < 10 * 1024 * 1024) value += "<b>#TITLE#</b> 長い見本 #URL# ";
  value += "end";
  WriteFile(FFile, "[MainForm.EditFormat2]\nText=" + value + "\n");
  {
    tagloom::TMainForm form;
    // Value() gives the whole template, while text() gives only the part the line edit shows, so
    // the two are checked separately.
    auto* edit = Find<tagloom::TTemplateEdit>(form, "EditFormat2");
    EXPECT_EQ(edit->Value().toStdString(), value);
    EXPECT_EQ(Find<QRadioButton>(form, "RbtnFormat2")->toolTip().toStdString(), value);
    EXPECT_EQ(edit->text().size(), tagloom::TTemplateEdit::ShownLength);
    // The button's tool tip shows the template's start, cut, not 10 MB.
    form.show();
    auto* button = Find<QRadioButton>(form, "RbtnFormat2");
    // A help event is what Qt sends when the pointer rests on a widget; sending it directly avoids
    // waiting for the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &help);
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    // The tip is set as HTML, so it is turned back into plain text first. What remains is the
    // first 500 characters and one ellipsis character, U+2026.
    EXPECT_EQ(shown.toPlainText(), QString::fromStdString(value).left(500) + QChar(0x2026));
    QToolTip::hideText();
    // Typing in the shown part keeps what follows it.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(Find<QRadioButton>(form, "RbtnFormat2")->toolTip().toStdString(), "x" + value);
  }
  const std::string saved = ReadFile(FFile);
  // Searching up to the line end proves that nothing was cut off or added at the tail. The "x"
  // typed above must be in the saved value too.
  EXPECT_NE(saved.find("Text=x" + value + "\n"), std::string::npos) << saved.size() << " bytes saved";
}

// Extreme places and sizes in the file: the window comes up without any
// arithmetic overflowing (UBSan in the sanitizer build) and saves values
// it can hold.
TEST_F(MainFormState, ExtremePlacesAndSizesAreClampedBeforeUse) {
  struct TRow {
    const char* Name;
    const char* Values;
  };
  // With the largest values, Left + Width would be 4294967294, which a 32-bit int cannot hold. The
  // last two rows leave keys out, so an extreme value also meets ordinary start values for the
  // rest.
  for (const TRow& row : {TRow{"all largest", "Top=2147483647\nLeft=2147483647\nWidth=2147483647\nHeight=2147483647\n"},
                          TRow{"all smallest", "Top=-2147483648\nLeft=-2147483648\nWidth=-2147483648\nHeight=-2147483648\n"},
                          TRow{"far left, tallest", "Left=-2147483648\nHeight=2147483647\n"},
                          TRow{"far right", "Left=2147483647\n"}}) {
    SCOPED_TRACE(row.Name);
    WriteFile(FFile, std::string("[MainForm.MainForm]\n") + row.Values);
    {
      tagloom::TMainForm form;
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      const QRect area = form.screen()->availableGeometry();
      // The window system may settle the geometry some time after the window is exposed, so this
      // polls for up to five seconds until the whole frame, not just the contents, lies in the
      // usable screen area.
      EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(form.frameGeometry()); }, 5000));
    }
    const std::string saved = ReadFile(FFile);
    for (const char* key : {"Top=", "Left=", "Width=", "Height="}) {
      // The first match is the window's own key, because its section is written first.
      const std::size_t at = saved.find(key);
      ASSERT_NE(at, std::string::npos) << key;
      // Parsing as long long lets a value beyond the int range reach the check below as a number.
      const long long v = std::stoll(saved.substr(at + std::strlen(key)));
      // The absolute value is compared because Top and Left may be negative; the bound is
      // 16,777,216.
      EXPECT_LT(std::llabs(v), 1LL << 24) << key << v;
    }
  }
}

}  // namespace
