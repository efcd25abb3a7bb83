// tagloom-cli over its page cache, the real executable against loopback
// servers that count the requests they get: re-runs, revalidation, the cache
// options, retries of passing failures, and two processes on one cache.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sqlite3.h>

#include "tests/support/run_program.h"
#include "tests/support/scripted_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

using testsupport::ReadFile;
using testsupport::TScript;
using testsupport::TScriptedServer;
using testsupport::WriteFile;

using TResult = testsupport::TRunResult;

// The tests run the real tagloom-cli as a child process against in-process scripted servers, and
// judge its cache by the number of requests the server saw and by the "cached" field of the JSON
// lines. Start sends a run's output to files named after a tag, Finish waits for the exit and
// reads them back, and Run and RunJson join the two. Runs within one test share one cache file, so
// their order matters: an early run writes the records that later ones are expected to reuse,
// revalidate or ignore. Request counts add up over a server's life, not per run.
std::string Answer(const std::string& status, const std::string& headers, const std::string& title) {
  const std::string body = "<html><head><title>" + title + "</title></head><body>";
  // `headers` goes in as it stands, so it must be empty or end in CRLF. The length is taken from
  // the finished body: the title "up" gives 19 + 2 + 21 = 42.
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The IMF-fixdate of `at`.
std::string HttpDate(std::time_t at) {
  std::tm utc{};
  char text[40];
  // Spelled out here because strftime's day and month names would follow the locale, while an HTTP
  // date is English.
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A time whose year does not fit gives an empty string.
  if (gmtime_r(&at, &utc) == nullptr) return {};
  // tm_year counts from 1900 and tm_mon from 0, so January 2027 is held as 127 and 0. The result
  // has 29 characters, which fits the buffer with its terminator.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// Matches a whole header line, with CRLF on both sides, so a longer value that merely begins with
// `line` does not count. The comparison is exact, including the case of the header name.
bool HasHeader(const std::string& request, const std::string& line) {
  return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

class CliCacheTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return FDir / name; }

  // Returns while the child is still running, so that two runs can overlap or one can be killed.
  // Runs alive at the same time need different tags, or they would write to the same files. The
  // caller must reap the pid, through Finish or waitpid.
  pid_t Start(const std::vector<std::string>& args, const std::string& tag) const {
    std::vector<std::string> words = {TAGLOOM_CLI_PATH, "--quiet", "--no-date"};
    words.insert(words.end(), args.begin(), args.end());
    testsupport::TProgramIo io;
    io.Out = Path(tag + ".out");
    io.Err = Path(tag + ".err");
    return testsupport::StartProgram(words, io);
  }

  TResult Finish(pid_t pid, const std::string& tag) const {
    TResult result;
    // The wait comes first: the output files are complete only once the child has exited.
    result.Status = testsupport::WaitForExit(pid);
    result.Out = ReadFile(Path(tag + ".out"));
    result.Err = ReadFile(Path(tag + ".err"));
    return result;
  }

  // A run with the test's own cache file (unless `args` name another).
  TResult Run(std::vector<std::string> args, bool ownCache = true) const {
    // Callers pass false when they name another cache or use --no-cache. All runs made here share
    // the tag "run", which works because each is finished before the next starts.
    if (ownCache) args.insert(args.begin(), {"--cache", Cache()});
    return Finish(Start(args, "run"), "run");
  }

  // The --json lines of a run.
  std::vector<nlohmann::json> RunJson(std::vector<std::string> args) const {
    args.insert(args.begin(), "--json");
    // The exit status is dropped here, so lists with failing addresses can be used too; a test
    // that cares about the status calls Run.
    const TResult result = Run(args);
    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    // Only text closed by a newline counts as a line. For "{}\n[]\n" the ends are 2 and 5, and the
    // search from 6 finds nothing and stops. A line that is not JSON makes parse throw, which
    // fails the test.
    for (std::size_t end; (end = result.Out.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(nlohmann::json::parse(result.Out.substr(start, end - start)));
    }
    return lines;
  }

  std::string Cache() const { return Path("pages.sqlite"); }

  testsupport::TTempDir FDir{"tagloom-cache-test-"};
};

// Every request is answered 200 with the path as its title and an ETag.
TScriptedServer PathServer() {
  return TScriptedServer([](const std::string& request) {
    // Skips "GET " and takes all up to the next space: in "GET /a HTTP/1.1" that space is at 6, so
    // 2 characters, "/a", are taken.
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    return TScript().Send(Answer("200 OK", "ETag: \"e1\"\r\n", "page " + path));
  });
}

TEST_F(CliCacheTest, SecondRunOfTheSameListMakesNoRequest) {
  TScriptedServer server = PathServer();
  const std::vector<std::string> list = {server.Url("/a"), server.Url("/b"), server.Url("/c")};
  const std::vector<nlohmann::json> first = RunJson(list);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(server.Requests().size(), 3u);
  // Another spelling of one key (scheme in capitals, a fragment) is the same record.
  std::vector<std::string> again = list;
  again.push_back("HTTP://" + server.Host() + "/a#part");
  const std::vector<nlohmann::json> second = RunJson(again);
  // Still the three of the first run: the count is the server's total, so the second run added
  // none.
  EXPECT_EQ(server.Requests().size(), 3u);
  ASSERT_EQ(second.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(first[i]["cached"].get<bool>());
    EXPECT_TRUE(second[i]["cached"].get<bool>());
    EXPECT_EQ(second[i]["title"], first[i]["title"]);
    // An equal time shows that the record was served as stored and not fetched and stamped anew.
    EXPECT_EQ(second[i]["fetched"], first[i]["fetched"]);
    // Only the length is compared, 20 characters; the date in the literal is just a sample of the
    // form.
    EXPECT_EQ(second[i]["fetched"].get<std::string>().size(), std::string("2027-01-02T18:48:23Z").size());
  }
  // The line's own address, never the spelling that wrote the record.
  EXPECT_EQ(second[3]["url"], "HTTP://" + server.Host() + "/a#part");
  EXPECT_EQ(second[3]["title"], "page /a");
}

TEST_F(CliCacheTest, StaleRecordIsRevalidatedWithItsValidators) {
  struct TCase {
    const char* Name;
    std::string Validator;     // the header of the first answer
    std::string Conditional;   // the header line the revalidation must carry
    bool NotModified;          // the server's answer to it: 304, else 200 with a new title
  };
  const std::string date = "Sat, 02 Jan 2027 10:00:00 GMT";
  const std::vector<TCase> cases = {
      {"etag-304", "ETag: \"v1\"", "If-None-Match: \"v1\"", true},
      {"etag-200", "ETag: \"v1\"", "If-None-Match: \"v1\"", false},
      {"date-304", "Last-Modified: " + date, "If-Modified-Since: " + date, true},
      {"date-200", "Last-Modified: " + date, "If-Modified-Since: " + date, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case must start without a record, or its first run might not ask the server plainly.
    std::filesystem::remove(Cache());
    TScriptedServer server([&](const std::string& request) {
      // The answer depends on the request alone: the first run has no record and so no condition,
      // and gets "first".
      if (HasHeader(request, c.Conditional)) {
        // The 304 carries no page, so the title "first" expected after it can come only from the
        // stored record.
        if (c.NotModified) return TScript().Send("HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n");
        return TScript().Send(Answer("200 OK", c.Validator + "\r\n", "second"));
      }
      return TScript().Send(Answer("200 OK", c.Validator + "\r\n", "first"));
    });
    const std::string url = server.Url("/page");
    ASSERT_EQ(RunJson({url}).at(0)["title"], "first");
    // With an age of 0 the record written a moment ago already counts as stale.
    const nlohmann::json revalidated = RunJson({"--max-age", "0", url}).at(0);
    // Asserted, not expected, because the next lines index into the requests.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(HasHeader(server.Requests()[1], c.Conditional)) << server.Requests()[1];
    EXPECT_FALSE(HasHeader(server.Requests()[0], c.Conditional));
    // A revalidated line is not reported as cached, even when a 304 let the stored page stand.
    EXPECT_FALSE(revalidated["cached"].get<bool>());
    const std::string title = c.NotModified ? "first" : "second";
    EXPECT_EQ(revalidated["title"], title);
    // For a 304 this is the status of the stored answer, not that of the revalidation.
    EXPECT_EQ(revalidated["statusCode"], 200);
    // Renewed or replaced: the next run within the age asks nothing.
    const nlohmann::json kept = RunJson({url}).at(0);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(kept["cached"].get<bool>());
    EXPECT_EQ(kept["title"], title);
  }
}

TEST_F(CliCacheTest, RefreshAsksAgainAndNoCacheKeepsNothing) {
  TScriptedServer server = PathServer();
  const std::string url = server.Url("/r");
  RunJson({url});
  const nlohmann::json refreshed = RunJson({"--refresh", url}).at(0);
  ASSERT_EQ(server.Requests().size(), 2u);
  // --refresh ignores the record's age but still sends its validator; this server answers 200
  // regardless.
  EXPECT_TRUE(HasHeader(server.Requests()[1], "If-None-Match: \"e1\""));
  EXPECT_FALSE(refreshed["cached"].get<bool>());

  const std::string other = server.Url("/n");
  const std::vector<std::string> noCache = {"--no-cache", "--json", other};
  EXPECT_EQ(Run(noCache, false).Status, 0);
  EXPECT_EQ(Run(noCache, false).Status, 0);
  EXPECT_EQ(server.Requests().size(), 4u);
  // Not read either: a record of the line in the file is not used.
  RunJson({other});
  // The fifth request shows that the two --no-cache runs stored nothing. This run does store a
  // record, which the next one must leave unused.
  EXPECT_EQ(server.Requests().size(), 5u);
  const TResult unread = Run({"--no-cache", "--json", other}, false);
  EXPECT_EQ(server.Requests().size(), 6u);
  EXPECT_NE(unread.Out.find("\"cached\":false"), std::string::npos) << unread.Out;
}

TEST_F(CliCacheTest, FailedAndPassingAnswersAreFetchedAgain) {
  // 503 without Retry-After is final at once and not kept; 404 is kept.
  std::atomic<int> served{0};
  TScriptedServer server([&](const std::string& request) {
    const int number = ++served;
    if (request.find(" /gone ") != std::string::npos) return TScript().Send(Answer("404 Not Found", "", "gone"));
    // The count covers both paths. The first run makes two requests in either order, so its /busy
    // is always number 1 or 2 and gets 503; the next /busy is number 3 and gets 200.
    return TScript().Send(number <= 2 ? Answer("503 Service Unavailable", "", "busy") : Answer("200 OK", "", "up"));
  });
  const std::vector<std::string> list = {server.Url("/busy"), server.Url("/gone"), "http://127.0.0.1:9/"};
  const TResult first = Run({"--json", list[0], list[1], list[2]});
  EXPECT_EQ(first.Status, 1);
  // Two requests mean that the 503 was not retried; the third address never reaches this server.
  EXPECT_EQ(server.Requests().size(), 2u);
  const std::vector<nlohmann::json> second = RunJson(list);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(server.Requests().size(), 3u);  // /busy again, /gone from its record
  EXPECT_EQ(second[0]["title"], "up");
  EXPECT_FALSE(second[0]["cached"].get<bool>());
  EXPECT_TRUE(second[1]["cached"].get<bool>());
  EXPECT_EQ(second[1]["statusCode"], 404);
  EXPECT_FALSE(second[2]["cached"].get<bool>());
  EXPECT_EQ(second[2]["errorCode"], "connect");
  // The closing line counts the cached line.
  const TResult third = Run({list[1], list[2]});
  // The 404 is counted as answered and as cached but not as failed, so only the refused connection
  // makes up the "1 of 2".
  EXPECT_EQ(third.Err, "tagloom-cli: 1 of 2 lines failed: 1 connection failed; 1 answered 404; 1 cached\n");
}

TEST_F(CliCacheTest, PassingFailuresAreTriedOnceMore) {
  struct TCase {
    const char* Name;
    // One script for each connection, in order.
    std::vector<TScript> Scripts;
    int Requests;
    std::string Title;  // only a 200 answer's page is read
    // -1 when no answer came at all.
    int StatusCode;
    std::string ErrorCode;  // empty: none
  };
  const std::string good = Answer("200 OK", "", "good");
  // Where one request is expected, a good answer still stands behind the first, so an unwanted
  // retry would show up as a second connection and the title "good".
  const std::vector<TCase> cases = {
      {"reset then good", {TScript().Reset(), TScript().Send(good)}, 2, "good", 200, ""},
      {"503 after 1 s", {TScript().Send(Answer("503 Service Unavailable", "Retry-After: 1\r\n", "busy")), TScript().Send(good)}, 2, "good", 200, ""},
      {"503 after an hour", {TScript().Send(Answer("503 Service Unavailable", "Retry-After: 3600\r\n", "busy")), TScript().Send(good)}, 1, "", 503, ""},
      {"429 after 1 s", {TScript().Send(Answer("429 Too Many Requests", "Retry-After: 1\r\n", "slow")), TScript().Send(good)}, 2, "good", 200, ""},
      // A date past means now; one a day ahead does not fit.
      {"503 until a date past", {TScript().Send(Answer("503 Service Unavailable", "Retry-After: Sun, 06 Nov 1994 08:49:37 GMT\r\n", "busy")), TScript().Send(good)}, 2, "good", 200, ""},
      {"429 until an old-style date past", {TScript().Send(Answer("429 Too Many Requests", "Retry-After: Sun Nov  6 08:49:37 1994\r\n", "slow")), TScript().Send(good)}, 2, "good", 200, ""},
      {"503 until tomorrow", {TScript().Send(Answer("503 Service Unavailable", "Retry-After: " + HttpDate(std::time(nullptr) + 86400) + "\r\n", "busy")), TScript().Send(good)}, 1, "", 503, ""},
      {"503 until no date", {TScript().Send(Answer("503 Service Unavailable", "Retry-After: Sun, 06 Nov 1994 08:49:37 UTC\r\n", "busy")), TScript().Send(good)}, 1, "", 503, ""},
      {"only one retry", {TScript().Reset(), TScript().Reset(), TScript().Send(good)}, 2, "", -1, "cut-short"},
      {"404 is final", {TScript().Send(Answer("404 Not Found", "Retry-After: 1\r\n", "no")), TScript().Send(good)}, 1, "", 404, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedServer server(c.Scripts);
    const std::vector<nlohmann::json> lines = RunJson({"--no-cache", "--timeout", "5", server.Url("/x")});
    ASSERT_EQ(lines.size(), 1u);
    // Connections are counted, not requests, since some scripts reset the connection instead of
    // answering.
    EXPECT_EQ(server.Connections(), c.Requests);
    EXPECT_EQ(lines[0]["statusCode"], c.StatusCode);
    EXPECT_EQ(lines[0]["title"], c.Title);
    // A missing errorCode reads as empty, which is what the cases without an error expect.
    EXPECT_EQ(lines[0].value("errorCode", ""), c.ErrorCode) << lines[0].dump();
  }
}

TEST_F(CliCacheTest, ARetryWaitsForTheDateOfItsRetryAfter) {
  // Two seconds ahead fits the ten of the deadline; the retry comes not
  // before that second.
  const std::time_t due = std::time(nullptr) + 2;
  const std::string date = HttpDate(due);
  std::atomic<int> served{0};
  std::atomic<std::time_t> retried{0};
  TScriptedServer server([&](const std::string&) {
    if (++served == 1) return TScript().Send(Answer("503 Service Unavailable", "Retry-After: " + date + "\r\n", "busy"));
    // Taken in the server when the retry arrives, so the program's start and exit times do not
    // blur the check.
    retried = std::time(nullptr);
    return TScript().Send(Answer("200 OK", "", "good"));
  });
  const std::vector<nlohmann::json> lines = RunJson({"--no-cache", "--timeout", "5", server.Url("/x")});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["title"], "good");
  ASSERT_EQ(server.Connections(), 2);
  EXPECT_GE(retried.load(), due);
}

TEST_F(CliCacheTest, TwoProcessesBuildAgainstOneCache) {
  TScriptedServer server = PathServer();
  std::vector<std::string> one, two;
  for (int i = 0; i < 60; ++i) {
    // Half of each list is shared with the other.
    one.push_back(server.Url("/p" + std::to_string(i)));
    // The first list covers 0 to 59 and this one 30 to 89, so 30 to 59 are in both.
    two.push_back(server.Url("/p" + std::to_string(i + 30)));
  }
  // Takes the list by value, so `one` stays free of options and can be reused below.
  auto withCache = [&](std::vector<std::string> list) {
    list.insert(list.begin(), {"--cache", Cache(), "--jobs", "8"});
    return list;
  };
  const pid_t first = Start(withCache(one), "one");
  // Started before the first is waited for, so that both can write to the cache at once.
  const pid_t second = Start(withCache(two), "two");
  const TResult a = Finish(first, "one");
  const TResult b = Finish(second, "two");
  EXPECT_EQ(a.Status, 0) << a.Err;
  EXPECT_EQ(b.Status, 0) << b.Err;
  // Even with --quiet a cache warning would land here, so an empty text means neither run
  // complained about the shared file.
  EXPECT_EQ(a.Err, "");
  EXPECT_EQ(b.Err, "");
  const std::size_t asked = server.Requests().size();
  // 90 different addresses must each be asked for at least once. If no shared one is found in the
  // cache in time, both runs ask for all of theirs, 60 + 60 = 120.
  EXPECT_GE(asked, 90u);
  EXPECT_LE(asked, 120u);
  // Every record of both runs is there, whole.
  std::vector<std::string> all = one;
  for (int i = 60; i < 90; ++i) all.push_back(server.Url("/p" + std::to_string(i)));
  const std::vector<nlohmann::json> lines = RunJson(all);
  EXPECT_EQ(server.Requests().size(), asked);
  ASSERT_EQ(lines.size(), 90u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i]["cached"].get<bool>()) << i;
    // The lines come in the order of the arguments, 0 to 89, so the index is also the number in
    // the path.
    EXPECT_EQ(lines[i]["title"], "page /p" + std::to_string(i));
  }
}

// What PRAGMA integrity_check says of the file ("ok" when whole).
std::string IntegrityOf(const std::string& path) {
  sqlite3* db = nullptr;
  std::string verdict = "cannot open";
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database that would
  // pass as "ok". Write access lets SQLite roll back a journal left by a killed process.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      // Copied before the finalize below, which frees the column's text. A whole file gives the
      // single row "ok"; of several problems only the first is returned.
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    // Must come before the close, which refuses while a statement is open; a null statement is a
    // harmless no-op.
    sqlite3_finalize(statement);
  }
  // Outside the success branch because a failed open may also leave a handle to release.
  sqlite3_close(db);
  return verdict;
}

