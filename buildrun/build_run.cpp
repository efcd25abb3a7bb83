#include "buildrun/build_run.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "pagecache/cache_key.h"

namespace tagloom {

namespace {

// What the cache holds for a line: its key (empty: none) and the stale
// record to revalidate, if any.
struct TKept {
  std::string Key;
  std::optional<TPageRecord> Record;
};

struct TLine {
  std::size_t Index;
  std::string Text;
  TKept Kept;
  std::string Origin;  // of its first request; empty: it needs none
};

struct TFinished {
  std::size_t Index;
  std::string Line;
  TPageInfo Info;
  std::unique_ptr<TPageRetriever> Retriever;  // set: its page is still to be read
  TKept Kept;
};

TCacheTime CacheNow() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

// A line's values from a record. The address fields are the line's own (a
// record may have been written for another spelling of the key); after a
// redirection to another address the record's location stands, as a fetch
// would have given it.
TPageInfo InfoFromRecord(const std::string& line, const std::string& key, const TPageRecord& record) {
  TPageInfo own;
  TPageRetriever::AddressOfLine(line, own);
  TPageInfo info = record.Info;
  info.Input = line;
  const bool redirected = record.FinalUrl != key;
  const bool movedAway = redirected && CacheKey(record.Info.Url) != key;
  if (!movedAway) {
    info.Url = own.Url;
    info.Host = own.Host;
    if (!redirected) info.Page = own.Page;
  }
  info.FinalUrl = record.FinalUrl;
  info.ETag = record.Validators.ETag;
  info.LastModified = record.Validators.LastModified;
  info.Fetched = record.Fetched;
  return info;
}

// Lines a run holds that are not started yet, at most: enough to find lines
// of other hosts while the hosts of the first ones are busy.
std::size_t Lookahead(std::size_t jobs) { return std::max<std::size_t>(8 * jobs, 256); }

// Pages up to this size are read on the event loop.
constexpr std::size_t LoopPageLimit = 64 * 1024;

}  // namespace

// What the threads of one run share: the feeder reads lines from the source,
// the event loop fetches them, the Run thread reads the pages and hands the
// output lines out.
struct TBuildRun::TRunning {
  TRunning(TLineSource& source, std::size_t jobs, http::TTransportOptions transport)
      : Source(source), Jobs(jobs), Client(std::move(transport)) {}

  TLineSource& Source;
  const std::size_t Jobs;
  http::TClient Client;  // driven by the loop thread; Wakeup from any

  std::mutex Mutex;
  std::condition_variable Changed;   // the Run thread waits on it
  std::condition_variable FeedRoom;  // the feeder waits on it
  std::deque<TLine> Read;            // read, not yet taken by the loop
  std::size_t Unstarted = 0;         // read and not started, here and in the loop
  std::size_t Given = 0;             // lines read so far
  bool FeedEnded = false;
  bool Stop = false;  // the feeder stops
  std::deque<TFinished> Finished;
  std::vector<std::unique_ptr<TPageRetriever>> Spare;  // retrievers back from the Run thread
  bool LoopEnded = false;
  bool LoopWaitsForRoom = false;  // the loop starts no fetch until pages are read
  std::exception_ptr LoopError;
  std::exception_ptr FeedError;  // the source or the cache failed: the lines read before it still finish

  void StopFeeding() {
    {
      std::lock_guard lock(Mutex);
      Stop = true;
    }
    FeedRoom.notify_all();
    Source.Stop();
  }
};

// The event loop of a run: starts fetches in input order as far as the
// limits allow (a line whose host is busy waits, later lines of other hosts
// go first), advances each fetch's requests, and hands finished ones on.
class TFetchLoop {
 public:
  TFetchLoop(TBuildRun::TRunning& run, const TBuildOptions& options, const std::atomic<bool>& cancel)
      : FRun(run),
        FOptions(options),
        FCancel(cancel),
        FPerHost(std::max(options.PerHost, 1)) {}

