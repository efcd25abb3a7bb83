// The main window as it starts: every control by name, kind, place, text,
// start value and hint; the order the form state file walks; fonts, tabs and
// pictures; the template coupling and the small commands.
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QHelpEvent>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/window_fixture.h"

namespace {

using window_test::Find;

// The expected templates are written out here and not taken from the form, so a changed default
// shows up as a failure. Template1 and Template2 differ only in their leading tag, and Template3
// has none. They must stay above Controls, which copies them during static initialisation.
const QString Template1 = QStringLiteral(R"(<li><a target="link" href="#URL#">#TITLE#</a>...#DESCRIPTION#)");
const QString Template2 = QStringLiteral(R"(<br><a target="link" href="#URL#">#TITLE#</a>...#DESCRIPTION#)");
const QString Template3 = QStringLiteral(R"(<a target="link" href="#URL#">#TITLE#</a>...#DESCRIPTION#)");

// The value lies outside 0 and 1, so it cannot be mistaken for an expected check state.
constexpr int NoCheck = -1;

struct TControlRow {
  const char* Name;
  const char* Kind;    // Qt class the control is (or derives from)
  const char* Parent;  // the widget its place is relative to
  // A null rectangle skips the geometry check. With -1 for width and height, as the labels have,
  // the rectangle is not null, so the position is checked but the size, which depends on the font,
  // is not.
  QRect Place;         // null: placed by its container
  const char* Text;    // nullptr: not checked here
  int Checked;         // 0 / 1, or NoCheck
  // This is compared in every row, so an empty hint states that the control has no tool tip.
  QString Hint;
};

// A default-constructed QRect has zero width and height, which is what isNull() tests for. Like
// the templates, it must be defined before the table that copies it.
const QRect Fill;

// The two tab pages have no expected parent, since QTabWidget moves its pages into an internal
// stacked widget. The placeholder labels Label2 to Label9, Label19 and Label20 have a test of
// their own, and ImageList1 is left out because it is not a widget.
const std::vector<TControlRow> Controls = {
    {"PageControl", "QTabWidget", "MainForm", Fill, nullptr, NoCheck, {}},
    {"TabSheet1", "QWidget", nullptr, Fill, nullptr, NoCheck, {}},
    {"Splitter1", "QSplitter", "TabSheet1", Fill, nullptr, NoCheck, {}},
    {"MemoResult", "QPlainTextEdit", "Splitter1", Fill, "", NoCheck, {}},
    {"Panel1", "QFrame", "Splitter1", Fill, nullptr, NoCheck, {}},
    {"Label17", "QLabel", "Panel1", {0, 32, -1, -1}, "Format", NoCheck, {}},
    {"Label18", "QLabel", "Panel1", {224, 40, -1, -1}, "Progress", NoCheck, {}},
    {"LblProgress", "QLabel", "Panel1", {288, 40, -1, -1}, "-/-", NoCheck, {}},
    {"BtnBuild", "QPushButton", "Panel1", {0, 0, 201, 25}, " Build <a href='http://...'> TAG",
     NoCheck, QStringLiteral("Make link tags")},
    {"RbtnFormat1", "QRadioButton", "Panel1", {48, 32, 30, 17}, "1", 1, Template1},
    {"RbtnFormat2", "QRadioButton", "Panel1", {80, 32, 30, 17}, "2", 0, Template2},
    {"RbtnFormat3", "QRadioButton", "Panel1", {112, 32, 30, 17}, "3", 0, Template3},
    {"RbtnFormat4", "QRadioButton", "Panel1", {144, 32, 30, 17}, "4", 0, {}},
    {"ChkNotask", "QCheckBox", "Panel1", {224, 3, 201, 14}, "Don't ask before Clear Clipboard", 0,
     {}},
    {"ChkNotFromClipboard", "QCheckBox", "Panel1", {224, 19, 201, 14},
     "Don't Paste from Clipboard", 1, {}},
    {"Panel2", "QFrame", "Splitter1", Fill, nullptr, NoCheck, {}},
    {"Panel3", "QFrame", "Panel2", Fill, nullptr, NoCheck, {}},
    {"BtnSelAll", "QPushButton", "Panel3", {8, 0, 73, 25}, "SelectAll", NoCheck, {}},
    {"BtnClear", "QPushButton", "Panel3", {8, 32, 73, 25}, "ClearAll", NoCheck, {}},
    {"MemoSource", "QPlainTextEdit", "Panel2", Fill, nullptr, NoCheck, {}},
    {"TabSheet2", "QWidget", nullptr, Fill, nullptr, NoCheck, {}},
    {"Label1", "QLabel", "TabSheet2", {8, 8, -1, -1}, "Output formats (placeholders below)", NoCheck,
     {}},
    {"Label12", "QLabel", "TabSheet2", {16, 36, -1, -1}, "1.", NoCheck, {}},
    {"Label13", "QLabel", "TabSheet2", {16, 60, -1, -1}, "2.", NoCheck, {}},
    {"Label14", "QLabel", "TabSheet2", {16, 84, -1, -1}, "3.", NoCheck, {}},
    {"Label15", "QLabel", "TabSheet2", {16, 108, -1, -1}, "4.", NoCheck, {}},
    {"Label16", "QLabel", "TabSheet2", {240, 256, -1, -1}, "※ #URL# if none", NoCheck, {}},
    {"Label10", "QLabel", "TabSheet2", {16, 132, -1, -1}, "Date at the end", NoCheck, {}},
    {"EditFormat1", "QLineEdit", "TabSheet2", {40, 32, 377, 21}, nullptr, NoCheck, {}},
    {"EditFormat2", "QLineEdit", "TabSheet2", {40, 56, 377, 21}, nullptr, NoCheck, {}},
    {"EditFormat3", "QLineEdit", "TabSheet2", {40, 80, 377, 21}, nullptr, NoCheck, {}},
    {"EditFormat4", "QLineEdit", "TabSheet2", {40, 104, 377, 21}, "", NoCheck, {}},
    {"EditDateFormat", "QLineEdit", "TabSheet2", {304, 128, 81, 21}, "YYYY/MM/DD", NoCheck, {}},
    {"ChkNotDate", "QCheckBox", "TabSheet2", {200, 128, 65, 21}, "Omit", 0, {}},
    {"EditLeftPar", "QLineEdit", "TabSheet2", {272, 128, 25, 21}, ":[", NoCheck, {}},
    {"EditRightPar", "QLineEdit", "TabSheet2", {392, 128, 25, 21}, "]", NoCheck, {}},
    {"ChkRefresh", "QCheckBox", "TabSheet2", {200, 192, 220, 16}, "Fetch every page again", 0, {}},
    {"BtnVersion", "QPushButton", "MainForm", {272, 0, 73, 25}, "Version", NoCheck,
     QStringLiteral("Show version information")},
    {"BtnClose", "QPushButton", "MainForm", {352, 0, 73, 25}, "Quit", NoCheck,
     QStringLiteral("End the program")},
};

// Check boxes, radio buttons and push buttons all take the first branch, as they derive from
// QAbstractButton. A control of any other kind yields an empty string, so its table row should
// leave Text null.
QString TextOf(QObject* control) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return memo->toPlainText();
  return {};
}

// gtest makes a new fixture object for each test, so each one starts with a newly built window,
// and what a test types or clicks does not reach the next.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override { Form.show(); }
  tagloom::TMainForm Form;
};

TEST_F(MainFormTest, EveryControlHasItsKindPlaceTextStartValueAndHint) {
  for (const TControlRow& row : Controls) {
    SCOPED_TRACE(row.Name);
    auto* control = Find<QWidget>(&Form, row.Name);
    ASSERT_NE(control, nullptr);
    // inherits() accepts a subclass, so a control may be a specialised version of the listed Qt
    // class.
    EXPECT_TRUE(control->inherits(row.Kind)) << control->metaObject()->className();
    if (row.Parent) {
      EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf8(row.Parent));
    }
    if (!row.Place.isNull()) {
      EXPECT_EQ(control->pos(), row.Place.topLeft());
      // Only rows with a real size get here with a positive width; the -1 rows stop at the
      // position check.
      if (row.Place.width() > 0) {
        EXPECT_EQ(control->size(), row.Place.size());
      }
    }
    if (row.Text) {
      EXPECT_EQ(TextOf(control), QString::fromUtf8(row.Text));
    }
    if (row.Checked != NoCheck) {
      // The cast cannot fail for the rows that set Checked, as these are all radio buttons or
      // check boxes.
      EXPECT_EQ(qobject_cast<QAbstractButton*>(control)->isChecked(), row.Checked == 1);
    }
    EXPECT_EQ(control->toolTip(), row.Hint);
    EXPECT_TRUE(control->isEnabled());
  }
}

TEST_F(MainFormTest, TemplateFieldsStartWithTheDefaultTemplates) {
  // The fourth template starts empty, and so does the hint of its button.
  const QString templates[] = {Template1, Template2, Template3, QString()};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    const QByteArray number = QByteArray::number(i + 1);
    EXPECT_EQ(Find<QLineEdit>(&Form, "EditFormat" + number)->text(), templates[i]);
    EXPECT_EQ(Find<QRadioButton>(&Form, "RbtnFormat" + number)->toolTip(), templates[i]);
  }
}

