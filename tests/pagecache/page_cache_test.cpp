#include "pagecache/page_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "tests/pagecache/sample_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

using namespace std::chrono_literals;
using pagecache_test::SampleRecord;
using tagloom::TCacheOptions;
using tagloom::TCacheProblem;
using tagloom::TCacheTime;
using tagloom::TFreshness;
using tagloom::TPageCache;
using tagloom::TPageRecord;
using testsupport::TTempDir;

const TCacheTime Now{std::chrono::seconds(1798800000)};  // 2027-01-01

// What SQLite's own check says of the file ("ok" when sound).
std::string IntegrityOf(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "(null)";
          return 0;
        },
        &result, nullptr);
  } else {
    result = sqlite3_errmsg(db);
  }
  sqlite3_close(db);
  return result;
}

std::string Describe(const std::vector<tagloom::TCacheWarning>& warnings) {
  std::string text;
  for (const auto& w : warnings) text += tagloom::DescribeCacheWarning(w) + "\n";
  return text;
}

class PageCache : public ::testing::Test {
 protected:
  std::unique_ptr<TPageCache> OpenCache(TCacheOptions options = {}) {
    tagloom::TCacheOpening opening = TPageCache::Open(FPath, options);
    EXPECT_TRUE(opening.Cache) << Describe(opening.Warnings);
    EXPECT_TRUE(opening.Warnings.empty()) << Describe(opening.Warnings);
    return std::move(opening.Cache);
  }

  TTempDir FDir;
  const std::string FPath = FDir / "pages.sqlite";
};

TPageRecord WithInfo(TPageRecord record, void (*change)(TPageRecord&)) {
  change(record);
  return record;
}

TEST_F(PageCache, RecordsComeBackAsStoredAcrossOpenings) {
  const std::vector<TPageRecord> records = {
      SampleRecord("a", Now - 10s),
      // every text empty but what a 404 has
      WithInfo({}, [](TPageRecord& r) {
        r.Info.StatusCode = 404;
        r.Info.Status = "HTTP/1.1 404 Not Found";
        r.Fetched = Now;
      }),
      // bytes that are no UTF-8, a NUL and a long text go through unchanged
      WithInfo(SampleRecord("b", Now), [](TPageRecord& r) {
        r.Info.Title = std::string("\xff\xfe title \0 after", 16);
        r.Info.Description = std::string(20000, 'd');
        r.Validators = {"W/\"weak\"", ""};
      }),
      WithInfo(SampleRecord("c", Now), [](TPageRecord& r) {
        r.Info.StatusCode = 410;
        r.Validators = {};
      }),
  };
  {
    auto cache = OpenCache();
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_TRUE(cache->Store("http://host/" + std::to_string(i), records[i])) << i;
    }
    // A second store of a key replaces its record.
    ASSERT_TRUE(cache->Store("http://host/0", records[0]));
    EXPECT_EQ(static_cast<std::int64_t>(records.size()), cache->Count());
  }
  auto cache = OpenCache();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const tagloom::TLookup found = cache->Lookup("http://host/" + std::to_string(i), 1h, Now);
    EXPECT_EQ(TFreshness::Fresh, found.Freshness) << i;
    EXPECT_EQ(records[i], found.Record) << i;
  }
  EXPECT_EQ(TFreshness::Missing, cache->Lookup("http://host/none", 1h, Now).Freshness);
  EXPECT_TRUE(cache->Warnings().empty()) << Describe(cache->Warnings());
  EXPECT_EQ("ok", IntegrityOf(FPath));
}

TEST_F(PageCache, UserInformationIsNeverStored) {
  TPageRecord record = SampleRecord("a", Now);
  record.Info.Url = "HTTP://user:s3cr3t@Host/a#x";
  record.FinalUrl = "HTTPS://user:s3cr3t@Host/b#part";
  record.Info.Image = "https://s3cr3t@img.test/p.png";
  {
    auto cache = OpenCache();
    ASSERT_TRUE(cache->Store("http://host/a", record));
    const TPageRecord back = cache->Lookup("http://host/a", 1h, Now).Record;
    EXPECT_EQ("HTTP://Host/a#x", back.Info.Url);
    EXPECT_EQ("https://host/b", back.FinalUrl);
    EXPECT_EQ("https://img.test/p.png", back.Info.Image);
  }
  // Nor anywhere in the files (the log is folded in at the close).
  for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
    EXPECT_EQ(std::string::npos, testsupport::ReadFile(entry.path().string()).find("s3cr3t")) << entry.path();
  }
}