  void Run() {
    std::deque<TLine> taken;
    for (;;) {
      if (FCancel.load()) {
        FRun.Client.CancelAll();
        break;
      }
      bool inputEnded = false;
      std::size_t finishedWaiting = 0;
      {
        std::lock_guard lock(FRun.Mutex);
        if (!FRun.Read.empty()) FChanged = true;
        taken.swap(FRun.Read);
        for (auto& retriever : FRun.Spare) FSpare.push_back(std::move(retriever));
        FRun.Spare.clear();
        inputEnded = FRun.FeedEnded;
        finishedWaiting = FRun.Finished.size();
        FRun.LoopWaitsForRoom = finishedWaiting >= FRun.Jobs;
      }
      for (TLine& line : taken) Queue(std::move(line));
      taken.clear();
      // Pages not yet read by the Run thread hold their answers: as many as
      // the fetches in flight, at most.
      if (finishedWaiting < FRun.Jobs && FChanged) Admit();
      if (inputEnded && FWaiting == 0 && FInFlight == 0) break;
      FRun.Client.Step(StartDueRetries(50));
      Publish();
    }
    Publish();
  }

 private:
  struct TFetch {
    std::size_t Index;
    std::string Line;
    std::unique_ptr<TPageRetriever> Retriever;
    TPageInfo Info;
    std::string Origin;  // of the exchange in flight
    TKept Kept;
    std::list<std::unique_ptr<TFetch>>::iterator Self;  // in FFetches
  };
  // The lines of one origin not started yet, and its exchanges in flight.
  struct TOrigin {
    std::deque<TLine> Lines;
    int Busy = 0;
    bool Ready = false;  // in FReady
  };

  // An origin with a line waiting and room for an exchange joins the
  // origins ready to start, ordered by their first line.
  void MarkReady(const std::string& name, TOrigin& origin) {
    if (origin.Ready || origin.Lines.empty() || origin.Busy >= FPerHost) return;
    FReady.insert({origin.Lines.front().Index, name});
    origin.Ready = true;
  }

  void ForgetIfIdle(const std::string& name) {
    const auto found = FOrigins.find(name);
    if (found != FOrigins.end() && found->second.Busy == 0 && found->second.Lines.empty() && !found->second.Ready) {
      FOrigins.erase(found);
    }
  }

  bool HostHasRoom(const std::string& name) {
    const auto found = FOrigins.find(name);
    return found == FOrigins.end() || found->second.Busy < FPerHost;
  }

  void Queue(TLine line) {
    const std::string name = line.Origin;
    if (name.empty()) {
      // No request to make: the line is done at once.
      StartFetch(std::move(line));
      LinesStarted(1);
      return;
    }
    TOrigin& origin = FOrigins[name];
    origin.Lines.push_back(std::move(line));
    ++FWaiting;
    MarkReady(name, origin);
  }

  void LinesStarted(std::size_t count) {
    bool feederWaits = false;
    {
      std::lock_guard lock(FRun.Mutex);
      feederWaits = FRun.Unstarted >= Lookahead(FRun.Jobs);
      FRun.Unstarted -= count;
    }
    if (feederWaits) FRun.FeedRoom.notify_all();
  }

  // Next requests after a redirection first, then new lines in input order,
  // each as its host has room.
  void Admit() {
    FChanged = false;
    for (auto at = FHeld.begin(); at != FHeld.end();) {
      TFetch* fetch = *at;
      if (!HostHasRoom(fetch->Retriever->RequestOrigin())) {
        ++at;
        continue;
      }
      at = FHeld.erase(at);
      StartRequest(*fetch);
    }
    std::size_t started = 0;
    while (FInFlight < FRun.Jobs && !FReady.empty()) {
      const std::string name = FReady.begin()->second;
      FReady.erase(FReady.begin());
      TOrigin& origin = FOrigins[name];
      origin.Ready = false;
      if (origin.Lines.empty() || origin.Busy >= FPerHost) continue;
      TLine line = std::move(origin.Lines.front());
      origin.Lines.pop_front();
      --FWaiting;
      ++started;
      StartFetch(std::move(line));
      MarkReady(name, origin);
      ForgetIfIdle(name);
    }
    if (started > 0) LinesStarted(started);
  }