TEST_F(MainFormTest, LegendNamesEachPlaceholderWithAnExample) {
  const char* const placeholders[] = {"#URL#",   "#HOST#",        "#PAGE#",  "#STATUS#",
                                      "#CONTENTTYPE#", "#CHARSET#", "#TITLE#", "#DESCRIPTION#",
                                      "#IMAGE#", "#SITENAME#"};
  for (int i = 0; i < 10; ++i) {
    // The labels are not numbered in one run: i from 0 to 7 gives Label2 to Label9, while 8 and 9
    // give Label19 and Label20.
    const QByteArray name = "Label" + QByteArray::number(i < 8 ? i + 2 : i + 11);
    SCOPED_TRACE(name.constData());
    auto* label = Find<QLabel>(&Form, name.constData());
    ASSERT_NE(label, nullptr);
    // Rows are 16 pixels apart whatever the label's number, so Label9 (i = 7) is at y = 272 and
    // Label19 (i = 8) follows at 288.
    EXPECT_EQ(label->pos(), QPoint(16, 160 + 16 * i));
    // The placeholder must be followed by at least one space and then some visible text, the
    // example. Requiring the match to start at 0 ties the placeholder to the beginning of the
    // line; without a match capturedStart() is -1, which fails as well.
    const QRegularExpression line(QRegularExpression::escape(QString::fromLatin1(placeholders[i])) +
                                  QStringLiteral(" +\\S"));
    EXPECT_TRUE(line.match(label->text()).capturedStart() == 0) << label->text().toStdString();
  }
  EXPECT_TRUE(Find<QLabel>(&Form, "Label5")->text().endsWith(QStringLiteral("HTTP/1.1 200 OK")));
  EXPECT_TRUE(Find<QLabel>(&Form, "Label7")->text().endsWith(QStringLiteral("EUC-JP")));
  // The last row stays inside the page.
  const auto* last = Find<QLabel>(&Form, "Label20");
  // The label's height depends on the font, so the lower edge is measured here instead of being
  // given as a number.
  EXPECT_LE(last->geometry().bottom(), last->parentWidget()->height()) << last->parentWidget()->height();
}

