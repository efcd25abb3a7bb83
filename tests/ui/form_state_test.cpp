/*
 * Checks that a window's state survives the trip through an ini file: SaveFormState writes a
 * section per component, and RestoreFormState reads it back into a newly built window. The tests
 * build a TFixtureWindow, whose constructor sets the design values (place 300,195, size 447 by
 * 358, "design text", Radio1 checked) that the expectations compare with, and keep their file
 * below a temporary folder of their own. Saving is judged by the text and layout of the file,
 * restoring by the widgets afterwards. Most rules for reading hand-edited values stand in a table,
 * one small file and one check per case. The widgets need a QApplication that exists before the
 * first test runs.
 */
#include "ui/form_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <utility>
#include <vector>

#include "text/general_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/whole_file.h"

using testsupport::ReadFile;
using settings_test::ReadLayout;
using settings_test::TLayout;
using testsupport::TTempDir;
using testsupport::WriteFile;

namespace {

// A small window with one component of every kind the walk tells apart, some
// of them nested, plus the Qt-internal children a real window has.
class TFixtureWindow : public QWidget {
 public:
  // The order of creation matters: the layout expected by FirstSaveWritesEveryComponentInWalkOrder
  // lists the components in this order, parents before their children. A named component added
  // here needs its line there too.
  TFixtureWindow() {
    // This name is the first half of every section the window writes, as in "TestForm.Edit1"; the
    // component's own name is the second.
    setObjectName("TestForm");
    // As long as the window has not been shown, no frame is known, so frameGeometry() gives
    // exactly these numbers: QRect(300, 195, 447, 358).
    move(300, 195);
    resize(447, 358);
    auto* layout = new QVBoxLayout(this);  // an unnamed QObject child
    Pages = new QTabWidget(this);
    Pages->setObjectName("Pages");
    layout->addWidget(Pages);

    // Made without a parent, because addTab hands the page over to the tab widget, which owns it
    // from then on. Qt puts its own stack between the two, and that must not show up in the file.
    Page1 = new QWidget;
    Page1->setObjectName("Page1");
    Pages->addTab(Page1, "one");
    Edit1 = Named<QLineEdit>("Edit1", Page1);
    Edit1->setText("design text");
    Check1 = Named<QCheckBox>("Check1", Page1);
    Box = Named<QFrame>("Box", Page1);
    // The shared parent Box makes the three one exclusive group, so checking one unchecks the
    // others. Names count from 1 and the array from 0: Radio[2] is "Radio3".
    for (int i = 0; i < 3; ++i) Radio[i] = Named<QRadioButton>("Radio" + QString::number(i + 1), Box);
    Radio[0]->setChecked(true);

    Page2 = new QWidget;
    Page2->setObjectName("Page2");
    Pages->addTab(Page2, "two");
    Edit2 = Named<QLineEdit>("Edit2", Page2);
    Edit2->setClearButtonEnabled(true);  // Qt adds a named action of its own
    Memo1 = Named<QPlainTextEdit>("Memo1", Page2);
    Memo1->setPlainText("not stored");
    Label1 = Named<QLabel>("Label1", Page2);

    Split = Named<QSplitter>("Split", this);
    SplitLeft = Named<QLabel>("SplitLeft", Split);
    SplitRight = Named<QLineEdit>("SplitRight", Split);
    layout->addWidget(Split);

    // Without a name the container gets no section, yet the walk has to go through it to reach
    // Inner, which does get one.
    auto* plain = new QWidget(this);  // an unnamed container
    Inner = Named<QPushButton>("Inner", plain);
    Combo = Named<QComboBox>("Combo", this);
    Combo->addItems({"a", "b"});

    // Having a parent does not stop a dialog from being a window. Neither ChildDialog nor
    // DialogEdit inside it may appear in this window's file.
    auto* child = Named<QDialog>("ChildDialog", this);  // a window of its own
    Named<QLineEdit>("DialogEdit", child);

    OpenDialog = Named<QFileDialog>("OpenDialog", this);
    // With this option Qt builds the dialog out of widgets of its own, which have object names as
    // well; the expected layout holds the dialog's one section and none of theirs.
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setDirectory(QDir::rootPath());
    // A plain QObject has no enabled state, so its section is expected to hold Tag alone.
    Images = new QObject(this);
    Images->setObjectName("Images");
  }