  std::unique_ptr<TPageRetriever> TakeRetriever() {
    if (FSpare.empty()) return std::make_unique<TPageRetriever>(FOptions.Transport);
    auto retriever = std::move(FSpare.back());
    FSpare.pop_back();
    return retriever;
  }

  void StartFetch(TLine line) {
    auto owned = std::make_unique<TFetch>();
    TFetch& fetch = *owned;
    fetch.Index = line.Index;
    fetch.Line = std::move(line.Text);
    fetch.Kept = std::move(line.Kept);
    fetch.Retriever = TakeRetriever();
    FFetches.push_back(std::move(owned));
    fetch.Self = std::prev(FFetches.end());
    ++FInFlight;
    if (fetch.Retriever->BeginFetch(fetch.Line, fetch.Info) == TPageRetriever::TStep::Done) {
      Complete(fetch, false);
      return;
    }
    if (fetch.Kept.Record) {
      // A stale record: the request to its final address asks whether it
      // still holds (no database call: the record came with the line).
      auto record = std::make_shared<const TPageRecord>(*fetch.Kept.Record);
      fetch.Retriever->SetValidators(
          [record](const std::string& url) { return GoesToFinalAddress(*record, url); },
          RevalidationHeaders(record->Validators));
    }
    StartRequest(fetch);
  }

  void StartRequest(TFetch& fetch) {
    http::TRequest request;
    int deadlineMs = 0;
    if (!fetch.Retriever->NextRequest(request, deadlineMs, fetch.Info)) {
      Complete(fetch, false);
      return;
    }
    fetch.Origin = fetch.Retriever->RequestOrigin();
    ++FOrigins[fetch.Origin].Busy;
    TPageRetriever* retriever = fetch.Retriever.get();
    FRun.Client.Start(
        request, [retriever](const char* data, int count) { return retriever->ReceiveChunk(data, count); },
        deadlineMs, [this, &fetch](const http::TExchangeEnd& end, std::exception_ptr) { OnExchangeEnd(fetch, end); });
  }

  void OnExchangeEnd(TFetch& fetch, const http::TExchangeEnd& end) {
    const auto origin = FOrigins.find(fetch.Origin);
    if (origin != FOrigins.end()) {
      --origin->second.Busy;
      MarkReady(fetch.Origin, origin->second);
      ForgetIfIdle(fetch.Origin);
    }
    FChanged = true;
    // A fetch cut short by Cancel is not a finished line.
    if (FCancel.load()) {
      Drop(fetch);
      return;
    }
    const TPageRetriever::TStep step = fetch.Retriever->TakeAnswer(end, fetch.Info);
    if (step == TPageRetriever::TStep::Request && fetch.Retriever->RetryDelayMs() > 0) {
      // A retry after Retry-After waits on a timer of the loop.
      const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(fetch.Retriever->RetryDelayMs());
      FDelayed.insert({due, &fetch});
      return;
    }
    if (step == TPageRetriever::TStep::Request) {
      if (HostHasRoom(fetch.Retriever->RequestOrigin())) {
        StartRequest(fetch);
      } else {
        FHeld.push_back(&fetch);
      }
      return;
    }
    Complete(fetch, step == TPageRetriever::TStep::ReadPage);
  }

