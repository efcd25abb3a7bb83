#pragma once
// Where the settings file lives. No Qt.

#include <functional>
#include <string>

#include "settings/app_paths.h"

namespace info {

// Whether a new file can be made in `folder`: one is made and removed again, so
// read-only mounts, missing folders and permissions all count.
bool FolderIsWritable(const std::string& folder);

// The user's configuration folder of Tagloom: $XDG_CONFIG_HOME/Tagloom when that
// variable holds an absolute path, else ~/.config/Tagloom.
std::string UserSettingsFolder();

// `path` with the extension of its file name replaced by `ext` (or `ext`
// appended when it has none).
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// The settings file of the executable `exePath`: beside it, with the extension
// ".ini", for a program run from its build or unpacked folder; the file of the
// same name in UserSettingsFolder() when that folder cannot be written, and
// always for the program installed in `installedFolder` (see
// IsInstalledProgram), even where it could write there (run by root), so an
// installed program never writes into the system's folders. Reading and
// writing both use this path.
std::string SettingsFileFor(const std::string& exePath,
                            const std::function<bool(const std::string&)>& canWrite = FolderIsWritable,
                            const std::string& installedFolder = InstalledProgramFolder());

// The settings file of the executable `programName` in the running one's
// folder (tagloom-cli reads the Tagloom window's file this way).
std::string SiblingSettingsFile(const std::string& programName);

// The user's cache folder of Tagloom: $XDG_CACHE_HOME/Tagloom when that
// variable holds an absolute path, else ~/.cache/Tagloom.
std::string UserCacheFolder();

// The page cache of the executable `exePath`: "pages.sqlite" beside the
// settings file where that is beside the program (SettingsFileFor decides),
// else in UserCacheFolder(). The window and tagloom-cli of one folder share it.
std::string PageCacheFileFor(const std::string& exePath,
                             const std::function<bool(const std::string&)>& canWrite = FolderIsWritable,
                             const std::string& installedFolder = InstalledProgramFolder());

// The page cache of the running executable; "pages.sqlite" beside the file
// SetSettingsFile gave, while it gives one.
std::string PageCacheFile();

// The settings file of the running executable, or the one SetSettingsFile gave.
std::string SettingsFile();

// Makes SettingsFile() give `fileName` from now on (empty: the executable's
// again), for a program that hosts the windows elsewhere, such as a test that
// must not share its windows' settings with the next test.
void SetSettingsFile(std::string fileName);

}  // namespace info
