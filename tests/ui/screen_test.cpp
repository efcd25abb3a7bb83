// Both windows on the screens they come up on, run on two screens at scale 1
// and on one screen at scale 2 (see CMakeLists.txt): a restored place and size
// brought wholly onto a screen that exists, the About window centred in and
// capped by the available area, and every caption fitting its control with
// the font the window actually got.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "settings/settings_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/whole_file.h"
#include "ui/info_form.h"
#include "ui/main_form.h"
#include "ui/shell.h"

namespace {

QList<QRect> Areas() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
  return areas;
}

// The window, frame and all, lies inside one screen's available area.
bool WhollyOnAScreen(const QWidget& window) {
  for (const QRect& area : Areas())
    if (area.contains(window.frameGeometry())) return true;
  return false;
}

std::string Describe(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { info::SetSettingsFile(FFile); }
  void TearDown() override { info::SetSettingsFile(""); }

  void SaveMainPlace(int left, int top, int width, int height) {
    testsupport::WriteFile(FFile, "[MainForm.MainForm]\nTop=" + std::to_string(top) + "\nLeft=" +
                                        std::to_string(left) + "\nWidth=" + std::to_string(width) +
                                        "\nHeight=" + std::to_string(height) + "\n");
  }

  testsupport::TTempDir FDir;
  const std::string FFile = FDir / "Tagloom.ini";
};

TEST_F(ScreenTest, FitIntoAreasMovesAndShrinksOntoTheAreaItOverlapsMost) {
  const QList<QRect> two{{0, 0, 1280, 800}, {1280, 0, 1024, 768}};
  struct TRow {
    const char* Name;
    QRect Frame, Expected;
  };
  for (const TRow& row : {
           TRow{"inside stays", {300, 195, 447, 358}, {300, 195, 447, 358}},
           TRow{"on the second screen stays", {1400, 100, 447, 358}, {1400, 100, 447, 358}},
           TRow{"title bar above the screen", {300, -10, 447, 358}, {300, 0, 447, 358}},
           TRow{"across both: onto the one with more of it", {1200, 100, 447, 358}, {1280, 100, 447, 358}},
           TRow{"far right: the nearest screen", {9000, 100, 447, 358}, {1857, 100, 447, 358}},
           TRow{"far up left", {-5000, -5000, 447, 358}, {0, 0, 447, 358}},
           TRow{"larger than any screen", {-100, -100, 5000, 4000}, {0, 0, 1280, 800}},
           TRow{"taller than the second screen", {1400, 500, 400, 1000}, {1400, 0, 400, 768}},
       }) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Describe(info::FitIntoAreas(row.Frame, two)), Describe(row.Expected));
  }
  EXPECT_EQ(info::FitIntoAreas({5, 5, 10, 10}, {}), QRect(5, 5, 10, 10));
}

// Places a run on another machine, screen or scale may leave behind.
TEST_F(ScreenTest, RestoredPlaceAndSizeAreBroughtWhollyOntoAScreen) {
  const QRect first = QGuiApplication::primaryScreen()->availableGeometry();
  struct TRow {
    const char* Name;
    QRect Saved;
  };
  for (const TRow& row : {TRow{"far off to the right", {first.right() + 5000, 100, 447, 358}},
                          TRow{"far off up and left", {-3000, -2000, 447, 358}},
                          TRow{"title bar above the screen", {300, -10, 447, 358}},
                          TRow{"below the screen", {300, first.bottom() - 20, 447, 358}},
                          TRow{"larger than the screen", {0, 0, first.width() + 900, first.height() + 700}},
                          TRow{"negative size", {100, 100, -50, -50}}}) {
    SCOPED_TRACE(row.Name);
    SaveMainPlace(row.Saved.x(), row.Saved.y(), row.Saved.width(), row.Saved.height());
    tagloom::TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(QTest::qWaitFor([&] { return WhollyOnAScreen(form); }, 5000))
        << Describe(form.frameGeometry());
    // The Quit button and the result box can be reached.
    for (const char* name : {"BtnClose", "MemoResult"}) {
      const QWidget* control = form.findChild<QWidget*>(QString::fromLatin1(name));
      const QRect global(control->mapToGlobal(QPoint(0, 0)), control->size());
      EXPECT_TRUE(form.screen()->availableGeometry().intersects(global)) << name;
    }
  }
}

TEST_F(ScreenTest, APlaceThatIsOnAScreenStaysAsSaved) {
  // On the last screen, so that a second screen is used where there is one.
  const QRect area = QGuiApplication::screens().back()->availableGeometry();
  const QRect saved(area.x() + 20, area.y() + 30, 420, 300);
  SaveMainPlace(saved.x(), saved.y(), saved.width(), saved.height());
  tagloom::TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::processEvents();  // the fit after showing has run
  EXPECT_EQ(Describe(form.frameGeometry()), Describe(saved));
}

TEST_F(ScreenTest, DesignPlaceIsKeptWhereTheScreenHoldsIt) {
  tagloom::TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return WhollyOnAScreen(form); }, 5000)) << Describe(form.frameGeometry());
  const QRect area = form.screen()->availableGeometry();
  const QSize frame = form.frameGeometry().size() - form.size();
  const QRect design(300, 195, 447, 358);
  // A small screen, or a large scale, keeps the size as far as it fits.
  EXPECT_EQ(form.size(), design.size().boundedTo(area.size() - frame));
  if (area.contains(QRect(design.topLeft(), design.size() + frame))) {
    EXPECT_EQ(form.pos(), design.topLeft());
  }
}