  void Complete(TFetch& fetch, bool readPage) {
    // A small page is read here: handing it to another thread costs more
    // than reading it (a fifth of the processor time of a run of 3.5 KB
    // pages). A large one, whose reading could hold up the transfers for
    // milliseconds, is read by the Run thread.
    if (readPage && fetch.Retriever->PageSize() <= LoopPageLimit) {
      fetch.Retriever->ReadPage(fetch.Info);
      readPage = false;
    }
    TFinished finished{fetch.Index, std::move(fetch.Line), std::move(fetch.Info), nullptr, std::move(fetch.Kept)};
    if (readPage) {
      finished.Retriever = std::move(fetch.Retriever);
    } else {
      FSpare.push_back(std::move(fetch.Retriever));
    }
    Forget(fetch);
    FDone.push_back(std::move(finished));
  }

  // Hands the finished fetches to the Run thread, all of a step at once (one
  // wake-up for them).
  void Publish() {
    if (FDone.empty()) return;
    {
      std::lock_guard lock(FRun.Mutex);
      for (TFinished& finished : FDone) FRun.Finished.push_back(std::move(finished));
    }
    FDone.clear();
    FRun.Changed.notify_all();
  }

  // Retries whose wait is over go on as a redirection does; the time the
  // loop may wait for network events before the next one is due.
  int StartDueRetries(int waitMs) {
    const auto now = std::chrono::steady_clock::now();
    while (!FDelayed.empty() && FDelayed.begin()->first <= now) {
      TFetch* fetch = FDelayed.begin()->second;
      FDelayed.erase(FDelayed.begin());
      FChanged = true;
      if (HostHasRoom(fetch->Retriever->RequestOrigin())) {
        StartRequest(*fetch);
      } else {
        FHeld.push_back(fetch);
      }
    }
    if (FDelayed.empty()) return waitMs;
    const auto untilDue =
        std::chrono::ceil<std::chrono::milliseconds>(FDelayed.begin()->first - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(untilDue, 0, waitMs));
  }

  void Drop(TFetch& fetch) {
    FSpare.push_back(std::move(fetch.Retriever));
    Forget(fetch);
  }

  void Forget(TFetch& fetch) {
    --FInFlight;
    FChanged = true;
    FFetches.erase(fetch.Self);
  }

