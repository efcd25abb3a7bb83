#pragma once
// The confirmation box of the build run, modal for the whole application and
// on top of every window; and the error box of an event handler.

#include <QMessageBox>
#include <QString>

namespace info {

// Brings the application to the front, then shows a modal box owned by the
// application (no parent window) that stays on top of other windows, with
// `text`, `caption`, the given buttons and icon. Returns the button pressed;
// closing the box counts as its escape button (No for Yes/No).
QMessageBox::StandardButton ShowMessageBox(const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::Icon icon);

// The standard error box of an error that reached an event handler: `text`
// under the application title, with the error icon and OK, modal to `owner`
// (to the application when null). Returns when it is closed.
void ShowErrorBox(QWidget* owner, const QString& text);

}  // namespace info