TEST_F(MainFormTest, AddressBoxStartsWithSixSampleAddresses) {
  // Empty parts are skipped so that a line break after the last address does not count as a
  // seventh line.
  const QStringList lines =
      Find<QPlainTextEdit>(&Form, "MemoSource")->toPlainText().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 6);
  for (const QString& line : lines) EXPECT_TRUE(line.startsWith(QStringLiteral("http://"))) << line.toStdString();
}

// The form state file walks the components in the order the window's design
// made them. Qt reorders QObject::children() whenever it raises a widget (a
// page shown, a splitter laid out), but not the focus chain, which keeps the
// order in which widgets joined the window: that is the order checked here,
// also after pages were switched, the window resized and the handle dragged.
QStringList ComponentsByCreation(QWidget* window) {
  QStringList names;
  // The focus chain is a ring through all widgets of the window, including those that take no
  // focus, such as labels. The walk therefore ends when it comes back to the window itself.
  for (QWidget* widget = window->nextInFocusChain(); widget != window;
       widget = widget->nextInFocusChain()) {
    const QString name = widget->objectName();
    // Unnamed widgets and those with Qt's internal name prefixes are parts of other controls, such
    // as viewports and scroll bar containers.
    if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) ||
        name.startsWith(QStringLiteral("_q_"))) {
      continue;
    }
    // A name alone is not enough, as the tab bar's own scroll buttons can be named without either
    // prefix. The climb stops at the window, at a tab bar or at the top of the tree, and only a
    // widget that reaches the window is counted.
    QWidget* parent = widget->parentWidget();
    while (parent && parent != window && !qobject_cast<QTabBar*>(parent)) parent = parent->parentWidget();
    if (parent == window) names.append(name);  // Qt's own tab bar parts are no components
  }
  // Objects that are not widgets never enter the focus chain, so they are added from the window's
  // direct children. This is how ImageList1 gets into the list, after all the widgets.
  for (QObject* child : window->children()) {
    if (!child->isWidgetType() && !child->objectName().isEmpty()) names.append(child->objectName());
  }
  return names;
}

