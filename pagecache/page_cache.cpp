#include "pagecache/page_cache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "pagecache/cache_key.h"

namespace tagloom {

namespace {

// The layout of the table; a file of another layout is emptied and made anew
// (it is a cache).
constexpr int SchemaVersion = 1;

constexpr const char* CreateSchema =
    "CREATE TABLE page("
    "key TEXT PRIMARY KEY NOT NULL, version INTEGER NOT NULL, fetched INTEGER NOT NULL,"
    "final_url TEXT NOT NULL, etag TEXT NOT NULL, last_modified TEXT NOT NULL,"
    "url TEXT NOT NULL, host TEXT NOT NULL, page TEXT NOT NULL, status TEXT NOT NULL,"
    "status_code INTEGER NOT NULL, content_type TEXT NOT NULL, charset TEXT NOT NULL,"
    "title TEXT NOT NULL, description TEXT NOT NULL, image TEXT NOT NULL, site_name TEXT NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE INDEX page_fetched ON page(fetched);";

constexpr const char* LookupSql =
    "SELECT version, fetched, final_url, etag, last_modified, url, host, page, status, status_code,"
    " content_type, charset, title, description, image, site_name FROM page WHERE key = ?1";
constexpr const char* StoreSql =
    "INSERT OR REPLACE INTO page(key, version, fetched, final_url, etag, last_modified, url, host, page,"
    " status, status_code, content_type, charset, title, description, image, site_name)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
constexpr const char* RenewSql =
    "UPDATE page SET fetched = ?2,"
    " etag = CASE WHEN ?3 <> '' THEN ?3 ELSE etag END,"
    " last_modified = CASE WHEN ?4 <> '' THEN ?4 ELSE last_modified END"
    " WHERE key = ?1 AND version = ?5";
constexpr const char* PruneOldSql = "DELETE FROM page WHERE fetched < ?1 OR version <> ?2";
constexpr const char* PruneCountSql =
    "DELETE FROM page WHERE key IN"
    " (SELECT key FROM page ORDER BY fetched DESC, key DESC LIMIT -1 OFFSET ?1)";
constexpr const char* CountSql = "SELECT count(*) FROM page";

// TryConnect's code for an SQLite file of another program (not an SQLite code).
constexpr int ForeignDatabase = -1;

// A damaged file, or one that is no SQLite file: set aside. Every other failure is passing
// (busy, full disk) or the folder's.
bool IsBadFile(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The connection's own message where it has one for this failure.
std::string ErrorText(sqlite3* db, int code) {
  return db && sqlite3_errcode(db) != SQLITE_OK ? std::string(sqlite3_errmsg(db)) : std::string(sqlite3_errstr(code));
}

class TStatement {
 public:
  TStatement() = default;
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  ~TStatement() { sqlite3_finalize(FStmt); }

  int Prepare(sqlite3* db, const char* sql) { return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr); }
  sqlite3_stmt* Get() const { return FStmt; }

 private:
  sqlite3_stmt* FStmt = nullptr;
};

// Resets a statement when a call is done with it, whatever way it leaves.
class TStatementUse {
 public:
  explicit TStatementUse(sqlite3_stmt* stmt) : FStmt(stmt) {}
  ~TStatementUse() {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  }
  TStatementUse(const TStatementUse&) = delete;
  TStatementUse& operator=(const TStatementUse&) = delete;

 private:
  sqlite3_stmt* FStmt;
};

int BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// Runs `sql` (one or more statements without results but for a first row of
// one text column, given back in `firstValue`).
int Execute(sqlite3* db, const char* sql, std::string* firstValue = nullptr) {
  struct TCapture {
    std::string* Value;
    bool Taken = false;
  } capture{firstValue};
  return sqlite3_exec(
      db, sql,
      [](void* data, int columns, char** values, char**) {
        auto* c = static_cast<TCapture*>(data);
        if (c->Value && !c->Taken && columns > 0 && values[0]) {
          *c->Value = values[0];
          c->Taken = true;
        }
        return 0;
      },
      &capture, nullptr);
}

std::string FolderOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? std::string(".") : parent;
}

// Holds an exclusive lock (flock, which ends with the process however it
// ends) on a folder while a process opens, makes or replaces the cache file
// in it.
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& folder)
      : FFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (FFd >= 0 && ::flock(FFd, LOCK_EX) != 0) {
      ::close(FFd);
      FFd = -1;
    }
  }
  ~TFolderLock() {
    if (FFd >= 0) ::close(FFd);  // closing releases the lock
  }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
  bool Held() const { return FFd >= 0; }

 private:
  int FFd;
};