struct TAgeCase {
  std::chrono::seconds Age;  // now - fetched
  std::chrono::seconds MaxAge;
  TFreshness Expected;
};

class Freshness : public PageCache, public ::testing::WithParamInterface<TAgeCase> {};

TEST_P(Freshness, AgainstTheMaximumAge) {
  auto cache = OpenCache();
  const TPageRecord record = SampleRecord("a", Now - GetParam().Age);
  ASSERT_TRUE(cache->Store("k", record));
  const tagloom::TLookup found = cache->Lookup("k", GetParam().MaxAge, Now);
  EXPECT_EQ(GetParam().Expected, found.Freshness);
  // A stale record brings its validators for the revalidation.
  EXPECT_EQ(record, found.Record);
}

INSTANTIATE_TEST_SUITE_P(Table, Freshness,
                         ::testing::Values(TAgeCase{0s, 0s, TFreshness::Stale},
                                           TAgeCase{0s, 1s, TFreshness::Fresh},
                                           TAgeCase{86399s, 86400s, TFreshness::Fresh},
                                           TAgeCase{86400s, 86400s, TFreshness::Stale},
                                           TAgeCase{std::chrono::days(40), 86400s, TFreshness::Stale},
                                           // fetched in the future: a clock set back
                                           TAgeCase{-5s, 86400s, TFreshness::Stale}));

TEST_F(PageCache, ARecordOfAnotherFieldReadingCountsAsMissing) {
  {
    auto old = OpenCache({.ReadingVersion = 1});
    ASSERT_TRUE(old->Store("k", SampleRecord("old", Now)));
    ASSERT_TRUE(old->Store("other", SampleRecord("other", Now)));
  }
  auto cache = OpenCache({.ReadingVersion = 2});
  EXPECT_EQ(TFreshness::Missing, cache->Lookup("k", 1h, Now).Freshness);
  EXPECT_FALSE(cache->Renew("k", {}, Now));
  ASSERT_TRUE(cache->Store("k", SampleRecord("new", Now)));
  EXPECT_EQ(SampleRecord("new", Now), cache->Lookup("k", 1h, Now).Record);
  // Pruning takes the other version's records.
  EXPECT_EQ(1, cache->Prune(Now));
  EXPECT_EQ(1, cache->Count());
}

using enum http::TFailure;

struct TKeepCase {
  int StatusCode;
  http::TFailure Failure;
  bool Kept;
};

class WorthKeeping : public PageCache, public ::testing::WithParamInterface<TKeepCase> {};

TEST_P(WorthKeeping, SuccessAndPagesThatStayGone) {
  TPageRecord record = SampleRecord("a", Now);
  record.Info.StatusCode = GetParam().StatusCode;
  record.Info.Failure = GetParam().Failure;
  EXPECT_EQ(GetParam().Kept, tagloom::IsWorthKeeping(record.Info));
  auto cache = OpenCache();
  EXPECT_EQ(GetParam().Kept, cache->Store("k", record));
  EXPECT_EQ(GetParam().Kept ? 1 : 0, cache->Count());
}

INSTANTIATE_TEST_SUITE_P(Table, WorthKeeping,
                         ::testing::Values(TKeepCase{200, None, true}, TKeepCase{204, None, true},
                                           TKeepCase{299, None, true}, TKeepCase{404, None, true},
                                           TKeepCase{410, None, true}, TKeepCase{0, Lookup, false},
                                           TKeepCase{200, TimedOut, false}, TKeepCase{199, None, false},
                                           TKeepCase{301, TooManyRedirections, false},
                                           TKeepCase{302, None, false}, TKeepCase{304, None, false},
                                           TKeepCase{403, None, false}, TKeepCase{405, None, false},
                                           TKeepCase{429, None, false}, TKeepCase{500, None, false},
                                           TKeepCase{503, None, false}));

struct THeaderCase {
  tagloom::TValidators Validators;
  std::vector<std::string> Lines;
};

