#pragma once
// A one-line text field for a template of any length. Qt's line edit lays out
// its whole text at every key, so a very long value would make typing crawl,
// and it keeps no more than its maximum length: the field shows and edits the
// first ShownLength characters and keeps the rest behind them, unchanged, as
// part of its value.

#include <QLineEdit>
#include <QString>

namespace tagloom {

class TTemplateEdit : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int ShownLength = 32767;

  explicit TTemplateEdit(QWidget* parent = nullptr);

  // The whole value: what the field shows (as edited) and what is kept
  // behind it.
  QString Value() const { return text() + FHidden; }
  // Emits ValueChanged when the value changes, like setText.
  void SetValue(const QString& value);

 signals:
  void ValueChanged(const QString& value);

 private:
  QString FHidden;  // what follows the shown part
};

}  // namespace tagloom