// The identity of the file at `path`, {0, 0} when there is none.
std::pair<dev_t, ino_t> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Renames `from` to `to` when `from` is there. False with the reason in
// `message` when it is there and cannot be renamed.
bool RenameIfThere(const std::string& from, const std::string& to, std::string& message) {
  if (::rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT) return true;
  message = from + ": " + std::strerror(errno);
  return false;
}

// Renames the bad file at `path`, and its log, to a fresh SetAsideName and
// removes its log index, which describes nothing of a new file. The caller
// holds the folder's lock. False with the reason in `message`.
bool MoveAside(const std::string& path, std::string& aside, std::string& message) {
  aside = SetAsideName(path, std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  if (!RenameIfThere(path, aside, message) || !RenameIfThere(path + "-wal", aside + "-wal", message)) return false;
  if (::unlink((path + "-shm").c_str()) != 0 && errno != ENOENT) {
    message = path + "-shm: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

struct TPageCache::TStatements {
  TStatement Lookup, Store, Renew, PruneOld, PruneCount, Count;
  std::pair<dev_t, ino_t> File{0, 0};  // the file the connection has open
};

std::vector<std::string> RevalidationHeaders(const TValidators& validators) {
  const auto sendable = [](const std::string& value) {
    return !value.empty() && std::none_of(value.begin(), value.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
  };
  std::vector<std::string> lines;
  if (sendable(validators.ETag)) lines.push_back("If-None-Match: " + validators.ETag);
  if (sendable(validators.LastModified)) lines.push_back("If-Modified-Since: " + validators.LastModified);
  return lines;
}

// A final address as it is stored: CacheKey's form where it resolves.
std::string StoredFinalUrl(const std::string& url) { return CacheKey(url).value_or(WithoutUserInfo(url)); }

bool GoesToFinalAddress(const TPageRecord& record, std::string_view url) {
  const std::optional<std::string> key = CacheKey(url);
  return key && !record.FinalUrl.empty() && *key == StoredFinalUrl(record.FinalUrl);
}

bool IsWorthKeeping(const TPageInfo& info) {
  if (info.Failed()) return false;
  return (info.StatusCode >= 200 && info.StatusCode <= 299) || info.StatusCode == 404 || info.StatusCode == 410;
}

std::string DescribeCacheWarning(const TCacheWarning& warning) {
  const std::string detail = warning.Detail.empty() ? std::string() : " (" + warning.Detail + ")";
  switch (warning.Problem) {
    case TCacheProblem::FolderUnusable:
      return "page cache " + warning.Path + " cannot be made there" + detail + "; running without cache";
    case TCacheProblem::FileUnusable:
      return "page cache " + warning.Path + " cannot be opened for writing" + detail + "; running without cache";
    case TCacheProblem::SetAside:
      return "page cache " + warning.Path + " is damaged or no SQLite file" + detail + "; set aside as " +
             warning.SetAsideAs + ", a new one made";
    case TCacheProblem::NotACache:
      return "page cache " + warning.Path + " is another program's database" + detail +
             "; left as it is, running without cache";
    case TCacheProblem::SetAsideFailed:
      return "page cache " + warning.Path + " is damaged or no SQLite file and cannot be replaced" + detail +
             "; running without cache";
    case TCacheProblem::ReadFailed:
      return "page cache " + warning.Path + " could not be read" + detail + "; pages fetched instead";
    case TCacheProblem::WriteFailed:
      return "page cache " + warning.Path + " could not be written" + detail + "; some pages not kept";
  }
  return "page cache " + warning.Path + detail;
}

std::string SetAsideName(const std::string& path, TCacheTime now) {
  const std::time_t seconds = static_cast<std::time_t>(now.time_since_epoch().count());
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path + ".bad-" + stamp;
  std::string name = base;
  for (int n = 2; Exists(name) || Exists(name + "-wal"); ++n) name = base + "-" + std::to_string(n);
  return name;
}

TPageCache::TPageCache(std::string path, TCacheOptions options)
    : FPath(std::move(path)), FOptions(options) {}

TPageCache::~TPageCache() { Disconnect(); }

TCacheOpening TPageCache::Open(const std::string& path, TCacheOptions options) {
  TCacheOpening opening;
  std::unique_ptr<TPageCache> cache(new TPageCache(path, options));
  if (cache->Connect(opening.Warnings)) opening.Cache = std::move(cache);
  return opening;
}

bool TPageCache::TryConnect(int& code, std::string& message) {
  FStatements = std::make_unique<TStatements>();
  const auto fail = [&](int rc) {
    code = rc;
    message = ErrorText(FDb, rc);
    Disconnect();
    return false;
  };
  int rc = sqlite3_open_v2(FPath.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  FStatements->File = FileIdentity(FPath);
  if (sqlite3_extended_result_codes(FDb, 1) != SQLITE_OK || sqlite3_busy_timeout(FDb, FOptions.BusyTimeoutMs) != SQLITE_OK)
    return fail(sqlite3_errcode(FDb));
  if (sqlite3_db_readonly(FDb, "main") == 1) return fail(SQLITE_READONLY);
  // Another program's database named as the cache is left as it is, its
  // journal mode too: only an empty file or one of this cache's table is
  // taken. This first read also finds a file that is no SQLite file.
  std::string others;
  if ((rc = Execute(FDb, "SELECT count(*) FROM sqlite_master WHERE name NOT IN ('page', 'page_fetched')", &others)) !=
      SQLITE_OK)
    return fail(rc);
  if (others != "0") {
    code = ForeignDatabase;
    message = "it holds other tables";
    Disconnect();
    return false;
  }
  std::string mode;
  if ((rc = Execute(FDb, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
  if (mode != "wal") {
    code = SQLITE_CANTOPEN;
    message = "no write-ahead log (journal mode " + mode + ")";
    Disconnect();
    return false;
  }
  // In write-ahead mode NORMAL loses no committed record to a killed
  // process, only possibly the last ones to a power cut, and never corrupts.
  if ((rc = Execute(FDb, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
  // IMMEDIATE takes the write lock first, so two processes making the table
  // at once wait for each other instead of failing on the upgrade.
  if ((rc = Execute(FDb, "BEGIN IMMEDIATE")) != SQLITE_OK) return fail(rc);
  std::string version;
  // A failure from here on closes the connection, which rolls back.
  if ((rc = Execute(FDb, "PRAGMA user_version", &version)) != SQLITE_OK) return fail(rc);
  if (version != std::to_string(SchemaVersion)) {
    const std::string remake = std::string("DROP TABLE IF EXISTS page;") + CreateSchema +
                               "PRAGMA user_version=" + std::to_string(SchemaVersion) + ";";
    if ((rc = Execute(FDb, remake.c_str())) != SQLITE_OK) return fail(rc);
  }
  if ((rc = Execute(FDb, "COMMIT")) != SQLITE_OK) return fail(rc);
  TStatements& s = *FStatements;
  for (auto [statement, sql] : {std::pair{&s.Lookup, LookupSql}, {&s.Store, StoreSql}, {&s.Renew, RenewSql},
                                {&s.PruneOld, PruneOldSql}, {&s.PruneCount, PruneCountSql}, {&s.Count, CountSql}}) {
    if ((rc = statement->Prepare(FDb, sql)) != SQLITE_OK) return fail(rc);
  }
  return true;
}

void TPageCache::Disconnect() {
  FStatements.reset();
  // Every statement is finalised first, so the close cannot be refused.
  if (FDb) sqlite3_close(FDb);
  FDb = nullptr;
}

bool TPageCache::Connect(std::vector<TCacheWarning>& warnings) {
  const auto warn = [&](TCacheProblem problem, std::string detail, std::string setAsideAs = {}) {
    warnings.push_back(TCacheWarning{problem, FPath, std::move(setAsideAs), std::move(detail)});
  };
  const std::string folder = FolderOf(FPath);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    warn(TCacheProblem::FolderUnusable, folder + ": " + ec.message());
    return false;
  }
  // Making the file, turning on its log and making its table take locks
  // that two processes meeting there could only fail on (SQLite answers
  // "locked" at once where waiting could deadlock), so processes take turns;
  // the same turn sets a bad file aside once.
  const TFolderLock lock(folder);
  const bool existed = Exists(FPath);
  int code = SQLITE_OK;
  std::string message;
  if (TryConnect(code, message)) return true;
  if (code == ForeignDatabase) {
    warn(TCacheProblem::NotACache, message);
    return false;
  }
  if (!IsBadFile(code)) {
    // A file that was not there could not be made: the folder's fault.
    const bool folderFault = !existed && (code & 0xff) != SQLITE_BUSY;
    warn(folderFault ? TCacheProblem::FolderUnusable : TCacheProblem::FileUnusable, message);
    return false;
  }
  std::string aside, moveMessage;
  if (!MoveAside(FPath, aside, moveMessage)) {
    warn(TCacheProblem::SetAsideFailed, moveMessage);
    return false;
  }
  const std::string badMessage = message;
  if (!TryConnect(code, message)) {
    warn(TCacheProblem::SetAsideFailed, message);
    return false;
  }
  warn(TCacheProblem::SetAside, badMessage, aside);
  return true;
}

void TPageCache::Recover(int code, const std::string& message) {
  const std::pair<dev_t, ino_t> bad = FStatements ? FStatements->File : std::pair<dev_t, ino_t>{0, 0};
  Disconnect();
  {
    const TFolderLock lock(FolderOf(FPath));
    // Only the file this connection found bad is set aside; one another
    // process already put in its place is used as it is.
    if (lock.Held() && FileIdentity(FPath) == bad) {
      std::string aside, moveMessage;
      if (!MoveAside(FPath, aside, moveMessage)) {
        Warn(TCacheProblem::SetAsideFailed, moveMessage);
        return;
      }
      Warn(TCacheProblem::SetAside, message.empty() ? std::string(sqlite3_errstr(code)) : message, aside);
    }
  }
  std::vector<TCacheWarning> warnings;
  Connect(warnings);
  for (TCacheWarning& w : warnings) Warn(w.Problem, std::move(w.Detail), std::move(w.SetAsideAs));
}

void TPageCache::Fail(int code, TCacheProblem problem, std::string message) {
  if (IsBadFile(code)) {
    Recover(code, message);
  } else {
    Warn(problem, std::move(message));
  }
}

void TPageCache::Warn(TCacheProblem problem, std::string detail, std::string setAsideAs) {
  for (const TCacheWarning& w : FWarnings) {
    if (w.Problem == problem) return;
  }
  FWarnings.push_back(TCacheWarning{problem, FPath, std::move(setAsideAs), std::move(detail)});
}

TLookup TPageCache::Lookup(const std::string& key, std::chrono::seconds maxAge, TCacheTime now) {
  const std::lock_guard guard(FMutex);
  TLookup result;
  if (!FDb) return result;
  sqlite3_stmt* stmt = FStatements->Lookup.Get();
  int rc = SQLITE_OK;
  {
    const TStatementUse use(stmt);
    if ((rc = BindText(stmt, 1, key)) == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return result;
    if (rc == SQLITE_ROW) {
      if (sqlite3_column_int(stmt, 0) != FOptions.ReadingVersion) return result;
      TPageRecord& r = result.Record;
      r.Fetched = TCacheTime(std::chrono::seconds(sqlite3_column_int64(stmt, 1)));
      r.FinalUrl = ColumnText(stmt, 2);
      r.Validators.ETag = ColumnText(stmt, 3);
      r.Validators.LastModified = ColumnText(stmt, 4);
      TPageInfo& info = r.Info;
      info.Url = ColumnText(stmt, 5);
      info.Host = ColumnText(stmt, 6);
      info.Page = ColumnText(stmt, 7);
      info.Status = ColumnText(stmt, 8);
      info.StatusCode = sqlite3_column_int(stmt, 9);
      info.ContentType = ColumnText(stmt, 10);
      info.Charset = ColumnText(stmt, 11);
      info.Title = ColumnText(stmt, 12);
      info.Description = ColumnText(stmt, 13);
      info.Image = ColumnText(stmt, 14);
      info.SiteName = ColumnText(stmt, 15);
      const auto age = now - r.Fetched;
      result.Freshness = age >= std::chrono::seconds(0) && age < maxAge ? TFreshness::Fresh : TFreshness::Stale;
      return result;
    }
  }
  Fail(rc, TCacheProblem::ReadFailed, ErrorText(FDb, rc));
  return result;
}

bool TPageCache::Store(const std::string& key, const TPageRecord& record) {
  if (!IsWorthKeeping(record.Info)) return false;
  const std::lock_guard guard(FMutex);
  if (!FDb) return false;
  sqlite3_stmt* stmt = FStatements->Store.Get();
  int rc = SQLITE_OK;
  {
    const TStatementUse use(stmt);
    const TPageInfo& info = record.Info;
    // The columns in the order of StoreSql's parameters.
    rc = BindText(stmt, 1, key);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 2, FOptions.ReadingVersion);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 3, record.Fetched.time_since_epoch().count());
    int index = 4;
    for (const std::string& text :
         {StoredFinalUrl(record.FinalUrl), record.Validators.ETag, record.Validators.LastModified,
          WithoutUserInfo(info.Url), info.Host, info.Page, info.Status}) {
      if (rc == SQLITE_OK) rc = BindText(stmt, index++, text);
    }
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, index++, info.StatusCode);
    for (const std::string& text : {info.ContentType, info.Charset, info.Title, info.Description,
                                    WithoutUserInfo(info.Image), info.SiteName}) {
      if (rc == SQLITE_OK) rc = BindText(stmt, index++, text);
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return true;
  }
  Fail(rc, TCacheProblem::WriteFailed, ErrorText(FDb, rc));
  return false;
}

bool TPageCache::Renew(const std::string& key, const TValidators& fromAnswer, TCacheTime now) {
  const std::lock_guard guard(FMutex);
  if (!FDb) return false;
  sqlite3_stmt* stmt = FStatements->Renew.Get();
  int rc = SQLITE_OK;
  {
    const TStatementUse use(stmt);
    rc = BindText(stmt, 1, key);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 2, now.time_since_epoch().count());
    if (rc == SQLITE_OK) rc = BindText(stmt, 3, fromAnswer.ETag);
    if (rc == SQLITE_OK) rc = BindText(stmt, 4, fromAnswer.LastModified);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 5, FOptions.ReadingVersion);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return sqlite3_changes(FDb) > 0;
  }
  Fail(rc, TCacheProblem::WriteFailed, ErrorText(FDb, rc));
  return false;
}

std::int64_t TPageCache::Prune(TCacheTime now, TPruneLimits limits) {
  const std::lock_guard guard(FMutex);
  if (!FDb) return 0;
  std::int64_t removed = 0;
  int rc = Execute(FDb, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) {
    sqlite3_stmt* old = FStatements->PruneOld.Get();
    {
      const TStatementUse use(old);
      rc = sqlite3_bind_int64(old, 1, (now - limits.MaxAge).time_since_epoch().count());
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(old, 2, FOptions.ReadingVersion);
      if (rc == SQLITE_OK) rc = sqlite3_step(old);
      if (rc == SQLITE_DONE) removed += sqlite3_changes64(FDb);
    }
    if (rc == SQLITE_DONE) {
      sqlite3_stmt* count = FStatements->PruneCount.Get();
      const TStatementUse use(count);
      rc = sqlite3_bind_int64(count, 1, std::max<std::int64_t>(limits.MaxRecords, 0));
      if (rc == SQLITE_OK) rc = sqlite3_step(count);
      if (rc == SQLITE_DONE) removed += sqlite3_changes64(FDb);
    }
    if (rc == SQLITE_DONE) rc = Execute(FDb, "COMMIT");
    if (rc == SQLITE_OK) return removed;
  }
  const std::string message = ErrorText(FDb, rc);
  // Nothing of a failed pruning stays.
  if (!sqlite3_get_autocommit(FDb)) Execute(FDb, "ROLLBACK");
  Fail(rc, TCacheProblem::WriteFailed, message);
  return 0;
}

std::int64_t TPageCache::Count() {
  const std::lock_guard guard(FMutex);
  if (!FDb) return 0;
  sqlite3_stmt* stmt = FStatements->Count.Get();
  int rc = SQLITE_OK;
  {
    const TStatementUse use(stmt);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return sqlite3_column_int64(stmt, 0);
  }
  Fail(rc, TCacheProblem::ReadFailed, ErrorText(FDb, rc));
  return 0;
}

std::vector<TCacheWarning> TPageCache::Warnings() {
  const std::lock_guard guard(FMutex);
  return FWarnings;
}

}  // namespace tagloom