class Revalidation : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(Revalidation, SendsTheValidatorsTheRecordHas) {
  EXPECT_EQ(GetParam().Lines, tagloom::RevalidationHeaders(GetParam().Validators));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Revalidation,
    ::testing::Values(
        THeaderCase{{"\"abc\"", "Sat, 02 Jan 2027 10:00:00 GMT"},
                    {"If-None-Match: \"abc\"", "If-Modified-Since: Sat, 02 Jan 2027 10:00:00 GMT"}},
        THeaderCase{{"W/\"weak\"", ""}, {"If-None-Match: W/\"weak\""}},
        THeaderCase{{"", "Sat, 02 Jan 2027 10:00:00 GMT"}, {"If-Modified-Since: Sat, 02 Jan 2027 10:00:00 GMT"}},
        THeaderCase{{"", ""}, {}},
        // a line break would smuggle in a header line of its own
        THeaderCase{{"\"a\"\r\nCookie: x", "Sat, 02 Jan 2027 10:00:00 GMT"},
                    {"If-Modified-Since: Sat, 02 Jan 2027 10:00:00 GMT"}},
        THeaderCase{{"\"a\"", std::string("Sat\0", 4)}, {"If-None-Match: \"a\""}}));

TEST(GoesToFinalAddress, ComparesInTheKeysForm) {
  TPageRecord record;
  record.FinalUrl = "https://host/b?x=1";
  EXPECT_TRUE(tagloom::GoesToFinalAddress(record, "https://host/b?x=1"));
  EXPECT_TRUE(tagloom::GoesToFinalAddress(record, "HTTPS://user@Host:443/b?x=1#top"));
  EXPECT_FALSE(tagloom::GoesToFinalAddress(record, "https://host/b?x=2"));
  EXPECT_FALSE(tagloom::GoesToFinalAddress(record, "http://host/b?x=1"));
  EXPECT_FALSE(tagloom::GoesToFinalAddress(record, "not an address"));
  EXPECT_FALSE(tagloom::GoesToFinalAddress(TPageRecord{}, "https://host/b?x=1"));
}

TEST_F(PageCache, ARenewalMakesAStaleRecordFreshAndTakesNewValidators) {
  auto cache = OpenCache();
  const TPageRecord record = SampleRecord("a", Now - std::chrono::days(3));
  ASSERT_TRUE(cache->Store("k", record));
  ASSERT_EQ(TFreshness::Stale, cache->Lookup("k", std::chrono::days(1), Now).Freshness);
  ASSERT_TRUE(cache->Renew("k", {"\"v2\"", ""}, Now));
  const tagloom::TLookup found = cache->Lookup("k", std::chrono::days(1), Now);
  EXPECT_EQ(TFreshness::Fresh, found.Freshness);
  TPageRecord expected = record;
  expected.Fetched = Now;
  expected.Validators.ETag = "\"v2\"";  // Last-Modified, not sent with the 304, stays
  EXPECT_EQ(expected, found.Record);
  EXPECT_FALSE(cache->Renew("none", {}, Now));
  EXPECT_EQ(1, cache->Count());
}

TEST_F(PageCache, PruningRemovesTheOldAndTheOldestBeyondTheCount) {
  auto cache = OpenCache();
  // One record an hour, for 40 days back.
  for (int hours = 0; hours < 40 * 24; ++hours) {
    ASSERT_TRUE(cache->Store("k" + std::to_string(hours), SampleRecord("a", Now - std::chrono::hours(hours))));
  }
  // Older than 30 days goes; exactly 30 days stays.
  EXPECT_EQ(40 * 24 - (30 * 24 + 1), cache->Prune(Now));
  EXPECT_EQ(30 * 24 + 1, cache->Count());
  EXPECT_NE(TFreshness::Missing, cache->Lookup("k720", 1h, Now).Freshness);
  EXPECT_EQ(TFreshness::Missing, cache->Lookup("k721", 1h, Now).Freshness);
  // Beyond the count the oldest go first.
  EXPECT_EQ(30 * 24 + 1 - 100, cache->Prune(Now, {.MaxAge = std::chrono::days(30), .MaxRecords = 100}));
  EXPECT_EQ(100, cache->Count());
  EXPECT_NE(TFreshness::Missing, cache->Lookup("k0", 1h, Now).Freshness);
  EXPECT_NE(TFreshness::Missing, cache->Lookup("k99", 1h, Now).Freshness);
  EXPECT_EQ(TFreshness::Missing, cache->Lookup("k100", 1h, Now).Freshness);
  EXPECT_EQ(0, cache->Prune(Now, {.MaxAge = std::chrono::days(30), .MaxRecords = 100}));
  EXPECT_TRUE(cache->Warnings().empty()) << Describe(cache->Warnings());
}

