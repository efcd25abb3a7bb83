#pragma once
// The windows' fonts, each with the stand-in that has the same metrics, so
// that captions drawn for the original fonts fit where those are missing.

#include <QFont>

namespace tagloom {

// Arial, else Liberation Sans (metric-compatible), `pixels` high.
QFont ArialFont(int pixels);

// The Japanese fixed-pitch font of the text boxes, else IPAGothic, `pixels` high.
QFont JapaneseFixedFont(int pixels);

}  // namespace tagloom
