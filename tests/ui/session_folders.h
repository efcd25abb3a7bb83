#pragma once
// The folders of the desktop session that a window test gives its windows (and
// the programs it starts): a configuration folder of its own, and a runtime
// folder where the session has none. Both lie in one scratch folder removed at
// the end, so that the file dialogs' state (QtProject.conf) does not land in
// the user's home and Qt's stand-in runtime folder is not left in the system's
// temporary folder. Make one in main, before the QApplication.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace uitest {

class TSessionFolders {
 public:
  TSessionFolders() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "tagloom-session-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::perror("tagloom-session folder");
      std::exit(1);
    }
    FPath = pattern;
    fs::create_directory(FPath / "config");
    ::setenv("XDG_CONFIG_HOME", (FPath / "config").c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
      fs::create_directory(FPath / "runtime");
      fs::permissions(FPath / "runtime", fs::perms::owner_all, fs::perm_options::replace);
      ::setenv("XDG_RUNTIME_DIR", (FPath / "runtime").c_str(), 1);
    }
  }
  ~TSessionFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TSessionFolders(const TSessionFolders&) = delete;
  TSessionFolders& operator=(const TSessionFolders&) = delete;

 private:
  std::filesystem::path FPath;
};

}  // namespace uitest