TEST_F(PageCache, PruningKeepsAHundredThousandRecordsByDefault) {
  OpenCache();
  // Written straight into the table, which is much quicker than a store each.
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(FPath.c_str(), &db));
  const std::string fill =
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100007) "
      "INSERT INTO page SELECT 'k' || x, " +
      std::to_string(tagloom::FieldReadingVersion) +
      ", " + std::to_string(Now.time_since_epoch().count()) +
      " - 100007 + x, '', '', '', '', '', '', '', 200, '', '', '', '', '', '' FROM n";
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
  sqlite3_close(db);
  auto cache = OpenCache();
  EXPECT_EQ(7, cache->Prune(Now));
  EXPECT_EQ(100000, cache->Count());
  EXPECT_EQ(TFreshness::Missing, cache->Lookup("k7", 1h, Now).Freshness);
  EXPECT_NE(TFreshness::Missing, cache->Lookup("k8", 1h, Now).Freshness);
}

// Bad files: what the file holds, and from where on it is overwritten.
struct TBadCase {
  const char* Name;
  bool Sqlite;      // start from a real cache of 300 records
  long Offset;      // where the damage starts
  const char* Junk; // what it is overwritten with, again and again to the end
};

void PrintTo(const TBadCase& c, std::ostream* os) { *os << c.Name; }

class BadFile : public PageCache, public ::testing::WithParamInterface<TBadCase> {};

TEST_P(BadFile, IsSetAsideAndANewCacheMade) {
  const TBadCase& c = GetParam();
  if (c.Sqlite) {
    auto cache = OpenCache();
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(cache->Store("k" + std::to_string(i), SampleRecord("a", Now)));
  } else {
    testsupport::WriteFile(FPath, std::string(70000, 'x'));
  }
  {
    std::fstream file(FPath, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(0, std::ios::end);
    const long size = static_cast<long>(file.tellp());
    file.seekp(c.Offset);
    for (long at = c.Offset; at < size; at += static_cast<long>(std::strlen(c.Junk))) file << c.Junk;
    ASSERT_TRUE(file.good());
  }
  const std::string badBytes = testsupport::ReadFile(FPath);

  tagloom::TCacheOpening opening = TPageCache::Open(FPath);
  ASSERT_TRUE(opening.Cache) << Describe(opening.Warnings);
  TPageCache& cache = *opening.Cache;
  // Damage below the first page shows only when a record is read.
  EXPECT_EQ(TFreshness::Missing, cache.Lookup("k1", 1h, Now).Freshness);
  std::vector<tagloom::TCacheWarning> warnings = opening.Warnings;
  for (const auto& w : cache.Warnings()) warnings.push_back(w);
  ASSERT_EQ(1u, warnings.size()) << Describe(warnings);
  EXPECT_EQ(TCacheProblem::SetAside, warnings[0].Problem);
  EXPECT_EQ(FPath, warnings[0].Path);
  EXPECT_EQ(FPath + ".bad-", warnings[0].SetAsideAs.substr(0, FPath.size() + 5));
  EXPECT_NE(std::string::npos, tagloom::DescribeCacheWarning(warnings[0]).find(warnings[0].SetAsideAs));
  // The bad file is kept as it was, for whoever wants to look.
  EXPECT_EQ(badBytes, testsupport::ReadFile(warnings[0].SetAsideAs));

  ASSERT_TRUE(cache.Store("k1", SampleRecord("b", Now)));
  EXPECT_EQ(SampleRecord("b", Now), cache.Lookup("k1", 1h, Now).Record);
  EXPECT_EQ(1, cache.Count());
  EXPECT_EQ("ok", IntegrityOf(FPath));
}

INSTANTIATE_TEST_SUITE_P(Table, BadFile,
                         ::testing::Values(TBadCase{"text", false, 0, "not a database\n"},
                                           TBadCase{"header", true, 0, "garbage!"},
                                           TBadCase{"tablePages", true, 4096, "\xa5\x5a"},
                                           TBadCase{"tail", true, 8192, "\x0d\x00\x00"}));

// A cache named onto another program's database must not change it.
TEST_F(PageCache, AnotherProgramsDatabaseIsLeftAlone) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(FPath.c_str(), &db));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('keep me')", nullptr,
                                    nullptr, nullptr));
  sqlite3_close(db);
  const std::string before = testsupport::ReadFile(FPath);
  tagloom::TCacheOpening opening = TPageCache::Open(FPath);
  EXPECT_FALSE(opening.Cache);
  ASSERT_EQ(1u, opening.Warnings.size()) << Describe(opening.Warnings);
  EXPECT_EQ(TCacheProblem::NotACache, opening.Warnings[0].Problem);
  EXPECT_EQ(before, testsupport::ReadFile(FPath));
  EXPECT_FALSE(std::filesystem::exists(FPath + "-wal"));
}