TEST_F(MainFormTest, ComponentsComeInDesignOrderEachWithTagZero) {
  auto* pages = Find<QTabWidget>(&Form, "PageControl");
  const QStringList expected = QStringLiteral(
      "PageControl TabSheet1 Splitter1 MemoResult Panel1 Label17 Label18 LblProgress BtnBuild "
      "RbtnFormat1 RbtnFormat2 RbtnFormat3 RbtnFormat4 ChkNotask ChkNotFromClipboard Panel2 "
      "Panel3 BtnSelAll BtnClear MemoSource TabSheet2 Label1 Label2 Label3 Label4 Label5 Label6 "
      "Label7 Label8 Label9 Label19 Label20 Label12 Label13 Label14 Label15 Label16 Label10 EditFormat1 "
      "EditFormat2 EditFormat3 EditFormat4 EditDateFormat ChkNotDate EditLeftPar EditRightPar ChkRefresh "
      "BtnVersion BtnClose ImageList1").split(' ');
  // Joining both lists into one string makes a failure print the two orders in full. The argument
  // names the step after which the order changed.
  const auto expectDesignOrder = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(ComponentsByCreation(&Form).join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
  };
  expectDesignOrder("start");
  pages->setCurrentIndex(1);
  expectDesignOrder("CONFIG shown");
  pages->setCurrentIndex(0);
  Form.resize(600, 500);
  QApplication::processEvents();
  // The handle below the address box dragged down by 40 pixels.
  QWidget* handle = Find<QSplitter>(&Form, "Splitter1")->handle(2);
  // Handle 2 lies between the second and third widgets of the splitter, Panel2 and MemoResult.
  // Handle 0 is never visible in Qt, so the numbering starts one earlier than what is seen.
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(0, 40));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 40));
  // Panel2 starts 104 pixels high and gets the 40 dragged. This also shows that enlarging the
  // window beforehand gave none of the new height to Panel2, and that the drag really took place
  // before the order is checked again.
  EXPECT_EQ(Find<QFrame>(&Form, "Panel2")->height(), 144);
  expectDesignOrder("resized and the handle dragged");

  for (const QString& name : expected) {
    QObject* component = Form.findChild<QObject*>(name);
    ASSERT_NE(component, nullptr) << name.toStdString();
    const QVariant tag = component->property("Tag");
    // The type is checked apart from the value, because a missing property gives an invalid
    // QVariant whose toInt() is 0 too.
    EXPECT_EQ(tag.typeId(), QMetaType::Int) << name.toStdString();
    EXPECT_EQ(tag.toInt(), 0) << name.toStdString();
  }
  EXPECT_EQ(Form.objectName(), QStringLiteral("MainForm"));
}

