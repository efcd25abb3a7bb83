#pragma once
// The layout of an INI file and the check of a save that must fail, for the
// settings tests.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "settings/ini_store.h"
#include "tests/support/whole_file.h"
#include "text/general_error.h"

namespace settings_test {

using TLayout = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The sections of an INI file and the keys of each, in file order.
inline TLayout ReadLayout(const std::string& path) {
  TLayout layout;
  std::istringstream in(testsupport::ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[')
      layout.push_back({line.substr(1, line.size() - 2), {}});
    else if (const auto eq = line.find('='); eq != std::string::npos && !layout.empty())
      layout.back().second.push_back(line.substr(0, eq));
  }
  return layout;
}

// A save into `file` raises the write error that names it.
inline void ExpectWriteError(const std::string& file) {
  info::TIniStore ini(file);
  ini.WriteInteger("S", "Tag", 1);
  try {
    ini.UpdateFile();
    ADD_FAILURE() << "no error for " << file;
  } catch (const tagloom::EGeneralError& e) {
    EXPECT_EQ(file + " に書き込めません", e.what());
  }
}

}  // namespace settings_test
