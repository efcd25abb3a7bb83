#include "buildrun/build_run.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace tagloom {

namespace {

struct TFinished {
  std::size_t Index;
  TPageInfo Info;
};

// What the workers share with the Run thread: the next line to take and the
// lines finished but not yet taken up by the Run thread.
struct TRunState {
  explicit TRunState(const std::vector<std::string>& lines) : Lines(lines) {}
  const std::vector<std::string>& Lines;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::size_t NextLine = 0;
  std::size_t WorkersLeft = 0;
  std::deque<TFinished> Finished;
};

void FetchLines(TRunState& state, const std::atomic<bool>& cancel,
                const http::TTransportOptions& transport, const TExchange& exchange) {
  // Without a retriever (it could not be made) every line this worker takes
  // yields a line with its address alone, as a failed fetch does.
  std::unique_ptr<TPageRetriever> retriever;
  try {
    retriever = std::make_unique<TPageRetriever>(transport, exchange);
  } catch (...) {
  }
  for (;;) {
    std::size_t index;
    {
      std::lock_guard lock(state.Mutex);
      if (cancel.load() || state.NextLine == state.Lines.size()) break;
      index = state.NextLine++;  // each line is taken by exactly one worker
    }
    TPageInfo info;
    try {
      if (!retriever) throw std::runtime_error("no retriever");
      retriever->GetPageInfo(state.Lines[index], info);
    } catch (...) {
      // GetPageInfo does not throw; should it run out of memory, the line
      // still yields a line, as any failed fetch does.
      info.Reset();
      info.Url = state.Lines[index];
    }
    // A fetch cut short by Cancel is not a finished line.
    if (cancel.load()) break;
    std::lock_guard lock(state.Mutex);
    state.Finished.push_back({index, std::move(info)});
    state.Changed.notify_all();
  }
  std::lock_guard lock(state.Mutex);
  --state.WorkersLeft;
  state.Changed.notify_all();
}

}  // namespace

void KeepLargeBuffersMapped() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

TBuildRun::TBuildRun(TBuildOptions options) : FOptions(std::move(options)) {}

void TBuildRun::Cancel() { FCancel.store(true); }

std::size_t TBuildRun::Run(const std::vector<std::string>& lines, const TLineEvent& onLine,
                           const TProgressEvent& onProgress) {
  // A cancel given before Run starts holds for this run; the flag is cleared
  // as the run ends, so the next run starts afresh.
  struct TClearCancel {
    std::atomic<bool>& Flag;
    ~TClearCancel() { Flag.store(false); }
  } clearCancel{FCancel};
  if (lines.empty()) return 0;

  http::TTransportOptions transport = FOptions.Transport;
  transport.Cancel = &FCancel;
  // Names are looked up once a run and TLS sessions resumed across the
  // workers; each worker keeps its own connections.
  if (!transport.Share) transport.Share = std::make_shared<http::TTransportShare>();
  const TLocaleInfo locale = TLocaleInfo::FromCurrentLocale();

  TRunState state(lines);
  const std::size_t jobs =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(FOptions.Jobs, 1)), 1, lines.size());
  state.WorkersLeft = jobs;
  std::vector<std::thread> workers;
  workers.reserve(jobs);

  // The workers must be gone before Run leaves, also when a callback throws.
  auto stopWorkers = [&] {
    for (std::thread& worker : workers) worker.join();
  };

  std::vector<std::optional<std::string>> outputs(lines.size());
  std::size_t handedOut = 0;
  std::size_t done = 0;
  try {
    for (std::size_t i = 0; i < jobs; ++i) {
      try {
        workers.emplace_back(FetchLines, std::ref(state), std::cref(FCancel), std::cref(transport),
                             std::cref(FOptions.Exchange));
      } catch (const std::system_error&) {
        // The system gives no more threads (a limit on processes or on
        // memory): the run goes on with the workers it has, if any.
        if (workers.empty()) throw;
        std::lock_guard lock(state.Mutex);
        state.WorkersLeft -= jobs - workers.size();
        break;
      }
    }
    while (handedOut < lines.size()) {
      std::deque<TFinished> finished;
      {
        std::unique_lock lock(state.Mutex);
        state.Changed.wait(lock, [&] { return !state.Finished.empty() || state.WorkersLeft == 0; });
        if (state.Finished.empty()) break;  // every worker ended (cancelled)
        finished.swap(state.Finished);
      }
      for (TFinished& line : finished) {
        // The date is read when the line is built, anew for each line.
        const TDateTime now = TDateTime::Now();
        outputs[line.Index] = FOptions.LineBuilder
                                  ? FOptions.LineBuilder(line.Info, now, locale)
                                  : BuildOutputLine(FOptions.Template, line.Info, FOptions.Output, now, locale);
        ++done;
        while (handedOut < lines.size() && outputs[handedOut]) {
          onLine(handedOut, *outputs[handedOut]);
          outputs[handedOut].reset();
          ++handedOut;
        }
        if (onProgress) onProgress(done, lines.size(), lines[line.Index]);
      }
    }
  } catch (...) {
    FCancel.store(true);
    stopWorkers();
    throw;
  }
  stopWorkers();
  return handedOut;
}

}  // namespace tagloom
