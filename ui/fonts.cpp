/*
 * Builds two kinds of font at a given pixel height, each naming a preferred family, then a
 * substitute, and a style hint for when neither is installed.
 */
#include "ui/fonts.h"

#include <QString>
#include <QStringList>

namespace tagloom {

QFont ArialFont(int pixels) {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

QFont JapaneseFixedFont(int pixels) {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace tagloom
