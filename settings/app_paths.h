#pragma once
// Who and where the running executable is.

#include <string>

namespace info {

// Full path of the running executable (/proc/self/exe), empty if unknown. It
// stays the path the program was started from when that file is removed or
// replaced while the program runs (an update or a rebuild).
std::string ExecutablePath();

// `link` as /proc/self/exe reads, without the " (deleted)" the kernel appends
// once the executable's file is gone; unchanged when no such mark is there or
// a file of that whole name exists.
std::string WithoutDeletedMark(const std::string& link);

// The file name after the last "/" of `path`.
std::string ExtractFileName(const std::string& path);

// The folder the install rules put the programs in (such as /usr/bin) in a
// build made for installing (TAGLOOM_INSTALLED_BUILD); empty in a developer
// build.
std::string InstalledProgramFolder();

// Whether `exePath` lies right in `installedFolder`, a symbolic link to it
// counted as the folder itself: the program where the install rules put it,
// not one run from its build or unpacked folder. False for an empty
// `installedFolder` or `exePath`.
bool IsInstalledProgram(const std::string& exePath,
                        const std::string& installedFolder = InstalledProgramFolder());

// The application title: the executable's file name cut before its first ".",
// every character after the first in lower case ("Tagloom" for .../Tagloom).
std::string ApplicationTitle(const std::string& exePath);

}  // namespace info