TEST_F(PageCache, AnEmptyFileIsANewCache) {
  testsupport::WriteFile(FPath, "");
  auto cache = OpenCache();
  EXPECT_TRUE(cache->Store("k", SampleRecord("a", Now)));
}

TEST_F(PageCache, MakesItsFolder) {
  const std::string path = FDir / "a/b/pages.sqlite";
  tagloom::TCacheOpening opening = TPageCache::Open(path);
  ASSERT_TRUE(opening.Cache) << Describe(opening.Warnings);
  EXPECT_TRUE(opening.Cache->Store("k", SampleRecord("a", Now)));
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(PageCache, AnUnwritableFolderMeansNoCacheAndOneWarning) {
  testsupport::WriteFile(FDir / "plain", "x");
  // A plain file where the folder should be; /proc, where not even root may
  // make a file.
  std::vector<std::string> paths = {FDir / "plain/pages.sqlite", FDir / "plain/sub/pages.sqlite",
                                    "/proc/tagloom-pages.sqlite"};
  if (::geteuid() != 0) {
    std::filesystem::create_directory(FDir / "locked");
    std::filesystem::permissions(FDir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    paths.push_back(FDir / "locked/pages.sqlite");
  }
  for (const std::string& path : paths) {
    tagloom::TCacheOpening opening = TPageCache::Open(path);
    EXPECT_FALSE(opening.Cache) << path;
    ASSERT_EQ(1u, opening.Warnings.size()) << path << "\n" << Describe(opening.Warnings);
    EXPECT_EQ(TCacheProblem::FolderUnusable, opening.Warnings[0].Problem) << path;
    EXPECT_NE(std::string::npos, tagloom::DescribeCacheWarning(opening.Warnings[0]).find("without cache"));
  }
}

TEST_F(PageCache, AReadOnlyFileMeansNoCache) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes a read-only file";
  OpenCache();
  ASSERT_EQ(0, ::chmod(FPath.c_str(), 0400));
  tagloom::TCacheOpening opening = TPageCache::Open(FPath);
  EXPECT_FALSE(opening.Cache);
  ASSERT_EQ(1u, opening.Warnings.size()) << Describe(opening.Warnings);
  EXPECT_EQ(TCacheProblem::FileUnusable, opening.Warnings[0].Problem);
}

// Another process holding the write lock past the busy time-out: writes fail
// with one warning and nothing else, reads go on (the log lets them).
TEST_F(PageCache, AWriteLockHeldTooLongCostsOnlyThatWrite) {
  auto cache = OpenCache({.BusyTimeoutMs = 0});
  ASSERT_TRUE(cache->Store("k", SampleRecord("a", Now)));
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(FPath.c_str(), &other));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  EXPECT_FALSE(cache->Store("k2", SampleRecord("b", Now)));
  EXPECT_FALSE(cache->Renew("k", {}, Now));
  EXPECT_EQ(0, cache->Prune(Now, {.MaxAge = std::chrono::days(30), .MaxRecords = 0}));
  EXPECT_EQ(SampleRecord("a", Now), cache->Lookup("k", 1h, Now).Record);
  const auto warnings = cache->Warnings();
  ASSERT_EQ(1u, warnings.size()) << Describe(warnings);
  EXPECT_EQ(TCacheProblem::WriteFailed, warnings[0].Problem);
  EXPECT_EQ("page cache " + FPath + " could not be written (database is locked); some pages not kept",
            tagloom::DescribeCacheWarning(warnings[0]));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr));
  sqlite3_close(other);
  EXPECT_TRUE(cache->Store("k2", SampleRecord("b", Now)));
  EXPECT_EQ(2, cache->Count());
  EXPECT_EQ("ok", IntegrityOf(FPath));
}

// The threading contract: one cache used from several threads at once.
TEST_F(PageCache, ThreadsShareOneCache) {
  auto cache = OpenCache();
  std::vector<std::thread> threads;
  std::atomic<int> mismatches = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
        if (!cache->Store(key, SampleRecord(key, Now))) ++mismatches;
        if (cache->Lookup(key, 1h, Now).Record != SampleRecord(key, Now)) ++mismatches;
        if (i % 20 == 0 && !cache->Renew(key, {}, Now)) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, mismatches.load());
  EXPECT_EQ(800, cache->Count());
  EXPECT_TRUE(cache->Warnings().empty()) << Describe(cache->Warnings());
}

}  // namespace
