#pragma once
// A build run over address lines: every fetch of the run on one event loop
// (one HTTP client: one connection cache, one look-up cache, one TLS session
// cache), a bounded number in flight and fewer to any one host, and the output
// lines handed back in input order. Used by the window and by tagloom-cli.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <memory>
#include <mutex>

#include "buildrun/line_source.h"
#include "buildrun/tag_builder.h"
#include "pagecache/page_cache.h"
#include "retrieval/page_info.h"

namespace tagloom {

struct TBuildOptions {
  std::string Template = DefaultTemplates[0];
  TOutputOptions Output;
  int Jobs = 64;    // exchanges in flight at once; 1: one address at a time
  int PerHost = 8;  // of those, at most this many to one scheme, host and port
  http::TTransportOptions Transport;
  // The page records a run reads and writes (null: none). A line with a
  // record younger than MaxAge is built from it without a request; an older
  // one is asked for with its validators, as is every one with Refresh. The
  // cache is used on the feeder and Run threads, never on the event loop.
  std::shared_ptr<TPageCache> Cache;
  std::chrono::seconds MaxAge = std::chrono::days(1);
  bool Refresh = false;
  // The output line of a finished fetch; empty: the template line
  // (BuildOutputLine with Template and Output).
  std::function<std::string(const TPageInfo& info, const TDateTime& now, const TLocaleInfo& locale)> LineBuilder;
};

// Each fetch of a run holds an answer of up to 1 MiB and its decoded copies,
// freed page after page. glibc raises its mmap threshold after such frees, so
// these buffers then come from the threads' heap arenas, which fragment: a long
// run's peak memory crept up with the length of the list. A fixed threshold
// keeps large buffers mapped and hands them back to the system when freed. It
// changes the whole process, so a program calls it once from its main().
void KeepLargeBuffersMapped();

class TBuildRun {
 public:
  // Called on the thread that called Run, strictly in input order, once per
  // line as soon as it and every line before it are done. The output line is
  // built (and its date read) on that thread when the line's fetch is done.
  using TLineEvent = std::function<void(std::size_t index, const std::string& outputLine)>;
  // Called on the thread that called Run after every finished line (in any
  // order), after the onLine calls that line made possible: lines finished,
  // lines read from the source so far, and the address that just finished.
  using TProgressEvent =
      std::function<void(std::size_t done, std::size_t given, const std::string& address)>;

  explicit TBuildRun(TBuildOptions options);

  // Blocks until every line of `source` is done or the run is cancelled.
  // Returns the number of lines handed to onLine. A Cancel given before Run
  // starts ends that run at once; the next run starts uncancelled. After
  // Cancel the lines handed out are the unbroken run of finished lines from
  // the first; a fetch that Cancel cut short is not finished, and lines
  // finished behind an unfinished one are not handed out, so the order holds.
  // The source is asked for a line only when the run has room for it, from a
  // thread of the run, and stopped by Cancel. Raises std::system_error when
  // the run's threads cannot be started.
  std::size_t Run(TLineSource& source, const TLineEvent& onLine, const TProgressEvent& onProgress = {});
  // The same over a finished list.
  std::size_t Run(const std::vector<std::string>& lines, const TLineEvent& onLine,
                  const TProgressEvent& onProgress = {});

  // The page cache of the runs to come (null: none), given on the thread
  // that calls Run, before it: opening a cache may wait for its lock.
  void SetCache(std::shared_ptr<TPageCache> cache) { FOptions.Cache = std::move(cache); }

  // Thread-safe. The run ends within a second; lines already handed out stay.
  void Cancel();
  // True from a Cancel until the run it ends has returned.
  bool Cancelled() const { return FCancel.load(); }

  // The threads and queues of a run in progress (build_run.cpp).
  struct TRunning;

 private:
  TBuildOptions FOptions;
  std::atomic<bool> FCancel{false};
  std::mutex FRunningMutex;
  TRunning* FRunning = nullptr;  // the run in progress, for Cancel
};

}  // namespace tagloom
