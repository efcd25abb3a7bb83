#include "ui/template_edit.h"

#include <limits>

namespace tagloom {

TTemplateEdit::TTemplateEdit(QWidget* parent) : QLineEdit(parent) {
  // Typed or pasted text is not cut either.
  setMaxLength(std::numeric_limits<int>::max());
  connect(this, &QLineEdit::textChanged, this, [this] { emit ValueChanged(Value()); });
}

void TTemplateEdit::SetValue(const QString& value) {
  if (value == Value()) return;
  const QString shown = value.left(ShownLength);
  FHidden = value.mid(ShownLength);
  if (shown != text())
    setText(shown);  // emits ValueChanged
  else
    emit ValueChanged(Value());
}

}  // namespace tagloom