TEST_F(MainFormTest, WindowStartsAtItsPlaceOnTheBuildPage) {
  // QPoint takes x first, so this is Left 300 and Top 195.
  EXPECT_EQ(Form.pos(), QPoint(300, 195));
  EXPECT_EQ(Form.size(), QSize(447, 358));
  // This program has no version block, so the version in the caption is bare.
  EXPECT_EQ(Form.windowTitle(), tagloom::ApplicationTitle() + QStringLiteral(" Ver. - MainForm"));
  auto* pages = Find<QTabWidget>(&Form, "PageControl");
  EXPECT_EQ(pages->currentWidget(), Find<QWidget>(&Form, "TabSheet1"));
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(0), QStringLiteral("BUILD"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("CONFIG"));
  EXPECT_EQ(pages->widget(1), Find<QWidget>(&Form, "TabSheet2"));
  auto* images = Find<tagloom::TImageList>(&Form, "ImageList1");
  ASSERT_NE(images, nullptr);
  ASSERT_EQ(images->Count(), 2);
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(pages->tabBar()->tabRect(page).size(), QSize(80, 25));
    // Equal cache keys mean that the tab holds the very icon from the image list, not merely one
    // that looks the same.
    EXPECT_EQ(pages->tabIcon(page).cacheKey(), images->Image(page).cacheKey());
    EXPECT_FALSE(images->Image(page).pixmap(16, 16).isNull());  // the SVG is drawn
  }
  for (const char* name : {"BtnBuild", "BtnVersion", "BtnClose"}) {
    EXPECT_FALSE(Find<QPushButton>(&Form, name)->icon().pixmap(16, 16).isNull()) << name;
  }
  // The two buttons lie over the right end of the tab row, above the pages.
  auto* version = Find<QPushButton>(&Form, "BtnVersion");
  // childAt() returns the topmost visible child at a point. Were the tab widget raised above the
  // button, it or one of its parts would be returned here, and clicks would go there too.
  EXPECT_EQ(Form.childAt(version->geometry().center()), version);
}

// A template would show as a formatted list item; the user sees it as
// written. An empty template shows no tool tip at all.
TEST_F(MainFormTest, FormatButtonToolTipShowsTheTemplateAsWritten) {
  for (const char* name : {"RbtnFormat4", "RbtnFormat1"}) {  // none shown before the empty one
    SCOPED_TRACE(name);
    auto* button = Find<QRadioButton>(&Form, name);
    // The help event stands in for the pointer resting on the button, so no hover delay has to
    // pass.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &help);
    if (button->toolTip().isEmpty()) {
      EXPECT_FALSE(QToolTip::isVisible());
      continue;
    }
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument shown;
    // The tip is read back as HTML. If the template had been passed on unescaped, its tags would
    // be taken as formatting and be missing from the plain text; only an escaped template comes
    // out equal to Template1.
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), Template1);
  }
}

TEST_F(MainFormTest, ResultBoxTakesTheRoomBelowTheAddressBox) {
  auto* panel1 = Find<QFrame>(&Form, "Panel1");
  auto* panel2 = Find<QFrame>(&Form, "Panel2");
  auto* result = Find<QPlainTextEdit>(&Form, "MemoResult");
  auto* splitter = Find<QSplitter>(&Form, "Splitter1");
  // The splitter stacks Panel1, Panel2 and MemoResult from the top. The first two end at 57 and at
  // 57 + 104 = 161, and the handle takes the next 5 pixels, so the result box begins at y = 166.
  EXPECT_EQ(panel1->geometry(), QRect(0, 0, splitter->width(), 57));
  EXPECT_EQ(panel2->geometry(), QRect(0, 57, splitter->width(), 104));
  EXPECT_EQ(result->y(), 57 + 104 + 5);  // below the 5-pixel handle
  // QRect::bottom() is y + height - 1, so a box that fills the splitter ends at its height minus
  // one. The same holds for right() and the width below.
  EXPECT_EQ(result->geometry().bottom(), splitter->height() - 1);
  EXPECT_EQ(Find<QFrame>(&Form, "Panel3")->geometry().right(), panel2->width() - 1);
  EXPECT_EQ(Find<QFrame>(&Form, "Panel3")->width(), 81);
  EXPECT_FALSE(splitter->childrenCollapsible());
}

TEST_F(MainFormTest, TextBoxesScrollBothWaysWithoutWrapping) {
  for (const char* name : {"MemoSource", "MemoResult"}) {
    SCOPED_TRACE(name);
    auto* memo = Find<QPlainTextEdit>(&Form, name);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // With equal colours the selection looks the same after the focus has moved elsewhere, for
    // example to a button.
    EXPECT_EQ(memo->palette().color(QPalette::Inactive, QPalette::Highlight),
              memo->palette().color(QPalette::Active, QPalette::Highlight));
  }
}