TEST_F(ScreenTest, AboutWindowIsCentredInAndCappedByTheAvailableArea) {
  info::TInfoForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return WhollyOnAScreen(form); }, 5000)) << Describe(form.frameGeometry());
  const QRect area = form.screen()->availableGeometry();
  const QRect frame = form.frameGeometry();
  const QWidget* panel = form.findChild<QWidget*>(QStringLiteral("PnlBack"));
  if (panel->height() + (frame.height() - form.height()) <= area.height()) {
    // Room for all of it: in the middle of the area (rounded down).
    EXPECT_EQ(frame.top() - area.top(), (area.height() - frame.height()) / 2);
    EXPECT_EQ(form.size(), panel->size());
  } else {
    EXPECT_EQ(frame.top(), area.top());
    EXPECT_EQ(frame.height(), area.height());
  }
  EXPECT_EQ(frame.left() - area.left(), (area.width() - frame.width()) / 2);
  // The refresh fits the panel anew every tick; the cap holds.
  form.UpdateStatus();
  EXPECT_TRUE(WhollyOnAScreen(form)) << Describe(form.frameGeometry());
}

// The room a button's style leaves for its caption when it draws the button:
// the contents rectangle, less the icon and the gap after it.
qreal CaptionRoom(const QAbstractButton* button, const QStyleOptionButton& option) {
  const QStyle* style = button->style();
  if (qobject_cast<const QCheckBox*>(button))
    return style->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width();
  if (qobject_cast<const QRadioButton*>(button))
    return style->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width();
  const int icon = option.icon.isNull() ? 0 : option.iconSize.width() + 4;
  return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() - icon;
}

QStyleOptionButton ButtonOption(const QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  if (const auto* push = qobject_cast<const QPushButton*>(button); push && push->autoDefault())
    option.features |= QStyleOptionButton::AutoDefaultButton;
  return option;
}

void ExpectCaptionsFit(QWidget& window) {
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty() || button->objectName().isEmpty()) continue;
    SCOPED_TRACE(button->objectName().toStdString());
    const qreal needed = QFontMetricsF(button->font()).horizontalAdvance(button->text());
    EXPECT_LE(needed, CaptionRoom(button, ButtonOption(button))) << button->text().toStdString();
  }
  // The page tabs are drawn as flat buttons of one size.
  for (QTabBar* tabs : window.findChildren<QTabBar*>()) {
    for (int i = 0; i < tabs->count(); ++i) {
      SCOPED_TRACE(tabs->tabText(i).toStdString());
      QStyleOptionButton option;
      option.initFrom(tabs);
      option.rect = tabs->tabRect(i);
      option.text = tabs->tabText(i);
      option.icon = tabs->tabIcon(i);
      option.iconSize = tabs->iconSize();
      option.features = QStyleOptionButton::Flat;
      const int icon = option.icon.isNull() ? 0 : option.iconSize.width() + 4;
      const qreal room = tabs->style()->subElementRect(QStyle::SE_PushButtonContents, &option, tabs).width() - icon;
      EXPECT_LE(QFontMetricsF(tabs->font()).horizontalAdvance(option.text), room);
    }
  }
  // Texts on one line do not run into the next control on that line, and a
  // label is as wide as its text.
  std::vector<QWidget*> leaves;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->isVisibleTo(&window) && !w->objectName().isEmpty() &&
        (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)))
      leaves.push_back(w);
  }
  for (QWidget* a : leaves) {
    if (const auto* label = qobject_cast<QLabel*>(a); label && label->pixmap().isNull()) {
      EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(label->text()), label->width() + 0.5)
          << a->objectName().toStdString();
      // And it ends inside what holds it: nothing cut at the window's edge.
      EXPECT_LE(a->geometry().right(), a->parentWidget()->width() - 1) << a->objectName().toStdString();
    }
    for (QWidget* b : leaves) {
      if (a >= b || a->parentWidget() != b->parentWidget()) continue;
      const QRect ra = a->geometry(), rb = b->geometry();
      const int shared = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top()) + 1;
      if (2 * shared <= std::min(ra.height(), rb.height())) continue;  // not on one line
      EXPECT_FALSE(ra.intersects(rb)) << a->objectName().toStdString() << " " << Describe(ra) << " and "
                                      << b->objectName().toStdString() << " " << Describe(rb);
    }
  }
}

// Arial, or the font with its metrics: the layout was drawn for them.
void ExpectArialMetrics(const QFont& font) {
  const QString family = QFontInfo(font).family();
  EXPECT_TRUE(family == QStringLiteral("Arial") || family == QStringLiteral("Liberation Sans"))
      << family.toStdString() << " (fonts-liberation2 missing?)";
}

TEST_F(ScreenTest, EveryCaptionOfTheMainWindowFitsItsControl) {
  tagloom::TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ExpectArialMetrics(form.font());
  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
  for (int page = 0; page < pages->count(); ++page) {
    SCOPED_TRACE(pages->tabText(page).toStdString());
    pages->setCurrentIndex(page);
    ExpectCaptionsFit(form);
  }
}

TEST_F(ScreenTest, EveryCaptionOfTheAboutWindowFitsItsControl) {
  info::TInfoForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ExpectArialMetrics(form.font());
  ExpectArialMetrics(form.findChild<QLabel*>(QStringLiteral("LblExeName"))->font());
  ExpectCaptionsFit(form);
}

}  // namespace
