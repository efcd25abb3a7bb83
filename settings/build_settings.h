#pragma once
// The part of the main window's settings file that a build run without a window
// uses: the four templates, the date options and the chosen format. No Qt.

#include <array>
#include <string>

namespace info {

struct TBuildSettings {
  std::array<std::string, 4> Templates;  // format 1 to 4
  bool NotDate = false;                  // no date suffix
  std::string LeftPar;
  std::string DateFormat;
  std::string RightPar;
  int Format = 1;                        // the chosen format, 1 to 4
};

// Reads the values from the main window's sections of `fileName` over the ones
// `settings` holds, as the window's restore would: a missing file, key or
// number keeps the value given. The format buttons are applied in their order,
// each checked one unchecking the others, and the chosen format is then the
// first checked of 2, 3 and 4, else 1 (as the build run picks its template).
void ReadBuildSettings(const std::string& fileName, TBuildSettings& settings);

}  // namespace info