// A run killed at several points of its writing leaves a whole file, and the
// next run goes on from the records that were written.
TEST_F(CliCacheTest, RunKilledMidWayLeavesTheCacheWhole) {
  // "/kN-I" is answered for I below N + 8 and held open after, so that a run
  // is still going (writing its records) when it is killed after N answers.
  TScriptedServer server([](const std::string& request) {
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    const std::size_t dash = path.find('-');
    // Checked first so that stoi sees only numbers; "/after" has no dash and is simply answered.
    // For "/k40-48" the numbers are 40 and 48, and 48 >= 40 + 8 is held open, while "/k40-47" is
    // answered.
    if (path.starts_with("/k") && dash != std::string::npos &&
        std::stoi(path.substr(dash + 1)) >= std::stoi(path.substr(2, dash - 2)) + 8) {
      return TScript().Hold();
    }
    return TScript().Send(Answer("200 OK", "ETag: \"e1\"\r\n", "page " + path));
  });
  for (const int killAfter : {1, 40, 150, 260}) {
    SCOPED_TRACE(killAfter);
    // Addresses of their own, so that each run asks for all of them.
    std::vector<std::string> args = {"--cache", Cache(), "--jobs", "4"};
    // 300 addresses exceed the largest limit, 260 + 8 = 268, so every run meets held requests and
    // cannot finish by itself.
    for (int i = 0; i < 300; ++i) args.push_back(server.Url("/k" + std::to_string(killAfter) + "-" + std::to_string(i)));
    // The server lives through all rounds, so each round counts from where the last one ended.
    const int before = server.Connections();
    const pid_t pid = Start(args, "killed");
    ASSERT_TRUE(server.WaitForConnections(before + killAfter, 30000));
    // SIGKILL cannot be caught, so the program gets no chance to finish or undo a write.
    kill(pid, SIGKILL);
    int status = 0;
    // Reaped here and not through Finish, since the raw status is needed, and the process must be
    // gone before the file is checked.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Proves that the run was still going; a normal exit would mean nothing was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(IntegrityOf(Cache()), "ok");
  }
  // The file still serves and takes records.
  const std::string fresh = server.Url("/after");
  // The first run fetches and stores the page, the second must find it.
  EXPECT_FALSE(RunJson({fresh}).at(0)["cached"].get<bool>());
  EXPECT_TRUE(RunJson({fresh}).at(0)["cached"].get<bool>());
  EXPECT_EQ(IntegrityOf(Cache()), "ok");
}