  // The new widget belongs to its parent and is deleted with it, so callers may drop the pointer,
  // as is done for DialogEdit.
  template <class T>
  static T* Named(const QString& name, QWidget* parent) {
    auto* w = new T(parent);
    w->setObjectName(name);
    return w;
  }

  // These pointers own nothing. They stay valid as long as the window does, since Qt's parent tree
  // deletes what they point to.
  QTabWidget* Pages;
  QWidget *Page1, *Page2, *Box, *Inner;
  QLineEdit *Edit1, *Edit2, *SplitRight;
  QCheckBox* Check1;
  QRadioButton* Radio[3];
  QPlainTextEdit* Memo1;
  QLabel *Label1, *SplitLeft;
  QSplitter* Split;
  QComboBox* Combo;
  QFileDialog* OpenDialog;
  QObject* Images;
};

TEST(FormState, FirstSaveWritesEveryComponentInWalkOrder) {
  TTempDir dir;
  TFixtureWindow w;
  // Neither the page shown (its stack raises it) nor the place a splitter
  // gives a widget (it lowers each one it takes) changes the design order.
  w.Pages->setCurrentIndex(1);
  w.Split->insertWidget(0, w.SplitRight);
  info::SaveFormState(QString::fromStdString(dir / "t.ini"), &w);
  // The keys depend on the kind of component: line edits add Text, check boxes and radio buttons
  // add Checked, and the rest, a memo or a combo box included, keep to these two.
  const std::vector<std::string> both{"Tag", "Enabled"};
  const std::vector<std::string> text{"Tag", "Enabled", "Text"};
  const std::vector<std::string> checked{"Tag", "Enabled", "Checked"};
  const TLayout expected{
      {"TestForm.TestForm", {"Top", "Left", "Width", "Height"}},
      {"TestForm.Pages", both},
      {"TestForm.Page1", both},
      {"TestForm.Edit1", text},
      {"TestForm.Check1", checked},
      {"TestForm.Box", both},
      {"TestForm.Radio1", checked},
      {"TestForm.Radio2", checked},
      {"TestForm.Radio3", checked},
      {"TestForm.Page2", both},
      {"TestForm.Edit2", text},
      {"TestForm.Memo1", both},
      {"TestForm.Label1", both},
      {"TestForm.Split", both},
      {"TestForm.SplitLeft", both},
      {"TestForm.SplitRight", text},
      {"TestForm.Inner", both},
      {"TestForm.Combo", both},
      {"TestForm.OpenDialog", {"Tag", "Enabled", "InitialDir"}},
      {"TestForm.Images", {"Tag"}},
  };
  // The comparison is of the whole layout, so a section too many fails it just as a missing or
  // misplaced one does.
  EXPECT_EQ(expected, ReadLayout(dir / "t.ini"));
  const std::string file = ReadFile(dir / "t.ini");
  // Top is written before Left, so move(300, 195) reads as 195 first. A component whose Tag was
  // not set is written with Tag=0, as the next lines show.
  EXPECT_NE(std::string::npos, file.find("[TestForm.TestForm]\nTop=195\nLeft=300\nWidth=447\nHeight=358\n"));
  EXPECT_NE(std::string::npos, file.find("[TestForm.Edit1]\nTag=0\nEnabled=1\nText=design text\n"));
  EXPECT_NE(std::string::npos, file.find("[TestForm.Radio1]\nTag=0\nEnabled=1\nChecked=1\n"));
  EXPECT_NE(std::string::npos, file.find("[TestForm.Radio2]\nTag=0\nEnabled=1\nChecked=0\n"));
  EXPECT_NE(std::string::npos, file.find("InitialDir=/\n"));
}

// The window that saves is gone before the second one is built. The second starts from the design
// values, so what differs from them afterwards can only have come from the file.
TEST(FormState, RoundTripOfEveryKindOfValue) {
  TTempDir dir;
  const QString file = QString::fromStdString(dir / "t.ini");
  // 3004 characters in a single value, 9004 bytes in UTF-8, so a reader with a short line limit
  // would cut it.
  const QString longTemplate = QString(3000, QChar(u'長')) + " end";
  {
    TFixtureWindow w;
    w.move(-40, 2000);  // off every screen: restored as it is
    w.resize(500, 401);
    w.Edit1->setText(QString::fromUtf8("<li><a href=\"#URL#\">#TITLE#</a>…「#DESCRIPTION#」"));
    // Blanks at both ends have to come back too; a reader that trims values would lose them.
    w.Edit2->setText(QString::fromUtf8("  前後に空白  "));
    w.SplitRight->setText(longTemplate);
    w.Check1->setChecked(true);
    // Unchecks Radio1 through the group, so the file has to carry a change for two buttons.
    w.Radio[2]->setChecked(true);
    w.Box->setEnabled(false);
    w.Images->setProperty("Tag", -7);
    // The largest signed 32-bit number; together with the -7 above it covers the sign and the
    // upper end of the range.
    w.Label1->setProperty("Tag", 0x7fffffff);
    w.OpenDialog->setDirectory(QString::fromStdString(dir.Path().string()));
    info::SaveFormState(file, &w);
  }
  TFixtureWindow r;
  r.Memo1->setPlainText("changed before the restore");
  info::RestoreFormState(file, &r);
  EXPECT_EQ(QRect(-40, 2000, 500, 401), r.frameGeometry());
  EXPECT_EQ(QString::fromUtf8("<li><a href=\"#URL#\">#TITLE#</a>…「#DESCRIPTION#」"), r.Edit1->text());
  EXPECT_EQ(QString::fromUtf8("  前後に空白  "), r.Edit2->text());
  EXPECT_EQ(longTemplate, r.SplitRight->text());
  EXPECT_TRUE(r.Check1->isChecked());
  EXPECT_FALSE(r.Radio[0]->isChecked());
  EXPECT_TRUE(r.Radio[2]->isChecked());
  EXPECT_FALSE(r.Box->isEnabled());
  // The radio buttons were disabled only through their frame.
  EXPECT_FALSE(r.Radio[0]->testAttribute(Qt::WA_ForceDisabled));
  EXPECT_EQ(-7, r.Images->property("Tag").toInt());
  EXPECT_EQ(0x7fffffff, r.Label1->property("Tag").toInt());
  EXPECT_EQ(QString::fromStdString(dir.Path().string()), r.OpenDialog->directory().absolutePath());
  EXPECT_EQ("changed before the restore", r.Memo1->toPlainText());  // memos are not stored
}

// The frame of a window is known only once it is shown, and the restore runs
// before that: the restored window must come back at the size it had, not grow
// by its frame at every run.
TEST(FormState, ShownWindowComesBackAtItsOuterSize) {
  TTempDir dir;
  const QString file = QString::fromStdString(dir / "t.ini");
  QRect saved;
  {
    TFixtureWindow w;
    w.resize(520, 410);
    w.show();
    QApplication::processEvents();
    saved = w.frameGeometry();
    // The save comes after the close, so the frame known while the window was shown must still be
    // counted.
    w.close();
    info::SaveFormState(file, &w);
  }
  // Each round restores what the round before saved. An error of a few pixels would add up from
  // run to run instead of hiding in a single one.
  for (int run = 0; run < 3; ++run) {
    TFixtureWindow r;
    info::RestoreFormState(file, &r);
    r.show();
    QApplication::processEvents();
    EXPECT_EQ(saved, r.frameGeometry()) << "run " << run;
    r.close();
    info::SaveFormState(file, &r);
  }
}

// isEnabled() answers false for a button inside a disabled frame. Were that answer stored, Radio1
// would come back disabled in its own right and stay so after Box is enabled again.
TEST(FormState, DisabledContainerDoesNotDisableItsContentsInTheFile) {
  TTempDir dir;
  TFixtureWindow w;
  w.Box->setEnabled(false);
  info::SaveFormState(QString::fromStdString(dir / "t.ini"), &w);
  const std::string file = ReadFile(dir / "t.ini");
  EXPECT_NE(std::string::npos, file.find("[TestForm.Box]\nTag=0\nEnabled=0\n"));
  EXPECT_NE(std::string::npos, file.find("[TestForm.Radio1]\nTag=0\nEnabled=1\n"));
}

// ---- restoring edited files ----------------------------------------------------

struct TRestoreCase {
  // Name becomes part of the test's name, so it may hold only letters and digits. File is the
  // whole content of the ini file, and check gets the window after the restore.
  const char* Name;
  const char* File;
  std::function<void(const TFixtureWindow&)> check;
};

class FormStateRestore : public ::testing::TestWithParam<TRestoreCase> {};

// Each case has its own folder and window, so none sees what another restored. A case with an
// empty File restores from an empty t.ini.
TEST_P(FormStateRestore, Applies) {
  TTempDir dir;
  WriteFile(dir / "t.ini", GetParam().File);
  TFixtureWindow w;
  info::RestoreFormState(QString::fromStdString(dir / "t.ini"), &w);
  GetParam().check(w);
}

// The cases share one rule: a key that is absent, or whose number cannot be read, leaves the
// design value alone. Numbers may be hexadecimal in two spellings, 0x20 and $20 both giving 32,
// and -$10 gives -16. The Cp932File bytes are not valid UTF-8, so the reader must cope with that
// encoding as well.
const TRestoreCase RestoreCases[] = {
    {"NoFileKeepsDesign", "",
     [](const TFixtureWindow& w) {
       EXPECT_EQ(QRect(300, 195, 447, 358), w.frameGeometry());
       EXPECT_EQ("design text", w.Edit1->text());
       EXPECT_TRUE(w.Radio[0]->isChecked());
     }},
    {"EmptyTextEmpties", "[TestForm.Edit1]\nText=\n",
     [](const TFixtureWindow& w) { EXPECT_EQ("", w.Edit1->text()); }},
    {"RemovedKeyKeepsDesign", "[TestForm.Edit1]\nTag=0\nEnabled=1\n[TestForm.Edit2]\nText=x\n",
     [](const TFixtureWindow& w) {
       EXPECT_EQ("design text", w.Edit1->text());
       EXPECT_EQ("x", w.Edit2->text());
     }},
    {"CheckedTwo", "[TestForm.Check1]\nChecked=2\n",
     [](const TFixtureWindow& w) { EXPECT_TRUE(w.Check1->isChecked()); }},
    {"CheckedHex", "[TestForm.Check1]\nChecked=0x10\n",
     [](const TFixtureWindow& w) { EXPECT_TRUE(w.Check1->isChecked()); }},
    {"CheckedYesKeeps", "[TestForm.Check1]\nChecked=yes\n[TestForm.Radio1]\nChecked=yes\n",
     [](const TFixtureWindow& w) {
       // "yes" is not a number. One box starts unchecked and the other checked, so taking the word
       // for either 0 or 1 would fail one of these two lines.
       EXPECT_FALSE(w.Check1->isChecked());
       EXPECT_TRUE(w.Radio[0]->isChecked());
     }},
    {"LeftHex", "[TestForm.TestForm]\nLeft=0x20\n",
     [](const TFixtureWindow& w) { EXPECT_EQ(QRect(32, 195, 447, 358), w.frameGeometry()); }},
    {"LeftDollar", "[TestForm.TestForm]\nLeft=$20\nTop=-$10\n",
     [](const TFixtureWindow& w) { EXPECT_EQ(QRect(32, -16, 447, 358), w.frameGeometry()); }},
    {"LeftWithUnitKeeps", "[TestForm.TestForm]\nLeft=20px\nWidth=600\n",
     [](const TFixtureWindow& w) { EXPECT_EQ(QRect(300, 195, 600, 358), w.frameGeometry()); }},
    {"TwoRadiosCheckedLaterWins", "[TestForm.Radio3]\nChecked=1\n[TestForm.Radio2]\nChecked=1\n",
     [](const TFixtureWindow& w) {
       // The walk order counts, not the order of the sections in the file.
       EXPECT_FALSE(w.Radio[0]->isChecked());
       // Radio2 is checked first, and then Radio3, later in the walk, unchecks it through the
       // group.
       EXPECT_FALSE(w.Radio[1]->isChecked());
       EXPECT_TRUE(w.Radio[2]->isChecked());
     }},
    {"AllRadiosUncheckedStaySo",
     "[TestForm.Radio1]\nChecked=0\n[TestForm.Radio2]\nChecked=0\n[TestForm.Radio3]\nChecked=0\n",
     [](const TFixtureWindow& w) {
       // Qt ignores setChecked(false) on the checked button of an exclusive group, so the restore
       // has to lift the exclusiveness to reach this state.
       for (const auto* r : w.Radio) EXPECT_FALSE(r->isChecked()) << r->objectName().toStdString();
       // It must be back on afterwards, or later clicks could leave two buttons checked at once.
       EXPECT_TRUE(w.Radio[0]->autoExclusive());
     }},
    {"UncheckingOneTouchesNoOther", "[TestForm.Radio1]\nChecked=0\n",
     [](const TFixtureWindow& w) {
       // The file names only Radio1. The group ends with no button checked rather than with
       // another one put in its place.
       for (const auto* r : w.Radio) EXPECT_FALSE(r->isChecked());
     }},
    {"EnabledZeroDisables", "[TestForm.Edit2]\nEnabled=0\n[TestForm.Images]\nEnabled=0\nTag=12\n",
     [](const TFixtureWindow& w) {
       // Enabled=0 for Images has nothing to act on and must not keep the Tag after it from being
       // read.
       EXPECT_FALSE(w.Edit2->isEnabled());
       EXPECT_EQ(12, w.Images->property("Tag").toInt());
     }},
    {"OtherWindowsSectionsIgnored", "[Other.Edit1]\nText=x\n[TestForm.Gone]\nText=y\n",
     [](const TFixtureWindow& w) { EXPECT_EQ("design text", w.Edit1->text()); }},
    {"Cp932File", "[TestForm.Edit1]\nText=\x83\x65\x83\x93\x83\x76\x83\x8C\x81\x5B\x83\x67#URL#\n",
     [](const TFixtureWindow& w) { EXPECT_EQ(QString::fromUtf8("テンプレート#URL#"), w.Edit1->text()); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormStateRestore, ::testing::ValuesIn(RestoreCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Both listeners are connected before the restore. Edit1 already holds the text in the file and
// stays silent; Edit2 reports once, with the final text and no empty one in between.
TEST(FormState, RestoredTextEmitsItsChangeOnlyWhenItChanges) {
  TTempDir dir;
  WriteFile(dir / "t.ini", "[TestForm.Edit1]\nText=design text\n[TestForm.Edit2]\nText=new\n");
  TFixtureWindow w;
  std::vector<QString> changes1, changes2;
  QObject::connect(w.Edit1, &QLineEdit::textChanged, [&](const QString& t) { changes1.push_back(t); });
  QObject::connect(w.Edit2, &QLineEdit::textChanged, [&](const QString& t) { changes2.push_back(t); });
  info::RestoreFormState(QString::fromStdString(dir / "t.ini"), &w);
  EXPECT_TRUE(changes1.empty());
  EXPECT_EQ(std::vector<QString>{"new"}, changes2);
}

TEST(FormState, SaveKeepsUnknownSectionsAndKeys) {
  TTempDir dir;
  WriteFile(dir / "t.ini",
            "[TestForm.Gone]\nTag=3\n[TestForm.Edit1]\nText=old\nColour=red\n[Other.Form]\nX=1\n");
  TFixtureWindow w;
  info::SaveFormState(QString::fromStdString(dir / "t.ini"), &w);
  const std::string file = ReadFile(dir / "t.ini");
  // Position 0 means nothing was put in front. Text is replaced where it stood, the keys missing
  // from Edit1 follow its last key, and new sections come after the last old one, so walk order
  // applies only to what is added.
  EXPECT_EQ(0u, file.find("[TestForm.Gone]\nTag=3\n[TestForm.Edit1]\nText=design text\nColour=red\n"
                          "Tag=0\nEnabled=1\n[Other.Form]\nX=1\n[TestForm.TestForm]\n"))
      << file;
}

TEST(FormState, SaveThatCannotWriteRaisesAndKeepsNothingHalf) {
  TTempDir dir;
  // A regular file stands where the path needs a folder, so the write fails for every user, root
  // included.
  WriteFile(dir / "plain", "x");
  TFixtureWindow w;
  const std::string file = dir / "plain/t.ini";
  try {
    info::SaveFormState(QString::fromStdString(file), &w);
    // Reached only if the save returns as though it had worked.
    ADD_FAILURE() << "no error";
  } catch (const tagloom::EGeneralError& e) {
    EXPECT_EQ(file + " に書き込めません", e.what());
  }
}

}  // namespace
