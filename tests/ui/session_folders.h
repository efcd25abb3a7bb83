#pragma once
// The folders of the desktop session that a window test gives its windows (and
// the programs it starts): a configuration folder of its own, and a runtime
// folder where the session has none. Both lie in one scratch folder removed at
// the end, so that the file dialogs' state (QtProject.conf) does not land in
// the user's home and Qt's stand-in runtime folder is not left in the system's
// temporary folder. Make one in main, before the QApplication.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace uitest {

class TSessionFolders {
 public:
  TSessionFolders() {
    namespace fs = std::filesystem;
    fs::create_directory(FPath / "config");
    ::setenv("XDG_CONFIG_HOME", (FPath / "config").c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
      fs::create_directory(FPath / "runtime");
      fs::permissions(FPath / "runtime", fs::perms::owner_all, fs::perm_options::replace);
      ::setenv("XDG_RUNTIME_DIR", (FPath / "runtime").c_str(), 1);
    }
  }
  TSessionFolders(const TSessionFolders&) = delete;
  TSessionFolders& operator=(const TSessionFolders&) = delete;

 private:
  testsupport::TTempDir FFolder{"tagloom-session-"};
  const std::filesystem::path FPath = FFolder.Path();
};

}  // namespace uitest
