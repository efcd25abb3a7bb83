#include "ui/fonts.h"

#include <QString>

#include "ui/language.h"

namespace tagloom {

QFont ArialFont(int pixels) {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

QStringList FixedFontFamilies(bool japanese) {
  const QStringList japaneseFaces = {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")};
  if (japanese) return japaneseFaces;
  // Liberation Mono comes with the Arial stand-in; Noto Sans Mono, where it
  // is installed, has the same advance and more scripts.
  return QStringList{QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono")} + japaneseFaces;
}

QFont TextBoxFont(int pixels) {
  QFont font;
  font.setFamilies(FixedFontFamilies(WindowIsJapanese()));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace tagloom
