// bench_pagecache: a cache of 100,000 ordinary records (a few hundred bytes
// of title, description and addresses each) made by TPageCache::Store, one
// transaction a record as a run stores them, against the same inserts as
// plain prepared SQLite statements into a second file of the same layout and
// settings; then the look-ups of a re-run of 1,000 addresses (and of every
// record) through TPageCache::Lookup against a plain prepared SELECT of the
// same columns on the same file; and the file's size a record.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pagecache/page_cache.h"
#include "tests/pagecache/sample_records.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Records = 100000;
constexpr int RerunLines = 1000;

// Each timed look-up pass stores its total here; the volatile write keeps the compiler from
// dropping work whose result is otherwise unused.
volatile std::size_t Sink;

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the shortest of `runs` passes; 1e30 is just a start that the first pass replaces. It suits
// work that can be repeated, such as the look-ups. The stores are timed once with Seconds, since a
// second pass would replace rows instead of adding them.
double Best(const std::function<void()>& work, int runs = 5) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
  return best;
}

// Accepts the success codes of open, exec and prepare (OK) as well as those of a step (ROW, DONE).
// Anything else ends the program, so callers carry on without testing.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "bench_pagecache: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The peer: the cache's layout and settings, written and read by hand.
class TPlainSqlite {
 public:
  explicit TPlainSqlite(const std::string& path) {
    Check(sqlite3_open(path.c_str(), &FDb), FDb, "open");
    // IF NOT EXISTS lets the same constructor create a new file and also open one that already
    // holds the table, as main does with the cache's own file.
    Check(sqlite3_exec(FDb,
                       "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                       "CREATE TABLE IF NOT EXISTS page(key TEXT PRIMARY KEY NOT NULL, version INTEGER NOT NULL,"
                       " fetched INTEGER NOT NULL, final_url TEXT NOT NULL, etag TEXT NOT NULL,"
                       " last_modified TEXT NOT NULL, url TEXT NOT NULL, host TEXT NOT NULL, page TEXT NOT NULL,"
                       " status TEXT NOT NULL, status_code INTEGER NOT NULL, content_type TEXT NOT NULL,"
                       " charset TEXT NOT NULL, title TEXT NOT NULL, description TEXT NOT NULL,"
                       " image TEXT NOT NULL, site_name TEXT NOT NULL) WITHOUT ROWID;"
                       "CREATE INDEX IF NOT EXISTS page_fetched ON page(fetched);",
                       nullptr, nullptr, nullptr),
          FDb, "schema");
    // The statement names no columns, so its values must follow the order of CREATE TABLE: ?1 is
    // the key, the literal 1 fills version, and ?2 to ?16 fill the other fifteen. Preparing it
    // once keeps SQL parsing out of the timed inserts.
    Check(sqlite3_prepare_v2(FDb,
                             "INSERT OR REPLACE INTO page VALUES(?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11,"
                             " ?12, ?13, ?14, ?15, ?16)",
                             -1, &FInsert, nullptr),
          FDb, "insert");
    Check(sqlite3_prepare_v2(FDb,
                             "SELECT version, fetched, final_url, etag, last_modified, url, host, page, status,"
                             " status_code, content_type, charset, title, description, image, site_name"
                             " FROM page WHERE key = ?1",
                             -1, &FSelect, nullptr),
          FDb, "select");
  }
  // The statements go first, because sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  ~TPlainSqlite() {
    sqlite3_finalize(FInsert);
    sqlite3_finalize(FSelect);
    sqlite3_close(FDb);
  }

  // The running n must meet the placeholders in order: 1 key, 2 fetched, 3 to 9 the first seven
  // texts, 10 the status code, 11 to 16 the last six texts. Adding a column means changing the
  // schema, both statements and these lists together.
  void Insert(const std::string& key, const tagloom::TPageRecord& r) {
    const tagloom::TPageInfo& i = r.Info;
    int n = 1;
    Bind(n++, key);
    sqlite3_bind_int64(FInsert, n++, r.Fetched.time_since_epoch().count());
    for (const std::string* text : {&r.FinalUrl, &r.Validators.ETag, &r.Validators.LastModified, &i.Url, &i.Host,
                                    &i.Page, &i.Status})
      Bind(n++, *text);
    sqlite3_bind_int(FInsert, n++, i.StatusCode);
    for (const std::string* text : {&i.ContentType, &i.Charset, &i.Title, &i.Description, &i.Image, &i.SiteName})
      Bind(n++, *text);
    // With no BEGIN around it, each step commits by itself, which gives one transaction a record.
    Check(sqlite3_step(FInsert), FDb, "insert step");
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(FInsert);
  }

