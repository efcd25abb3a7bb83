/*
 * Spawns a child process with its three standard streams wired by file actions to descriptors or
 * files, then collects its exit status and output. RunProgram chains StartProgram and WaitForExit
 * and reads the files back only after the child has ended, so the output is complete. A caller
 * that uses StartProgram alone still has to reap the pid, which WaitForExit does.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/whole_file.h"

extern char** environ;

namespace testsupport {

namespace {

// `fd` as the child's `target`, or else the file `path` opened with `flags`.
void AddStream(posix_spawn_file_actions_t& actions, int target, int fd, const std::string& path, int flags) {
  if (fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, fd, target);
  } else {
    posix_spawn_file_actions_addopen(&actions, target, path.c_str(), flags, 0600);
  }
}

}  // namespace

pid_t StartProgram(std::vector<std::string> words, const TProgramIo& io) {
  constexpr int written = O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  AddStream(actions, 0, io.InFd, io.In, O_RDONLY);
  if (io.CloseOut) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    AddStream(actions, 1, io.OutFd, io.Out, written);
  }
  AddStream(actions, 2, io.ErrFd, io.Err, written);
  // These pointers lead into words, which is a copy owned by this call, so the strings stay alive
  // and writable until posix_spawn returns.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A signal ignored by the parent stays ignored across exec, so the default has to be requested
  // explicitly.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawn returns the error number rather than setting errno, and takes argv[0] as a path
  // without searching PATH.
  const int started = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start " + words[0] + ": " + std::strerror(started));
  return pid;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TRunResult RunProgram(const std::vector<std::string>& words, const TProgramIo& io) {
  TRunResult result;
  result.Status = WaitForExit(StartProgram(words, io));
  if (io.OutFd < 0 && !io.CloseOut) result.Out = ReadFile(io.Out);
  if (io.ErrFd < 0) result.Err = ReadFile(io.Err);
  return result;
}

}  // namespace testsupport
