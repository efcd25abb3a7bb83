/*
 * Lays the saved values over those the caller put in `settings`, each serving as the default of
 * its own read, and reduces four button states to one format number.
 */
#include "settings/build_settings.h"

#include "settings/ini_store.h"

namespace info {

namespace {
const std::string Section = "MainForm.";
}

void ReadBuildSettings(const std::string& fileName, TBuildSettings& settings) {
  const TIniStore ini(fileName);
  for (size_t i = 0; i < settings.Templates.size(); ++i) {
    const std::string section = Section + "EditFormat" + std::to_string(i + 1);
    settings.Templates[i] = ini.ReadString(section, "Text", settings.Templates[i]);
  }
  settings.NotDate = ini.ReadBool(Section + "ChkNotDate", "Checked", settings.NotDate);
  settings.LeftPar = ini.ReadString(Section + "EditLeftPar", "Text", settings.LeftPar);
  settings.DateFormat = ini.ReadString(Section + "EditDateFormat", "Text", settings.DateFormat);
  settings.RightPar = ini.ReadString(Section + "EditRightPar", "Text", settings.RightPar);

  // The four buttons are one auto-exclusive group, restored in their order.
  std::array<bool, 4> checked{};
  // A format outside 1 to 4 starts with no button checked.
  if (settings.Format >= 1 && settings.Format <= 4) checked[settings.Format - 1] = true;
  for (size_t i = 0; i < checked.size(); ++i) {
    const std::string section = Section + "RbtnFormat" + std::to_string(i + 1);
    const bool on = ini.ReadBool(section, "Checked", checked[i]);
    // A later checked button wins: with format 1 given and only button 3 saved as checked, button
    // 1 starts on, 3 clears it, and the format becomes 3.
    if (on) checked.fill(false);
    checked[i] = on;
  }
  settings.Format = 1;
  for (int n = 2; n <= 4; ++n)
    if (checked[n - 1]) {
      settings.Format = n;
      break;
    }
}

}  // namespace info
