// tagloom-cli: the build run without a window. Reads address lines, fetches
// the pages in parallel and writes the output lines in input order.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/cli_input.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_progress.h"
#include "cli/cli_summary.h"
#include "settings/settings_path.h"
#include "buildrun/build_run.h"

namespace {

constexpr int ExitDone = 0;
constexpr int ExitLinesFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitWriteFailed = 3;

// Standard output and error that the caller closed get /dev/null, so that no
// file, socket or event descriptor the run opens takes their number and
// receives the lines or the messages. True when standard output was closed.
bool ReserveClosedStreams() {
  bool outputClosed = false;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    outputClosed = outputClosed || fd == STDOUT_FILENO;
    // Without /dev/null the stream stays closed: there is nothing better to
    // give it, and the closed output is said all the same.
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || null == fd) continue;
    if (dup2(null, fd) != fd) std::perror("tagloom-cli: /dev/null");
    close(null);
  }
  return outputClosed;
}

int ReportUsageError(const std::string& message) {
  std::fprintf(stderr, "tagloom-cli: %s\nTry 'tagloom-cli --help'.\n", message.c_str());
  return ExitUsage;
}

int ReportRunFailure(const std::exception& error) {
  std::fprintf(stderr, "tagloom-cli: the run could not go on: %s\n", error.what());
  return ExitLinesFailed;
}

// The signals that end a run early: the lines done stay written, an output
// file is left as it was, and the program then ends by that signal.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, number);
  return set;
}

[[noreturn]] void EndBySignal(int number);

// Waits for a stop signal on a thread of its own (the signals are blocked in
// every thread, so none runs a handler), calls `onSignal` and ends the
// program by that signal. A write blocked on a full pipe cannot hold it up.
class TSignalWatch {
 public:
  explicit TSignalWatch(std::function<void()> onSignal) : FOnSignal(std::move(onSignal)) {
    const sigset_t set = StopSignals();
    FSignalFd = signalfd(-1, &set, SFD_CLOEXEC);
    FStopFd = eventfd(0, EFD_CLOEXEC);
    if (FSignalFd < 0 || FStopFd < 0) {
      const int error = errno;
      if (FSignalFd >= 0) close(FSignalFd);
      if (FStopFd >= 0) close(FStopFd);
      throw std::system_error(error, std::generic_category(), "no descriptor for the signals");
    }
    try {
      FThread = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
      close(FSignalFd);
      close(FStopFd);
      throw;
    }
  }
  ~TSignalWatch() {
    const std::uint64_t one = 1;
    // Fails only with a full counter, which one write never makes.
    [[maybe_unused]] const ssize_t written = write(FStopFd, &one, sizeof one);
    FThread.join();
    close(FSignalFd);
    close(FStopFd);
  }
  TSignalWatch(const TSignalWatch&) = delete;
  TSignalWatch& operator=(const TSignalWatch&) = delete;

