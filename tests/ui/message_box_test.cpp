// ShowMessageBox: modal for the whole application, on top, owned by no
// window, and returning the button pressed.
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include "tests/ui/window_fixture.h"

namespace {

// The same box is answered three ways, and what the answerer recorded is checked after each call
// returns.
TEST(ShowMessageBoxTest, ReturnsTheButtonPressedAndClosingCountsAsNo) {
  struct TRow {
    QMessageBox::StandardButton Press;  // NoButton: the box is closed instead
    QMessageBox::StandardButton Expected;
  };
  // Yes maps to Yes and No to No; the third row presses nothing, so closing must still yield No,
  // never NoButton.
  for (const TRow& row : {TRow{QMessageBox::Yes, QMessageBox::Yes},
                          TRow{QMessageBox::No, QMessageBox::No},
                          TRow{QMessageBox::NoButton, QMessageBox::No}}) {
    SCOPED_TRACE(row.Press);
    // Built before the call, which does not return until the box is answered; a new one per row
    // keeps an earlier row's record from passing for this one.
    window_test::TBoxAnswerer answerer(row.Press);
    const QMessageBox::StandardButton pressed = info::ShowMessageBox(
        QStringLiteral("line 1\r\nline 2"), QStringLiteral("Caption"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    EXPECT_EQ(pressed, row.Expected);
    // Stops the whole test, later rows included, since without a box the fields below record
    // nothing.
    ASSERT_TRUE(answerer.Seen);
    // The CR LF must arrive unchanged.
    EXPECT_EQ(answerer.Text, QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(answerer.Caption, QStringLiteral("Caption"));
    EXPECT_EQ(answerer.Icon, QMessageBox::Question);
    EXPECT_TRUE(answerer.Flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(answerer.Modality, Qt::ApplicationModal);
    EXPECT_FALSE(answerer.HasParent);
  }
}

TEST(ShowMessageBoxTest, OtherButtonsAndIconsPassThrough) {
  window_test::TBoxAnswerer answerer(QMessageBox::Cancel);
  EXPECT_EQ(info::ShowMessageBox(QStringLiteral("t"), QStringLiteral("c"),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning),
            QMessageBox::Cancel);
  // Compares the whole set, so an extra or missing button fails.
  EXPECT_EQ(answerer.Buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(answerer.Icon, QMessageBox::Warning);
}

}  // namespace