// Typing into a template field, or setting its text as the settings file
// does, carries the whole text into the hint of the same number only.
TEST_F(MainFormTest, EachTemplateFieldFeedsTheHintOfItsFormatButton) {
  for (int changed = 0; changed < 4; ++changed) {
    SCOPED_TRACE(changed + 1);
    // The hints are read anew in each round, because the earlier rounds have already changed the
    // hints with lower numbers.
    QStringList before;
    for (int i = 0; i < 4; ++i) {
      before << Find<QRadioButton>(&Form, "RbtnFormat" + QByteArray::number(i + 1))->toolTip();
    }
    auto* edit = Find<QLineEdit>(&Form, "EditFormat" + QByteArray::number(changed + 1));
    // setText() stands for a load from the settings file and the key clicks for the user. It
    // leaves the cursor at the end, so the typed text is appended, and the hint must follow both
    // kinds of change.
    edit->setText(QStringLiteral("[#URL#]"));
    QTest::keyClicks(edit, QStringLiteral(" #title# <b>"));
    for (int i = 0; i < 4; ++i) {
      auto* button = Find<QRadioButton>(&Form, "RbtnFormat" + QByteArray::number(i + 1));
      EXPECT_EQ(button->toolTip(), i == changed ? QStringLiteral("[#URL#] #title# <b>") : before[i]);
    }
  }
}

TEST_F(MainFormTest, SelectAllAndClearWorkOnTheAddressBox) {
  auto* source = Find<QPlainTextEdit>(&Form, "MemoSource");
  source->setPlainText(QStringLiteral("http://a.example/\nhttp://b.example/\n"));
  // The focus is put elsewhere first, so that the focus check below proves that BtnSelAll moves it
  // into the address box.
  Find<QLineEdit>(&Form, "EditFormat1")->setFocus();
  QTest::mouseClick(Find<QPushButton>(&Form, "BtnSelAll"), Qt::LeftButton);
  // selectedText() gives U+2029 where the text has a line break. The one at the end shows that the
  // selection covers the final line break too.
  EXPECT_EQ(source->textCursor().selectedText(),
            QStringLiteral("http://a.example/\u2029http://b.example/\u2029"));
  EXPECT_EQ(Form.focusWidget(), source);

  QTest::mouseClick(Find<QPushButton>(&Form, "BtnClear"), Qt::LeftButton);
  EXPECT_TRUE(source->toPlainText().isEmpty());
}

// The focus as the keyboard moves it: Tab and Shift+Tab leave each text box
// for the next and the previous control of the tab order, and type nothing.
TEST_F(MainFormTest, TabAndShiftTabMoveOutOfEachTextBox) {
  // Without an active window QApplication::focusWidget() is null, and all the focus checks below
  // would fail.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  struct TRow {
    const char* Box;
    const char* Next;
    const char* Previous;  // "" for the page tabs
  };
  // The tab bar is made by QTabWidget and has no name of its own in the form, so an empty name
  // stands for it.
  const auto named = [this](const char* name) -> QWidget* {
    return *name ? Find<QWidget>(&Form, name) : Find<QTabWidget>(&Form, "PageControl")->tabBar();
  };
  for (const TRow& row : {TRow{"MemoResult", "BtnBuild", ""}, TRow{"MemoSource", "BtnVersion", "BtnClear"}}) {
    SCOPED_TRACE(row.Box);
    auto* box = Find<QPlainTextEdit>(&Form, row.Box);
    box->setPlainText(QStringLiteral("http://a.example/\n"));
    for (const auto& [modifiers, expected] : {std::pair{Qt::NoModifier, row.Next},
                                              std::pair{Qt::ShiftModifier, row.Previous}}) {
      // The first key press has moved the focus away, so the box needs it back before the other
      // direction is tried.
      box->setFocus();
      ASSERT_EQ(QApplication::focusWidget(), box);
      // Qt delivers Shift+Tab as Key_Backtab, not as Key_Tab with a modifier, so the test has to
      // send the same.
      QTest::keyClick(QApplication::focusWidget(), modifiers == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                      modifiers);
      EXPECT_EQ(QApplication::focusWidget(), named(expected)) << expected;
    }
    // A tab character typed into the box, or a selection replaced by it, would change the text.
    EXPECT_EQ(box->toPlainText(), QStringLiteral("http://a.example/\n"));
  }
}

TEST_F(MainFormTest, CtrlTabInATextBoxStillSwitchesPages) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  auto* pages = Find<QTabWidget>(&Form, "PageControl");
  auto* source = Find<QPlainTextEdit>(&Form, "MemoSource");
  source->setFocus();
  // The key goes to the text box and not to the tab widget, so the page changes only if the box
  // lets this combination through to its parents.
  QTest::keyClick(source, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_FALSE(source->toPlainText().contains(QLatin1Char('\t')));
}