  TBuildRun::TRunning& FRun;
  const TBuildOptions& FOptions;
  const std::atomic<bool>& FCancel;
  const int FPerHost;
  std::map<std::string, TOrigin> FOrigins;  // origins with lines waiting or exchanges in flight
  std::set<std::pair<std::size_t, std::string>> FReady;
  std::size_t FWaiting = 0;  // lines not started, over all origins
  std::list<TFetch*> FHeld;  // the next request waits for room at its host
  std::multimap<std::chrono::steady_clock::time_point, TFetch*> FDelayed;  // retries waiting for their time
  std::size_t FInFlight = 0;
  bool FChanged = true;  // something that may let a fetch start happened
  std::vector<std::unique_ptr<TPageRetriever>> FSpare;
  std::list<std::unique_ptr<TFetch>> FFetches;
  std::vector<TFinished> FDone;  // finished, not yet published
};

namespace {

// What the cache holds for `line`: a fresh record gives the finished line
// at once (true); a stale one goes with the line to be revalidated.
bool LookUpLine(const TBuildOptions& options, const std::string& line, TKept& kept, TPageInfo& info) {
  if (!options.Cache) return false;
  TPageInfo own;
  if (!TPageRetriever::AddressOfLine(line, own)) return false;
  std::optional<std::string> key = CacheKey(own.Url);
  if (!key) return false;
  kept.Key = std::move(*key);
  TLookup found = options.Cache->Lookup(kept.Key, options.MaxAge, CacheNow());
  if (found.Freshness == TFreshness::Missing) return false;
  if (found.Freshness == TFreshness::Fresh && !options.Refresh) {
    info = InfoFromRecord(line, kept.Key, found.Record);
    info.Cached = true;
    return true;
  }
  kept.Record = std::move(found.Record);
  return false;
}

// Lines from the source, read only while the run has room for them.
void ReadLines(TBuildRun::TRunning& run, const TBuildOptions& options) {
  const std::size_t lookahead = Lookahead(run.Jobs);
  std::string line;
  for (;;) {
    {
      std::unique_lock lock(run.Mutex);
      run.FeedRoom.wait(lock, [&] { return run.Stop || run.Unstarted < lookahead; });
      if (run.Stop) break;
    }
    if (!run.Source.Next(line)) break;
    // The cache is read here, off the event loop: a busy database holds up
    // only the reading of lines.
    TKept kept;
    TPageInfo cached;
    if (LookUpLine(options, line, kept, cached)) {
      {
        std::lock_guard lock(run.Mutex);
        run.Finished.push_back({run.Given++, std::move(line), std::move(cached), nullptr, std::move(kept)});
      }
      run.Changed.notify_all();
      continue;
    }
    // Found here, off the event loop, which has the lines of every host to sort.
    std::string origin = TPageRetriever::OriginOfLine(line);
    bool first = false;
    {
      std::lock_guard lock(run.Mutex);
      first = run.Read.empty();
      run.Read.push_back({run.Given++, std::move(line), std::move(kept), std::move(origin)});
      ++run.Unstarted;
    }
    // The loop takes every line read at once: one wake-up for them.
    if (first) run.Client.Wakeup();
  }
}

// A failure of the source or of the cache ends the input like its end does,
// and Run raises it once the lines read before it are done.
void FeedLines(TBuildRun::TRunning& run, const TBuildOptions& options) {
  std::exception_ptr error;
  try {
    ReadLines(run, options);
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard lock(run.Mutex);
    run.FeedError = error;
    run.FeedEnded = true;
  }
  run.Client.Wakeup();
}

// A fetched line's answer into the cache, on the Run thread: a 304 renews
// the record and the line is built from it; another answer worth keeping
// replaces it; failures are kept for nobody.
void KeepAnswer(const TBuildOptions& options, TFinished& line) {
  TPageInfo& info = line.Info;
  if (info.Cached || info.FinalUrl.empty()) return;
  const TCacheTime now = CacheNow();
  info.Fetched = now;
  if (!options.Cache || line.Kept.Key.empty() || info.Failed()) return;
  if (info.StatusCode == 304 && line.Kept.Record) {
    // The record still holds: the line is built from it, counted as fetched now.
    options.Cache->Renew(line.Kept.Key, {info.ETag, info.LastModified}, now);
    TPageInfo renewed = InfoFromRecord(line.Line, line.Kept.Key, *line.Kept.Record);
    renewed.Fetched = now;
    info = std::move(renewed);
    return;
  }
  TPageRecord record;
  record.Info = info;
  record.FinalUrl = CacheKey(info.FinalUrl).value_or(info.FinalUrl);
  record.Validators = {info.ETag, info.LastModified};
  record.Fetched = now;
  options.Cache->Store(line.Kept.Key, record);
}

}  // namespace

void KeepLargeBuffersMapped() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

TBuildRun::TBuildRun(TBuildOptions options) : FOptions(std::move(options)) {}

void TBuildRun::Cancel() {
  FCancel.store(true);
  std::lock_guard lock(FRunningMutex);
  if (FRunning) {
    FRunning->StopFeeding();
    FRunning->Client.Wakeup();
  }
}

std::size_t TBuildRun::Run(const std::vector<std::string>& lines, const TLineEvent& onLine,
                           const TProgressEvent& onProgress) {
  TVectorLineSource source(lines);
  return Run(source, onLine, onProgress);
}

std::size_t TBuildRun::Run(TLineSource& source, const TLineEvent& onLine, const TProgressEvent& onProgress) {
  // A cancel given before Run starts holds for this run; the flag is cleared
  // as the run ends, so the next run starts afresh.
  struct TClearCancel {
    std::atomic<bool>& Flag;
    ~TClearCancel() { Flag.store(false); }
  } clearCancel{FCancel};

  http::TTransportOptions transport = FOptions.Transport;
  transport.Cancel = &FCancel;
  const std::size_t jobs = static_cast<std::size_t>(std::clamp(FOptions.Jobs, 1, 4096));
  TRunning running(source, jobs, transport);
  {
    std::lock_guard lock(FRunningMutex);
    FRunning = &running;
  }
  struct TForget {
    TBuildRun& Run;
    ~TForget() {
      std::lock_guard lock(Run.FRunningMutex);
      Run.FRunning = nullptr;
    }
  } forget{*this};
  if (FCancel.load()) running.StopFeeding();

  TFetchLoop loop(running, FOptions, FCancel);
  std::thread loopThread;
  std::thread feeder;
  // The threads must be gone before Run leaves, also when a callback throws.
  auto stopThreads = [&] {
    FCancel.store(true);
    running.StopFeeding();
    running.Client.Wakeup();
    if (loopThread.joinable()) loopThread.join();
    if (feeder.joinable()) feeder.join();
  };
  try {
    loopThread = std::thread([&] {
      try {
        loop.Run();
      } catch (...) {
        std::lock_guard lock(running.Mutex);
        running.LoopError = std::current_exception();
      }
      running.StopFeeding();
      {
        std::lock_guard lock(running.Mutex);
        running.LoopEnded = true;
      }
      running.Changed.notify_all();
    });
    feeder = std::thread(FeedLines, std::ref(running), std::cref(FOptions));
  } catch (...) {
    stopThreads();
    throw;
  }

  const TLocaleInfo locale = TLocaleInfo::FromCurrentLocale();
  std::map<std::size_t, std::string> outputs;  // built, waiting for the lines before them
  std::size_t handedOut = 0;
  std::size_t done = 0;
  try {
    for (;;) {
      std::deque<TFinished> finished;
      std::size_t given = 0;
      bool loopWaits = false;
      {
        std::unique_lock lock(running.Mutex);
        running.Changed.wait(lock, [&] { return !running.Finished.empty() || running.LoopEnded; });
        if (running.Finished.empty()) break;
        finished.swap(running.Finished);
        given = running.Given;
        loopWaits = running.LoopWaitsForRoom;
        running.LoopWaitsForRoom = false;
      }
      // Room for the loop to start more fetches.
      if (loopWaits) running.Client.Wakeup();
      for (TFinished& line : finished) {
        if (line.Retriever) {
          // Large pages are read here, off the event loop, so that no
          // page's decoding holds up the transfers.
          line.Retriever->ReadPage(line.Info);
          std::lock_guard lock(running.Mutex);
          running.Spare.push_back(std::move(line.Retriever));
        }
        if (FCancel.load()) continue;
        KeepAnswer(FOptions, line);
        // The date is read when the line is built, anew for each line.
        const TDateTime now = TDateTime::Now();
        outputs[line.Index] = FOptions.LineBuilder
                                  ? FOptions.LineBuilder(line.Info, now, locale)
                                  : BuildOutputLine(FOptions.Template, line.Info, FOptions.Output, now, locale);
        ++done;
        for (auto next = outputs.begin(); next != outputs.end() && next->first == handedOut;
             next = outputs.begin()) {
          onLine(handedOut, next->second);
          outputs.erase(next);
          ++handedOut;
        }
        if (onProgress) onProgress(done, given, line.Line);
      }
    }
  } catch (...) {
    stopThreads();
    throw;
  }
  stopThreads();
  if (running.LoopError) std::rethrow_exception(running.LoopError);
  if (running.FeedError) std::rethrow_exception(running.FeedError);
  if (FOptions.Cache && handedOut > 0) FOptions.Cache->Prune(CacheNow());
  return handedOut;
}

}  // namespace tagloom
