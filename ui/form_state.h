#pragma once
// Keeps the state of a window and of its components from one run to the next in
// an INI file (see info/ini_store.h for the file's dialect).
//
// Both routines walk the same keys in the same order. First the window's own
// section "<window>.<window>" with "Top", "Left", "Width", "Height" (the outer
// frame). Then every named component, depth first in design order (each
// container before its contents; sibling widgets in the order they joined the
// window, which is the order of its focus chain, other siblings right behind
// the one they follow in QObject::children()), in the section
// "<window>.<component>" (a window that reorders its tab chain with
// QWidget::setTabOrder reorders the walk with it). The keys of a component:
//   "Tag"        every component: its int property "Tag" (0 when it has none);
//   "Enabled"    every widget: its own enabled flag (a widget disabled only
//                through a disabled container stays enabled in the file);
//   "Text"       a QLineEdit (a TTemplateEdit's whole value);  otherwise "Checked" for a QCheckBox, otherwise
//                "Checked" for a QRadioButton;
//   "InitialDir" a QFileDialog: the folder it opens in.
// Objects without a name or with Qt's own "qt_" / "_q_" names are not
// components, though the walk goes on inside them (a tab widget's pages sit in
// Qt's own stack). The walk does not enter the parts Qt builds itself for a
// QFileDialog, QTabBar, QComboBox or QAbstractSpinBox, nor a child window of its
// own other than a file dialog.

#include <QString>

class QWidget;

namespace info {

// Writes the state of `window` into `fileName`, keeping the sections and keys
// the walk does not name. Raises info::ESettingsUnwritable (settings/ini_store.h)
// when the file cannot be written; the old file then stays as it was.
void SaveFormState(const QString& fileName, QWidget* window);

// Reads the state back and assigns each value at once through the ordinary
// setters: a changed line edit emits textChanged, checking a radio button
// unchecks the others of its group, and a stored unchecked radio button ends
// unchecked even when it was the checked one of its group. What the file does
// not hold, or holds as no number where a number is due, stays as it is.
// A place or size is first clamped to what Qt lets a widget have
// (QWIDGETSIZE_MAX, and a place as far out), so that no value overflows.
void RestoreFormState(const QString& fileName, QWidget* window);

}  // namespace info
