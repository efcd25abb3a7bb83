#pragma once
// The page cache: one record a requested address, kept between runs in one
// SQLite file (write-ahead log), so a re-run asks only for what is new, stale
// or failed. Several processes (the window and tagloom-cli) may use one file
// at once: SQLite's locks with a busy time-out, each record written in one
// transaction, so none is lost or half written, and a process killed at any
// point leaves the file consistent.
//
// Threading: every member function of TPageCache may be called from any
// thread, and from several at once; the calls are serialised on the one
// connection by a mutex. A call may wait that long for another thread's call,
// and up to the busy time-out for another process's write, so the run calls
// it off its transfer loop, never on it. Nothing here throws: a failure
// becomes a warning (Warnings()) and the call answers as if there were no
// record.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/page_info.h"

struct sqlite3;

namespace tagloom {

// The version of the field reading whose values a record holds. Raise it
// whenever a page would give other values than before (a new field, a changed
// pattern or decoding): records of another version count as missing.
inline constexpr std::int32_t FieldReadingVersion = 1;

using TCacheTime = std::chrono::sys_seconds;

// The validators an answer gave, sent back as If-None-Match and
// If-Modified-Since when the record is revalidated. Either may be empty.
struct TValidators {
  std::string ETag;          // the header value as sent, quotes and W/ included
  std::string LastModified;  // the header value as sent
  bool operator==(const TValidators&) const = default;
};

// The header lines (without line ends, as http::TRequest::Headers takes
// them) that ask whether a record still holds: "If-None-Match: <ETag>" and
// "If-Modified-Since: <Last-Modified>", each only where the record has that
// validator. A value with a control character is never sent, since a line
// break in it would start a header line of its own.
std::vector<std::string> RevalidationHeaders(const TValidators& validators);

struct TPageRecord {
  TPageInfo Info;        // the values of the answer; addresses without user information
  std::string FinalUrl;  // the last address asked for, after redirections; stored in CacheKey's form
  TValidators Validators;
  TCacheTime Fetched{};  // when the answer arrived (or was last confirmed by a 304)
  bool operator==(const TPageRecord&) const = default;
};

// Whether the request for `url` goes to the record's final address, so that
// it is the one to carry the validators (a revalidation that is redirected
// elsewhere asks without them). Both compared in CacheKey's form.
bool GoesToFinalAddress(const TPageRecord& record, std::string_view url);

enum class TFreshness {
  Missing,  // no record, or one of another field reading: fetch
  Stale,    // older than the maximum age: revalidate with the record's validators
  Fresh,    // build the line from the record, without a request
};

struct TLookup {
  TFreshness Freshness = TFreshness::Missing;
  TPageRecord Record;  // empty when Missing
};

// Whether an answer is worth keeping: 2xx, and 404 and 410 (pages that stay
// gone), each without a failure. Failed fetches and every other status (a
// passing 503 among them) are fetched again on the next run.
bool IsWorthKeeping(const TPageInfo& info);

enum class TCacheProblem {
  FolderUnusable,  // the cache's folder cannot be made or written: no cache
  FileUnusable,    // the file cannot be opened for writing: no cache
  SetAside,        // not an SQLite file, or damaged: renamed, a new one made
  SetAsideFailed,  // damaged and could not be renamed or replaced: no cache
  NotACache,       // an SQLite file with other tables: left alone, no cache
  ReadFailed,      // a look-up failed (taken as a missing record)
  WriteFailed,     // a record could not be stored, renewed or pruned
};

// A typed reason, kept until it is printed (DescribeCacheWarning).
struct TCacheWarning {
  TCacheProblem Problem;
  std::string Path;        // the cache file
  std::string SetAsideAs;  // where the bad file went (SetAside)
  std::string Detail;      // the system's or SQLite's message
};

std::string DescribeCacheWarning(const TCacheWarning& warning);

struct TCacheOptions {
  std::int32_t ReadingVersion = FieldReadingVersion;
  // How long a call waits for another process's lock before it gives up.
  int BusyTimeoutMs = 10000;
};

// Pruning bounds: records older than MaxAge go, then the oldest beyond
// MaxRecords.
struct TPruneLimits {
  std::chrono::seconds MaxAge = std::chrono::days(30);
  std::int64_t MaxRecords = 100000;
};

class TPageCache;

// What opening gave: a cache, or none (a run without cache), and the
// warnings to show once.
struct TCacheOpening {
  std::unique_ptr<TPageCache> Cache;
  std::vector<TCacheWarning> Warnings;
};

class TPageCache {
 public:
  // Opens or makes the cache file `path`, making its folder as needed. A file
  // that is not SQLite, or whose first pages are damaged, is set aside (see
  // SetAsideName) and a new one made; damage found later is treated the same
  // way by the call that meets it.
  static TCacheOpening Open(const std::string& path, TCacheOptions options = {});

  ~TPageCache();
  TPageCache(const TPageCache&) = delete;
  TPageCache& operator=(const TPageCache&) = delete;

  // The record of `key` (see CacheKey) judged against `maxAge` at `now`:
  // fresh when 0 <= now - fetched < maxAge, so a maximum age of 0, or a
  // record from the future (a clock set back), is stale.
  TLookup Lookup(const std::string& key, std::chrono::seconds maxAge, TCacheTime now);

  // Stores (or replaces) the record of `key` when IsWorthKeeping(record.Info);
  // user information is taken out of its addresses first. True when stored.
  bool Store(const std::string& key, const TPageRecord& record);

  // After a 304: the record counts as fetched at `now`, and takes the
  // validators the 304 sent (an empty one keeps the record's). True when
  // there was a record of this field reading to renew.
  bool Renew(const std::string& key, const TValidators& fromAnswer, TCacheTime now);

  // At the end of a run: removes records older than the limits allow,
  // records of another field reading, and the oldest beyond the count.
  // The number removed.
  std::int64_t Prune(TCacheTime now, TPruneLimits limits = {});

  // The number of records (of any version).
  std::int64_t Count();

  // The warnings since the cache was opened, each problem once.
  std::vector<TCacheWarning> Warnings();

  const std::string& Path() const { return FPath; }

 private:
  struct TStatements;
  TPageCache(std::string path, TCacheOptions options);
  // Opens the file and readies the table; on a file that is not SQLite or is
  // damaged, sets it aside and makes a new one. False: no cache.
  bool Connect(std::vector<TCacheWarning>& warnings);
  bool TryConnect(int& code, std::string& message);
  void Disconnect();
  // After SQLITE_CORRUPT or SQLITE_NOTADB: the file is set aside and a new one
  // made, so the next call works on a healthy file.
  void Recover(int code, const std::string& message);
  // A failed statement: the file set aside when it is bad, else `problem`.
  void Fail(int code, TCacheProblem problem, std::string message);
  void Warn(TCacheProblem problem, std::string detail, std::string setAsideAs = {});

  std::string FPath;
  TCacheOptions FOptions;
  std::mutex FMutex;
  sqlite3* FDb = nullptr;
  std::unique_ptr<TStatements> FStatements;
  std::vector<TCacheWarning> FWarnings;
};

// The name a bad cache file is renamed to: "<path>.bad-YYYYMMDDTHHMMSSZ"
// (a number appended when that is taken).
std::string SetAsideName(const std::string& path, TCacheTime now);

}  // namespace tagloom