TEST_F(CliCacheTest, UnwritableCacheFolderMeansARunWithoutCache) {
  TScriptedServer server = PathServer();
  // A regular file in place of a parent folder makes creating the cache fail whatever rights the
  // user has, unlike a folder with its permissions removed.
  WriteFile(Path("plain"), "a file, no folder");
  const std::string cache = Path("plain") + "/sub/pages.sqlite";
  const TResult result = Run({"--cache", cache, server.Url("/u")}, false);
  EXPECT_EQ(result.Status, 0);
  EXPECT_NE(result.Out.find("page /u"), std::string::npos) << result.Out;
  // One warning, then the run.
  EXPECT_EQ(result.Err.rfind("tagloom-cli: ", 0), 0u) << result.Err;
  EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1) << result.Err;
  EXPECT_NE(result.Err.find(cache), std::string::npos) << result.Err;
  Run({"--cache", cache, server.Url("/u")}, false);
  // Two runs, two requests: nothing was kept between them.
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(CliCacheTest, BadMaxAgeIsAUsageError) {
  const TResult result = Run({"--max-age", "3w", "http://127.0.0.1:9/"});
  // Distinct from status 1, which a run with failed lines gives; the empty output shows that the
  // address was not processed.
  EXPECT_EQ(result.Status, 2);
  EXPECT_EQ(result.Out, "");
  EXPECT_NE(result.Err.find("3w"), std::string::npos) << result.Err;
}

}  // namespace
