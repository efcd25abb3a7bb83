#pragma once
// A program of the build started by a test, its standard streams in files or
// in descriptors of the test.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// What a finished program left.
struct TRunResult {
  int Status = -1;  // the exit status; -1 when a signal ended it
  std::string Out;
  std::string Err;
};

// Where a started program reads and writes: files by path (the output ones
// created or emptied), or, where one is set, a descriptor of the test.
struct TProgramIo {
  std::string In = "/dev/null";
  int InFd = -1;   // in place of In
  std::string Out;
  std::string Err;
  int OutFd = -1;  // in place of Out
  bool CloseOut = false;  // no standard output at all, as a shell's `>&-` leaves it
  int ErrFd = -1;  // in place of Err
};

// Starts the program `words[0]` with the arguments `words` and SIGPIPE at its
// default, as a shell starts it, even when the test ignores the signal; throws
// std::runtime_error when it cannot start (the running test fails).
pid_t StartProgram(std::vector<std::string> words, const TProgramIo& io);

// The exit status of `pid` once it ended, -1 when a signal ended it; throws
// when `pid` is no child of this process.
int WaitForExit(pid_t pid);

// Starts `words` and waits for it; its standard output and error are read
// back from the files `io` names (from none it writes to a descriptor or
// that it has not).
TRunResult RunProgram(const std::vector<std::string>& words, const TProgramIo& io);

}  // namespace testsupport
