#pragma once
// Who and where the running executable is.

#include <string>

namespace info {

// Full path of the running executable (/proc/self/exe), empty if unknown.
std::string ExecutablePath();

// The file name after the last "/" of `path`.
std::string ExtractFileName(const std::string& path);

// The application title: the executable's file name cut before its first ".",
// every character after the first in lower case ("Tagloom" for .../Tagloom).
std::string ApplicationTitle(const std::string& exePath);

}  // namespace info
