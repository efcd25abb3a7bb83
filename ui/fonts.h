#pragma once
// The windows' fonts, each with the stand-in that has the same metrics, so
// that captions drawn for the original fonts fit where those are missing.

#include <QFont>
#include <QStringList>

namespace tagloom {

// Arial, else Liberation Sans (metric-compatible), `pixels` high.
QFont ArialFont(int pixels);

// The families of the text boxes' fixed-pitch font. In a Japanese window the
// Japanese face (else IPAGothic) comes first, as designed. In any other a
// face that draws Latin, Greek and Cyrillic at their own width comes first
// (the Japanese face draws them full-width), then the Japanese face for
// Japanese text; Qt's fallback takes every other script.
QStringList FixedFontFamilies(bool japanese);

// The text boxes' fixed-pitch font, `pixels` high, for the window's language.
QFont TextBoxFont(int pixels);

}  // namespace tagloom