// Return and Enter press the focused button as Space does. The Build run
// goes over an empty list without asking; the About window that Version
// opens is closed by a key as soon as it is up; Quit comes last.
TEST_F(MainFormTest, ReturnAndEnterPressTheFocusedButton) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  // With this box checked and the address list empty, a Build run has nothing to ask, so no dialog
  // holds up the loop below.
  Find<QCheckBox>(&Form, "ChkNotask")->setChecked(true);
  Find<QPlainTextEdit>(&Form, "MemoSource")->clear();
  // The About window is modal, so the key click on BtnVersion does not return until it is closed.
  // The timer runs in that window's event loop and sends Escape. It looks at the object name
  // first, so any other modal window is left alone.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* about = QApplication::activeModalWidget(); about && about->objectName() == QStringLiteral("InfoForm"))
      QTest::keyClick(about, Qt::Key_Escape);
  });
  closer.start(10);
  // BtnClose has to come last because it hides the window. It is pressed twice, once for each key,
  // which is why the loop shows the form again when it finds it hidden.
  for (const char* name : {"BtnBuild", "BtnSelAll", "BtnClear", "BtnVersion", "BtnClose"}) {
    // Return is the key of the main block, while Enter is the keypad key and arrives with the
    // keypad modifier. A handler that compares modifiers strictly could take one and miss the
    // other.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
      SCOPED_TRACE(std::string(name) + (key == Qt::Key_Return ? " Return" : " Enter"));
      if (!Form.isVisible()) Form.show();
      Form.activateWindow();  // back from the About window, with no window manager to do it
      ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
      auto* button = Find<QPushButton>(&Form, name);
      button->setFocus();
      ASSERT_TRUE(button->hasFocus());
      // The spy is connected before the key is sent. A count of exactly 1 also rules out a press
      // handled twice, once by the button and once by the window.
      QSignalSpy clicked(button, &QAbstractButton::clicked);
      QTest::keyClick(button, key, modifiers);
      EXPECT_EQ(clicked.count(), 1);
      // A run started by BtnBuild goes on after the click has returned, so it is waited for before
      // the next key; a press during a run would not be the same test.
      if (Form.Running()) {
        ASSERT_TRUE(window_test::WaitUntil([this] { return !Form.Running(); }));
      }
    }
  }
  EXPECT_FALSE(Form.isVisible());  // Quit did its work
}

// What either box copies is its plain text and nothing else: an editor that
// prefers rich text or markdown would otherwise paste a copy that differs.
TEST_F(MainFormTest, CopyingFromEitherBoxGivesPlainTextOnly) {
  // The line has what a conversion to another format would alter: tags, an ampersand, asterisks,
  // underscores and runs of spaces.
  const QString line = QStringLiteral("<li><a target=\"link\" href=\"http://example.com/a?b=1&c=2\">") +
                       QString(60, QLatin1Char('x')) + QStringLiteral("</a>...  *two*  spaces_and_marks_:[2026/12/22]");
  // The blank line and the final line break must survive, and so must the no-break space U+00A0,
  // which QTextDocument::toPlainText() would turn into an ordinary space, and the ideographic
  // space U+3000.
  const QString text = line + QStringLiteral("\n\n") + line + QStringLiteral("\u00a0\u3000end\n");
  for (const char* name : {"MemoSource", "MemoResult"}) {
    SCOPED_TRACE(name);
    // The clipboard is shared by both rounds; without clearing it, the second box could pass on
    // the text copied from the first.
    QGuiApplication::clipboard()->clear();
    auto* box = Find<QPlainTextEdit>(&Form, name);
    box->setPlainText(text);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // The whole list is compared, so an additional HTML or other rich format next to the plain
    // text is a failure.
    EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(copied->text(), text);
  }
}

TEST_F(MainFormTest, QuitClosesTheWindow) {
  // Closing hides the window but does not destroy it here, as Form is a member of the fixture, so
  // its visibility can still be asked afterwards.
  QTest::mouseClick(Find<QPushButton>(&Form, "BtnClose"), Qt::LeftButton);
  EXPECT_FALSE(Form.isVisible());
}

}  // namespace