 private:
  void Watch() {
    pollfd fds[2] = {{FSignalFd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (fds[1].revents != 0 || fds[0].revents == 0) return;
    signalfd_siginfo info{};
    if (read(FSignalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
    FOnSignal();
    EndBySignal(static_cast<int>(info.ssi_signo));
  }

  std::function<void()> FOnSignal;
  int FSignalFd = -1;
  int FStopFd = -1;
  std::thread FThread;
};

// Ends the program by `signal`, as it would have ended without the watch:
// raised on the calling thread with the signal unblocked there.
void EndBySignal(int number) {
  std::signal(number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(number);
  std::_Exit(128 + number);  // not reached: the default action ends the program
}

// The lines the source has handed out, kept for the progress bar, which
// shows the address the output waits for. Next may run on another thread
// than the bar.
class TKeptLines final : public tagloom::TLineSource {
 public:
  explicit TKeptLines(tagloom::TLineSource& source) : FSource(source) {}
  bool Next(std::string& line) override {
    if (!FSource.Next(line)) return false;
    std::lock_guard lock(FMutex);
    FLines.push_back(line);
    return true;
  }
  void Stop() override { FSource.Stop(); }
  std::size_t Count() const {
    std::lock_guard lock(FMutex);
    return FLines.size();
  }
  // Calls `use` with the number of lines handed out and line `index`, or an
  // empty text past the last one (not copied: it may be long, and this runs
  // for every line).
  void UseLine(std::size_t index, const std::function<void(std::size_t, const std::string&)>& use) const {
    static const std::string none;
    std::lock_guard lock(FMutex);
    use(FLines.size(), index < FLines.size() ? FLines[index] : none);
  }

 private:
  tagloom::TLineSource& FSource;
  mutable std::mutex FMutex;
  std::deque<std::string> FLines;
};

// A proxy the environment names that libcurl would not read as meant is
// said once here; its lines then fail, never going past it directly.
void ReportEnvironmentProxies() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0' && !tagloom::IsProxyAddress(value)) {
      std::fprintf(stderr, "tagloom-cli: %s names no proxy address: '%s'\n", name, value);
    }
  }
}

void ReportCacheWarnings(const std::vector<tagloom::TCacheWarning>& warnings) {
  for (const tagloom::TCacheWarning& warning : warnings) {
    std::fprintf(stderr, "tagloom-cli: %s\n", tagloom::DescribeCacheWarning(warning).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool outputClosed = ReserveClosedStreams();
  // Month and weekday names of the date notation follow the user's locale;
  // nothing else does, so numbers and letter classes stay those of "C".
  std::setlocale(LC_TIME, "");
  tagloom::KeepLargeBuffersMapped();
  // A closed pipe ends the program, as it ends other filters, even when the
  // parent ignored the signal.
  std::signal(SIGPIPE, SIG_DFL);
  // Blocked before any thread starts, so every thread has them blocked and
  // only the watch receives them.
  const sigset_t stopSignals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  tagloom::TCliOptions options;
  std::unique_ptr<tagloom::TInputLineSource> source;
  std::unique_ptr<tagloom::TOutputFile> output;
  try {
    options = tagloom::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                        info::SiblingSettingsFile("Tagloom"));
    if (options.Help || options.Version) {
      std::fputs(options.Help ? tagloom::UsageText().c_str() : "tagloom-cli (Tagloom) " TAGLOOM_VERSION "\n",
                 stdout);
      return std::fflush(stdout) == 0 && !outputClosed ? ExitDone : ExitWriteFailed;
    }
    source = std::make_unique<tagloom::TInputLineSource>(tagloom::ClassifyInputs(options.Files, options.LinkDocuments));
  } catch (const tagloom::EUsageError& error) {
    return ReportUsageError(error.what());
  }
  try {
    output = std::make_unique<tagloom::TOutputFile>(options.OutputFile);
  } catch (const tagloom::EOutputError& error) {
    std::fprintf(stderr, "tagloom-cli: %s\n", error.what());
    return ExitWriteFailed;
  }
  if (outputClosed && output->ToStandardOutput()) {
    std::fprintf(stderr, "tagloom-cli: cannot write the output: %s\n", std::strerror(EBADF));
    return ExitWriteFailed;
  }
  if (!options.Build.Transport.Proxy) ReportEnvironmentProxies();

  // A cache that cannot be used is said once; the run goes on without it.
  if (!options.NoCache) {
    tagloom::TCacheOpening opening =
        tagloom::TPageCache::Open(options.CacheFile.empty() ? info::PageCacheFile() : options.CacheFile);
    ReportCacheWarnings(opening.Warnings);
    options.Build.Cache = std::move(opening.Cache);
  }
  // Every finished line passes its reason to the tally as its output line is built.
  tagloom::TFailureTally failures;
  options.Build.LineBuilder = [&failures, build = options.Build.LineBuilder, templ = options.Build.Template,
                               outputOptions = options.Build.Output](const tagloom::TPageInfo& info,
                                                                     const tagloom::TDateTime& now,
                                                                     const tagloom::TLocaleInfo& locale) {
    failures.Add(info.Failure, info.StatusCode, info.Cached);
    return build ? build(info, now, locale) : tagloom::BuildOutputLine(templ, info, outputOptions, now, locale);
  };
  tagloom::TBuildRun run(options.Build);
  // On a signal the lines done stay written; an output file is left as it was.
  std::unique_ptr<TSignalWatch> watch;
  try {
    watch = std::make_unique<TSignalWatch>([&] { output->Abandon(); });
  } catch (const std::system_error& error) {
    return ReportRunFailure(error);
  }
  TKeptLines kept(*source);
  tagloom::TProgressBar progress(options.Quiet ? -1 : STDERR_FILENO);
  int writeError = -1;  // errno of the first write that failed
  std::size_t written = 0, done = 0;
  auto showProgress = [&] {
    // The lines given so far, and the address the output waits for: the
    // first line not yet written.
    kept.UseLine(written, [&](std::size_t lines, const std::string& address) {
      progress.Show(done, lines, address);
    });
  };
  try {
    run.Run(
        kept,
        [&](std::size_t, const std::string& outputLine) {
          progress.Clear();
          // After a failed write no later line is written: the output would
          // miss a line in the middle.
          const bool noLine = options.Json && outputLine.empty();  // a blank line under --json
          if (writeError < 0 && !noLine && !output->WriteLine(outputLine)) {
            writeError = errno;
            run.Cancel();
          }
          ++written;
          showProgress();
        },
        [&](std::size_t finished, std::size_t, const std::string&) {
          done = finished;
          showProgress();
        });
  } catch (const std::exception& error) {
    // Not one worker thread, or no memory: the lines written so far stay.
    progress.Clear();
    return ReportRunFailure(error);
  }
  progress.Clear();
  if (options.Build.Cache) ReportCacheWarnings(options.Build.Cache->Warnings());
  // A read error ends the input early; the run had only the lines before it.
  if (!source->Error().empty()) {
    std::fprintf(stderr, "tagloom-cli: %s\n", source->Error().c_str());
    return ExitUsage;
  }
  if (writeError < 0 && !output->Finish()) writeError = errno;
  if (writeError >= 0) {
    std::fprintf(stderr, "tagloom-cli: cannot write %s: %s\n", output->Name().c_str(),
                 writeError != 0 ? std::strerror(writeError) : "short write");
    return ExitWriteFailed;
  }
  const std::string summary = failures.Summary(kept.Count(), options.Strict);
  if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
  return failures.Failed(options.Strict) > 0 ? ExitLinesFailed : ExitDone;
}
