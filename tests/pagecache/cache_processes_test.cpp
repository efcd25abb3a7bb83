// Real processes on one cache file: two writing at once, and writers killed
// with SIGKILL at random points.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pagecache/page_cache.h"
#include "tests/pagecache/child_process.h"
#include "tests/pagecache/sample_records.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using pagecache_test::SampleRecord;
using pagecache_test::TChildProcess;
using tagloom::TFreshness;
using tagloom::TPageCache;

// What SQLite's own check says of the file ("ok" when sound), and every key.
struct TFileState {
  std::string Integrity;
  std::vector<std::string> Keys;
};

TFileState ReadFileState(const std::string& path) {
  TFileState state;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    state.Integrity = sqlite3_errmsg(db);
    sqlite3_close(db);
    return state;
  }
  const auto collect = [](void* out, int, char** values, char**) {
    static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "(null)");
    return 0;
  };
  std::vector<std::string> integrity;
  if (sqlite3_exec(db, "PRAGMA integrity_check", collect, &integrity, nullptr) != SQLITE_OK)
    integrity.push_back(sqlite3_errmsg(db));
  for (const std::string& line : integrity) state.Integrity += line;
  if (sqlite3_exec(db, "SELECT key FROM page", collect, &state.Keys, nullptr) != SQLITE_OK)
    state.Integrity += std::string(" / ") + sqlite3_errmsg(db);
  sqlite3_close(db);
  return state;
}

// Reads the child's lines until one equals `expected`; false when it ends first.
bool ReadUntil(TChildProcess& child, const std::string& expected, std::string& last) {
  while (std::optional<std::string> line = child.ReadLine()) {
    last = *line;
    if (*line == expected) return true;
  }
  return false;
}

TEST(CacheProcesses, TwoWritersAtOnceLoseNothing) {
  testsupport::TTempDir dir;
  const std::string path = dir / "pages.sqlite";
  constexpr int Count = 400;
  std::vector<std::unique_ptr<TChildProcess>> writers;
  for (const char* prefix : {"a-", "b-"}) {
    writers.push_back(std::make_unique<TChildProcess>(
        std::vector<std::string>{TAGLOOM_PAGECACHE_WRITER, path, prefix, std::to_string(Count), "--wait"}));
  }
  std::string last;
  // Both have the file open before either writes, so their writes meet.
  for (auto& writer : writers) ASSERT_TRUE(ReadUntil(*writer, "ready", last)) << last;
  for (auto& writer : writers) writer->WriteLine("go");
  for (auto& writer : writers) {
    EXPECT_TRUE(ReadUntil(*writer, "done", last)) << last;
    const int status = writer->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const TFileState state = ReadFileState(path);
  EXPECT_EQ("ok", state.Integrity);
  EXPECT_EQ(static_cast<std::size_t>(2 * Count), state.Keys.size());
  tagloom::TCacheOpening opening = TPageCache::Open(path);
  ASSERT_TRUE(opening.Cache);
  for (const char* prefix : {"a-", "b-"}) {
    for (int i = 0; i < Count; ++i) {
      const std::string key = prefix + std::to_string(i);
      const tagloom::TLookup found = opening.Cache->Lookup(key, 1h, {});
      ASSERT_NE(TFreshness::Missing, found.Freshness) << key;
      EXPECT_EQ(SampleRecord(key, found.Record.Fetched), found.Record) << key;
    }
  }
}

TEST(CacheProcesses, AWriterKilledAnywhereLeavesTheCacheConsistent) {
  testsupport::TTempDir dir;
  const std::string path = dir / "pages.sqlite";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // -1: killed at once, before it even opened the file; else after it said
  // it stored that many records.
  std::uniform_int_distribution<int> killAfter(-1, 300);
  for (int round = 0; round < 24; ++round) {
    const std::string prefix = "r" + std::to_string(round) + "-";
    const int stored = killAfter(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(stored));
    TChildProcess writer({TAGLOOM_PAGECACHE_WRITER, path, prefix, "1000000"});
    std::string last;
    if (stored >= 0) {
      ASSERT_TRUE(ReadUntil(writer, stored == 0 ? "ready" : "stored " + std::to_string(stored - 1), last)) << last;
    }
    writer.Kill();
    const int status = writer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    // Killed before it made the file: nothing to check yet.
    if (!std::filesystem::exists(path)) continue;
    ASSERT_EQ("ok", ReadFileState(path).Integrity);
    // Killed while it made the table, it may not be there yet: the next
    // opening makes it.
    tagloom::TCacheOpening opening = TPageCache::Open(path);
    ASSERT_TRUE(opening.Cache);
    ASSERT_TRUE(opening.Warnings.empty()) << tagloom::DescribeCacheWarning(opening.Warnings[0]);
    TPageCache& cache = *opening.Cache;
    const TFileState state = ReadFileState(path);
    ASSERT_EQ("ok", state.Integrity);
    // Every record said stored is there, and every record there is whole.
    for (int i = 0; i < stored; ++i) {
      EXPECT_NE(TFreshness::Missing, cache.Lookup(prefix + std::to_string(i), 1h, {}).Freshness) << i;
    }
    for (const std::string& key : state.Keys) {
      const tagloom::TLookup found = cache.Lookup(key, 1h, {});
      ASSERT_NE(TFreshness::Missing, found.Freshness) << key;
      EXPECT_EQ(SampleRecord(key, found.Record.Fetched), found.Record) << key;
    }
    EXPECT_TRUE(cache.Warnings().empty());
  }
}

}  // namespace