  // Reads every column into strings, as a record is read.
  std::size_t Select(const std::string& key) {
    sqlite3_bind_text(FSelect, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::size_t bytes = 0;
    // The key is the primary key, so there is at most one row; an absent key gives 0 bytes.
    if (sqlite3_step(FSelect) == SQLITE_ROW) {
      // 16 is the number of columns in the SELECT, and must change with it.
      for (int c = 0; c < 16; ++c) {
        // sqlite3_column_text turns the integer columns into text, so it has to run before
        // sqlite3_column_bytes, which then gives the length of that text. A version of 1 counts as
        // one byte.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FSelect, c));
        const std::string value(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(FSelect, c)));
        bytes += value.size();
      }
    }
    // Besides readying the statement for the next key, this ends the read it holds open on the
    // file.
    sqlite3_reset(FSelect);
    return bytes;
  }

 private:
  // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
  void Bind(int n, const std::string& text) {
    sqlite3_bind_text(FInsert, n, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FInsert = nullptr;
  sqlite3_stmt* FSelect = nullptr;
};

std::string Key(int i) { return "https://host" + std::to_string(i % 97) + ".test/page/" + std::to_string(i); }

}  // namespace

int main() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/bench-pagecache-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  const std::string cachePath = (dir / "pages.sqlite").string();
  const std::string plainPath = (dir / "plain.sqlite").string();
  // The same instant goes to the sample records and to each Lookup, so the time the benchmark
  // takes does not affect freshness.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::vector<tagloom::TPageRecord> records;
  records.reserve(Records);
  for (int i = 0; i < Records; ++i) records.push_back(pagecache_test::SampleRecord(Key(i), now));

  tagloom::TCacheOpening opening = tagloom::TPageCache::Open(cachePath);
  if (!opening.Cache) return 1;
  tagloom::TPageCache& cache = *opening.Cache;
  TPlainSqlite plain(plainPath);

  const double storeCache = Seconds([&] {
    for (int i = 0; i < Records; ++i) cache.Store(Key(i), records[i]);
  });
  const double storePlain = Seconds([&] {
    for (int i = 0; i < Records; ++i) plain.Insert(Key(i), records[i]);
  });
  std::printf("store %d records, one transaction each: TPageCache %.3f s (%.1f us each), plain statements %.3f s: %.2fx\n",
              Records, storeCache, storeCache / Records * 1e6, storePlain, storeCache / storePlain);

  std::vector<std::string> rerun;
  // A fixed seed repeats the same picks and shuffle from run to run. Picks may contain duplicates.
  std::mt19937 random(1);
  std::uniform_int_distribution<int> pick(0, Records - 1);
  for (int i = 0; i < RerunLines; ++i) rerun.push_back(Key(pick(random)));
  std::vector<std::string> all;
  for (int i = 0; i < Records; ++i) all.push_back(Key(i));
  std::shuffle(all.begin(), all.end(), random);

  for (const std::vector<std::string>* keys : {&rerun, &all}) {
    const double lookCache = Best([&] {
      std::size_t fresh = 0;
      for (const std::string& key : *keys)
        fresh += cache.Lookup(key, std::chrono::days(1), now).Freshness == tagloom::TFreshness::Fresh;
      Sink = fresh;
      // A miss or stale record would make the timing meaningless, so each key must come back
      // fresh.
      if (fresh != keys->size()) {
        std::fprintf(stderr, "bench_pagecache: %zu of %zu fresh\n", fresh, keys->size());
        std::exit(1);
      }
    });
    // The same look-ups through plain statements on the same file.
    TPlainSqlite sameFile(cachePath);
    const double lookPlain = Best([&] {
      std::size_t bytes = 0;
      for (const std::string& key : *keys) bytes += sameFile.Select(key);
      Sink = bytes;
    });
    std::printf("look up %zu keys of %d: TPageCache %.4f s (%.2f us each), plain SELECT on the same file %.4f s: %.2fx\n",
                keys->size(), Records, lookCache, lookCache / static_cast<double>(keys->size()) * 1e6, lookPlain,
                lookCache / lookPlain);
  }
  if (!cache.Warnings().empty()) {
    std::fprintf(stderr, "bench_pagecache: %s\n", tagloom::DescribeCacheWarning(cache.Warnings()[0]).c_str());
    return 1;
  }
  // sameFile closed at the end of each pass of the loop above, so this is the last connection to
  // the file. The reference `cache` must not be used after it.
  opening.Cache.reset();  // the last connection folds the log into the file
  std::error_code ec;
  const auto size = std::filesystem::file_size(cachePath, ec);
  std::printf("file of %d records: %.1f MiB, %.0f bytes a record (goal: under 2048), a record's texts %zu bytes\n",
              Records, static_cast<double>(size) / (1 << 20), static_cast<double>(size) / Records,
              records[0].Info.Title.size() + records[0].Info.Description.size() + records[0].Info.Url.size() +
                  records[0].Info.Image.size() + records[0].FinalUrl.size() + records[0].Info.SiteName.size() +
                  records[0].Validators.ETag.size() + records[0].Validators.LastModified.size());
  std::filesystem::remove_all(dir, ec);
  return 0;
}
