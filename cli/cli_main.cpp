// tagloom-cli: the build run without a window. Reads address lines, fetches
// the pages in parallel and writes the output lines in input order.

#include <unistd.h>

#include <clocale>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli_input.h"
#include "cli/cli_options.h"
#include "cli/cli_progress.h"
#include "cli/cli_summary.h"
#include "settings/settings_path.h"
#include "buildrun/build_run.h"

namespace {

constexpr int ExitDone = 0;
constexpr int ExitWriteFailed = 1;
constexpr int ExitRunFailed = 1;
constexpr int ExitUsage = 2;

int ReportUsageError(const std::string& message) {
  std::fprintf(stderr, "tagloom-cli: %s\nTry 'tagloom-cli --help'.\n", message.c_str());
  return ExitUsage;
}

// One output line and its line break, flushed at once so that the lines done
// are out even when the program is stopped.
bool WriteLine(const std::string& line) {
  return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fputc('\n', stdout) != EOF &&
         std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Month and weekday names of the date notation follow the user's locale;
  // nothing else does, so numbers and letter classes stay those of "C".
  std::setlocale(LC_TIME, "");
  tagloom::KeepLargeBuffersMapped();

  tagloom::TCliOptions options;
  std::vector<std::string> lines;
  try {
    options = tagloom::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                        info::SiblingSettingsFile("Tagloom"));
    if (options.Help || options.Version) {
      std::fputs(options.Help ? tagloom::UsageText().c_str() : "tagloom-cli (Tagloom) " TAGLOOM_VERSION "\n",
                 stdout);
      return std::fflush(stdout) == 0 ? ExitDone : ExitWriteFailed;
    }
    lines = tagloom::ReadAddressLines(options.Files);
  } catch (const tagloom::EUsageError& error) {
    return ReportUsageError(error.what());
  }

  tagloom::TProgressBar progress(STDERR_FILENO);
  int writeError = -1;  // errno of the first write that failed
  std::size_t written = 0;
  const std::string noAddress;
  auto showProgress = [&](std::size_t done) {
    // The address the output waits for: the first line not yet written (not
    // copied: it may be long, and this runs for every line).
    progress.Show(done, lines.size(), written < lines.size() ? lines[written] : noAddress);
  };
  std::size_t done = 0;

  // Every finished line passes its reason to the tally as its output line is built.
  tagloom::TFailureTally failures;
  options.Build.LineBuilder = [&failures, build = options.Build.LineBuilder, templ = options.Build.Template,
                               output = options.Build.Output](const tagloom::TPageInfo& info,
                                                              const tagloom::TDateTime& now,
                                                              const tagloom::TLocaleInfo& locale) {
    failures.Add(info.Failure);
    return build ? build(info, now, locale) : tagloom::BuildOutputLine(templ, info, output, now, locale);
  };
  tagloom::TBuildRun run(options.Build);
  try {
    run.Run(
        lines,
        [&](std::size_t, const std::string& outputLine) {
          progress.Clear();
          // After a failed write no later line is written: the output would
          // miss a line in the middle.
          const bool noLine = options.Json && outputLine.empty();  // a blank line under --json
          if (writeError < 0 && !noLine && !WriteLine(outputLine)) {
            writeError = errno;
            run.Cancel();
          }
          ++written;
          showProgress(done);
        },
        [&](std::size_t finished, std::size_t, const std::string&) {
          done = finished;
          showProgress(done);
        });
  } catch (const std::exception& error) {
    // Not one worker thread, or no memory: the lines written so far stay.
    progress.Clear();
    std::fprintf(stderr, "tagloom-cli: the run could not go on: %s\n", error.what());
    return ExitRunFailed;
  }
  progress.Clear();
  if (writeError >= 0) {
    std::fprintf(stderr, "tagloom-cli: cannot write the output: %s\n",
                 writeError != 0 ? std::strerror(writeError) : "short write");
    return ExitWriteFailed;
  }
  const std::string summary = failures.Summary(lines.size());
  if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
  return ExitDone;
}
