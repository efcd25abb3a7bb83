// The build run over loopback servers: input order under shuffled answers,
// the bound on fetches in flight and per host (counted by the servers), no
// line fetched twice, kept connections across the run, progress, a source
// that is still growing, and cancelling.
#include "buildrun/build_run.h"

#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "http/http.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

// Thread creation a test can refuse, as a system at its limit of processes
// does: this executable's pthread_create comes before the C library's.
namespace {
std::atomic<int> ThreadsLeft{-1};  // threads still given; -1: no limit
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  for (int left = ThreadsLeft.load(); left >= 0;) {
    if (left == 0) return EAGAIN;
    if (ThreadsLeft.compare_exchange_weak(left, left - 1)) break;
  }
  return real(thread, attr, start, arg);
}

namespace tagloom {
namespace {

using namespace std::chrono_literals;
using testsupport::TScript;
using testsupport::TScriptedServer;
using Clock = std::chrono::steady_clock;

std::string Page(const std::string& title) { return "<html><head><title>" + title + "</title></head><body>rest"; }

// An answer the server keeps its connection open after (its length given),
// or closes after.
std::string Answer(const std::string& title, bool close = false) {
  const std::string page = Page(title);
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
         (close ? "\r\nConnection: close" : "") + "\r\n\r\n" + page;
}

// N of "GET /N HTTP/1.1".
int PathNumber(const std::string& request) { return std::stoi(request.substr(5)); }

TBuildOptions Options(int jobs, int perHost = 8) {
  TBuildOptions options;
  options.Template = "#URL# #TITLE#";
  options.Output.NotDate = true;
  options.Jobs = jobs;
  options.PerHost = perHost;
  options.Transport.Proxy = "";
  return options;
}

struct TRecord {
  std::vector<std::size_t> Indexes;
  std::vector<std::string> Lines;
  std::vector<std::size_t> Done;
  std::thread::id Thread;
  bool OtherThread = false;
};

TBuildRun::TLineEvent Recorder(TRecord& record) {
  return [&record](std::size_t index, const std::string& line) {
    record.Indexes.push_back(index);
    record.Lines.push_back(line);
    record.OtherThread = record.OtherThread || std::this_thread::get_id() != record.Thread;
  };
}

std::vector<std::string> Expected(const std::vector<std::string>& lines) {
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < lines.size(); ++i) expected.push_back(lines[i] + " page " + std::to_string(i));
  return expected;
}

class BuildRunJobsTest : public ::testing::TestWithParam<int> {};

TEST_P(BuildRunJobsTest, ShuffledAnswersComeOutInInputOrder) {
  const int jobs = GetParam();
  constexpr int LineCount = 24;
  std::vector<int> pauses(LineCount);
  for (int i = 0; i < LineCount; ++i) pauses[static_cast<std::size_t>(i)] = (i % 6) * 4;
  std::shuffle(pauses.begin(), pauses.end(), std::mt19937(7));
  TScriptedServer server([&](const std::string& request) {
    const int n = PathNumber(request);
    return TScript().Pause(pauses.at(static_cast<std::size_t>(n))).Send(Answer("page " + std::to_string(n))).KeepOpen();
  });
  std::vector<std::string> lines;
  for (int i = 0; i < LineCount; ++i) lines.push_back(server.Url("/" + std::to_string(i)));

  TBuildRun run(Options(jobs, jobs));
  TRecord record;
  record.Thread = std::this_thread::get_id();
  std::size_t lastGiven = 0;
  const std::size_t handed = run.Run(lines, Recorder(record), [&](std::size_t done, std::size_t given,
                                                                  const std::string& address) {
    record.Done.push_back(done);
    EXPECT_GE(given, done);
    EXPECT_GE(given, lastGiven);
    EXPECT_LE(given, lines.size());
    lastGiven = given;
    EXPECT_NE(std::find(lines.begin(), lines.end(), address), lines.end());
    record.OtherThread = record.OtherThread || std::this_thread::get_id() != record.Thread;
  });

  EXPECT_EQ(handed, lines.size());
  EXPECT_EQ(record.Lines, Expected(lines));
  for (int i = 0; i < LineCount; ++i) EXPECT_EQ(record.Indexes[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
  std::vector<std::size_t> expectedDone(lines.size());
  for (std::size_t i = 0; i < expectedDone.size(); ++i) expectedDone[i] = i + 1;
  EXPECT_EQ(record.Done, expectedDone);
  EXPECT_FALSE(record.OtherThread) << "a callback ran on another thread";
  // Each line fetched once, never more at once than allowed, kept
  // connections serving later lines.
  EXPECT_EQ(server.Requests().size(), lines.size());
  EXPECT_LE(server.MostOpenAtOnce(), jobs);
  EXPECT_LE(server.Connections(), jobs);
  if (jobs == 1) {
    EXPECT_EQ(server.Connections(), 1);
  } else {
    EXPECT_GT(server.MostOpenAtOnce(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, BuildRunJobsTest, ::testing::Values(1, 4, 8, 64));

TEST(BuildRun, HandsOutALineBeforeLaterLinesAreDone) {
  // Line 1 cannot finish before line 0 has been handed out: a run that held
  // the output back until the end would leave the gate shut.
  std::mutex mutex;
  std::condition_variable changed;
  bool firstHandedOut = false;
  std::atomic<bool> gateOpenedByLine{false};
  TScriptedServer server([&](const std::string& request) {
    const int n = PathNumber(request);
    if (n == 1) {
      std::unique_lock lock(mutex);
      gateOpenedByLine = changed.wait_for(lock, 10s, [&] { return firstHandedOut; });
    }
    return TScript().Send(Answer("page " + std::to_string(n))).Close();
  });
  const std::vector<std::string> lines{server.Url("/0"), server.Url("/1")};
  TBuildRun run(Options(2));
  std::vector<std::string> seen;
  run.Run(lines, [&](std::size_t index, const std::string& line) {
    seen.push_back(line);
    if (index == 0) {
      std::lock_guard lock(mutex);
      firstHandedOut = true;
      changed.notify_all();
    }
  });
  EXPECT_TRUE(gateOpenedByLine);
  EXPECT_EQ(seen, Expected(lines));
}

// Lines 0, 1 and 3 answer at once; line 2 and every line from 4 on are held
// until the run is cancelled.
TEST(BuildRun, CancelEndsTheFetchesAndKeepsTheLinesDone) {
  constexpr int LineCount = 40;
  constexpr int Jobs = 4;
  TScriptedServer server([&](const std::string& request) {
    const int n = PathNumber(request);
    if (n == 0 || n == 1 || n == 3) return TScript().Send(Answer("page " + std::to_string(n))).KeepOpen();
    return TScript().Hold();
  });
  std::vector<std::string> lines;
  for (int i = 0; i < LineCount; ++i) lines.push_back(server.Url("/" + std::to_string(i)));
  TBuildRun run(Options(Jobs, Jobs));
  std::atomic<int> handedOut{0};
  std::thread canceller([&] {
    // Cancel once line 3 is done too and every fetch in flight is held.
    const auto limit = Clock::now() + 20s;
    while ((handedOut.load() < 2 || server.Requests().size() < Jobs + 3) && Clock::now() < limit) {
      std::this_thread::sleep_for(1ms);
    }
    run.Cancel();
  });
  TRecord record;
  record.Thread = std::this_thread::get_id();
  auto recorder = Recorder(record);
  const std::size_t handed = run.Run(lines, [&](std::size_t index, const std::string& line) {
    recorder(index, line);
    ++handedOut;
  });
  canceller.join();

  EXPECT_EQ(handed, 2u);
  EXPECT_EQ(record.Lines, (std::vector<std::string>{lines[0] + " page 0", lines[1] + " page 1"}));
  // No fetch started after Cancel, and the held ones were closed by it.
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(Jobs + 3));
  EXPECT_TRUE(server.WaitForFinished(server.Connections(), 5000));
}

// 1,000 exchanges in flight, each held by the server: a cancel ends the run
// within a second.
TEST(BuildRun, CancelEndsAThousandExchangesInFlightWithinASecond) {
  constexpr int LineCount = 1000;
  TScriptedServer server([](const std::string&) { return TScript().Hold(); });
  std::vector<std::string> lines;
  for (int i = 0; i < LineCount; ++i) lines.push_back(server.Url("/" + std::to_string(i)));
  TBuildRun run(Options(LineCount, LineCount));
  Clock::time_point cancelledAt;
  std::thread canceller([&] {
    if (server.WaitForConnections(LineCount, 60000)) {
      // Every request read: all exchanges are in flight.
      const auto limit = Clock::now() + 30s;
      while (server.Requests().size() < LineCount && Clock::now() < limit) std::this_thread::sleep_for(1ms);
    }
    cancelledAt = Clock::now();
    run.Cancel();
  });
  std::size_t handed = run.Run(lines, [](std::size_t, const std::string&) {});
  const auto returned = Clock::now();
  canceller.join();
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(LineCount));
  EXPECT_EQ(handed, 0u);
  EXPECT_LT(std::chrono::duration<double>(returned - cancelledAt).count(), 1.0);
}

// A cancel that comes before the run's thread reaches Run still ends that run;
// the run after it is not cancelled.
TEST(BuildRun, CancelBeforeRunHoldsForThatRunOnly) {
  TScriptedServer server([](const std::string&) { return TScript().Send(Answer("page 0")).Close(); });
  const std::vector<std::string> lines{server.Url("/0")};
  TBuildRun run(Options(2));
  run.Cancel();
  std::vector<std::string> seen;
  auto onLine = [&](std::size_t, const std::string& line) { seen.push_back(line); };
  EXPECT_EQ(run.Run(lines, onLine), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(run.Cancelled());
  EXPECT_EQ(run.Run(lines, onLine), 1u);
  EXPECT_EQ(seen, Expected(lines));
}

TEST(BuildRun, EmptyListAndLinesThatAreNotAddresses) {
  TBuildRun run(Options(8));
  std::vector<std::string> seen;
  auto onLine = [&](std::size_t, const std::string& line) { seen.push_back(line); };
  EXPECT_EQ(run.Run(std::vector<std::string>{}, onLine), 0u);
  EXPECT_TRUE(seen.empty());
  // No request is made for these; each still yields its line.
  EXPECT_EQ(run.Run({"", "ftp://example.com/a&b", "  "}, onLine), 3u);
  // A blank line gives an empty line; another scheme keeps its address.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "ftp://example.com/a&b ftp://example.com/a&amp;b", ""}));
}

// The run needs its own threads (the event loop and the reader of the
// source): without them Run raises, and the run object is ready for the next run.
TEST(BuildRun, RaisesWhenItsThreadsCannotStart) {
  TScriptedServer server([](const std::string& request) {
    return TScript().Send(Answer("page " + std::to_string(PathNumber(request)))).KeepOpen();
  });
  std::vector<std::string> lines;
  for (int i = 0; i < 8; ++i) lines.push_back(server.Url("/" + std::to_string(i)));
  TBuildRun run(Options(4));
  for (int given : {0, 1}) {
    TRecord none;
    ThreadsLeft = given;
    EXPECT_THROW(run.Run(lines, Recorder(none)), std::system_error) << given << " threads";
    ThreadsLeft = -1;
    EXPECT_TRUE(none.Lines.empty());
  }
  TRecord again;
  EXPECT_EQ(run.Run(lines, Recorder(again)), lines.size());
  EXPECT_EQ(again.Lines, Expected(lines));
}

TEST(BuildRun, CallbackThatThrowsStopsTheRunCleanly) {
  TScriptedServer server([](const std::string& request) {
    return TScript().Pause(2).Send(Answer("page " + std::to_string(PathNumber(request)))).KeepOpen();
  });
  std::vector<std::string> lines;
  for (int i = 0; i < 16; ++i) lines.push_back(server.Url("/" + std::to_string(i)));
  TBuildRun run(Options(4));
  EXPECT_THROW(run.Run(lines, [](std::size_t index, const std::string&) {
    if (index == 3) throw std::runtime_error("stop");
  }),
               std::runtime_error);
  // The threads are gone and the run object is ready for the next run.
  EXPECT_FALSE(run.Cancelled());
  EXPECT_EQ(run.Run(lines, [](std::size_t, const std::string&) {}), lines.size());
}

// A source that gives its next line only once every line before it has been
// handed out, as a user typing into a pipe would: the run must stream.
class TTypedSource final : public TLineSource {
 public:
  explicit TTypedSource(std::vector<std::string> lines) : FLines(std::move(lines)) {}
  bool Next(std::string& line) override {
    std::unique_lock lock(FMutex);
    const bool ready = FChanged.wait_for(lock, 20s, [&] { return FStopped || FHandedOut == FNext; });
    if (!ready || FStopped || FNext == FLines.size()) return false;
    line = FLines[FNext++];
    return true;
  }
  void Stop() override {
    std::lock_guard lock(FMutex);
    FStopped = true;
    FChanged.notify_all();
  }
  void HandedOut() {
    std::lock_guard lock(FMutex);
    ++FHandedOut;
    FChanged.notify_all();
  }
  bool Stopped() {
    std::lock_guard lock(FMutex);
    return FStopped;
  }

 private:
  std::vector<std::string> FLines;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::size_t FNext = 0;
  std::size_t FHandedOut = 0;
  bool FStopped = false;
};

TEST(BuildRun, StreamsTheLinesOfAGrowingSourceAndStopsItOnCancel) {
  TScriptedServer server([](const std::string& request) {
    return TScript().Send(Answer("page " + std::to_string(PathNumber(request)))).KeepOpen();
  });
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i) lines.push_back(server.Url("/" + std::to_string(i)));
  {
    TTypedSource source(lines);
    TBuildRun run(Options(8));
    std::vector<std::string> seen;
    std::vector<std::size_t> given;
    EXPECT_EQ(run.Run(
                  source,
                  [&](std::size_t, const std::string& line) {
                    seen.push_back(line);
                    source.HandedOut();
                  },
                  [&](std::size_t, std::size_t g, const std::string&) { given.push_back(g); }),
              lines.size());
    EXPECT_EQ(seen, Expected(lines));
    // Lines read so far: one more each time.
    EXPECT_EQ(given, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
  }
  {
    // The source blocks in Next after the first line until Stop: Cancel
    // from the output of that line ends the run.
    TTypedSource source({lines[0], lines[1]});
    TBuildRun run(Options(8));
    std::size_t handed = run.Run(source, [&](std::size_t, const std::string&) { run.Cancel(); });
    EXPECT_EQ(handed, 1u);
    EXPECT_TRUE(source.Stopped());
  }
}

// A source that fails after its lines: the lines read before the failure
// are handed out, then Run raises the source's error (the reader's thread
// must not take the process down with it).
TEST(BuildRun, ASourceThatFailsEndsTheRunWithItsError) {
  class TFailingSource final : public TLineSource {
   public:
    explicit TFailingSource(std::vector<std::string> lines) : FLines(std::move(lines)) {}
    bool Next(std::string& line) override {
      if (FNext == FLines.size()) throw std::runtime_error("input unreadable");
      line = FLines[FNext++];
      return true;
    }
    void Stop() override {}

   private:
    std::vector<std::string> FLines;
    std::size_t FNext = 0;
  };
  // Lines that need no request, so that only the source decides the run.
  const std::vector<std::string> lines = {"ftp://example.com/a", "", "ftp://example.com/b"};
  TBuildRun run(Options(4));
  std::vector<std::string> expected;
  ASSERT_EQ(run.Run(lines, [&](std::size_t, const std::string& line) { expected.push_back(line); }), lines.size());
  TFailingSource source(lines);
  std::vector<std::string> seen;
  EXPECT_THROW(run.Run(source, [&](std::size_t, const std::string& line) { seen.push_back(line); }),
               std::runtime_error);
  EXPECT_EQ(seen, expected);
  // The run object is ready for the next run.
  EXPECT_FALSE(run.Cancelled());
}

// One server for each of `count` loopback addresses from 127.0.0.2.
std::vector<std::unique_ptr<TScriptedServer>> ServersOnLoopbackHosts(int count,
                                                                     const testsupport::TScriptHandler& handler) {
  std::vector<std::unique_ptr<TScriptedServer>> servers;
  for (int i = 0; i < count; ++i) {
    servers.push_back(std::make_unique<TScriptedServer>(
        handler, testsupport::TServerOptions{.BindAddress = "127.0.0." + std::to_string(2 + i)}));
  }
  return servers;
}

// 200 addresses over 20 hosts in one run, ten in a row on each, 16 in flight
// and 2 a host: the
// servers see at most 2 connections each at once and 40 in all, every
// connection kept for later addresses of its host. With every second
// answer closing its connection, no address fails for it.
TEST(BuildRunLoopback, ManyHostsShareTheRunsConnections) {
  constexpr int Hosts = 20;
  constexpr int LineCount = 200;
  for (bool closeEverySecond : {false, true}) {
    SCOPED_TRACE(closeEverySecond ? "every second answer closes" : "connections kept");
    std::atomic<int> answers{0};
    auto servers = ServersOnLoopbackHosts(Hosts, [&](const std::string& request) {
      const bool close = closeEverySecond && ++answers % 2 == 0;
      TScript script;
      script.Pause(2).Send(Answer("page " + std::to_string(PathNumber(request)), close));
      if (close) return script.Close();
      return script.KeepOpen();
    });
    std::vector<std::string> lines;
    for (int i = 0; i < LineCount; ++i) lines.push_back(servers[static_cast<std::size_t>(i / (LineCount / Hosts))]->Url("/" + std::to_string(i)));
    TBuildRun run(Options(16, 2));
    TRecord record;
    EXPECT_EQ(run.Run(lines, Recorder(record)), lines.size());
    EXPECT_EQ(record.Lines, Expected(lines));
    int connections = 0;
    for (const auto& server : servers) {
      EXPECT_EQ(server->Requests().size(), static_cast<std::size_t>(LineCount / Hosts));
      connections += server->Connections();
      if (!closeEverySecond) {
        EXPECT_LE(server->MostOpenAtOnce(), 2) << server->Host();
      }
    }
    if (!closeEverySecond) {
      EXPECT_LE(connections, 2 * Hosts);
    }
  }
}

// The same over real sockets with closed connections: a loopback server
// whose answers arrive in a shuffled order.
TEST(BuildRunLoopback, ShuffledAnswersComeOutInInputOrder) {
  constexpr int LineCount = 16;
  std::vector<int> pauses(LineCount);
  for (int i = 0; i < LineCount; ++i) pauses[static_cast<std::size_t>(i)] = (i % 8) * 15;
  std::shuffle(pauses.begin(), pauses.end(), std::mt19937(11));
  TScriptedServer server([&](const std::string& request) {
    const int n = PathNumber(request);
    return TScript().Pause(pauses.at(static_cast<std::size_t>(n))).Send(Answer("page " + std::to_string(n), true)).Close();
  });
  std::vector<std::string> lines;
  for (int i = 0; i < LineCount; ++i) lines.push_back(server.Url("/" + std::to_string(i)));
  TBuildRun run(Options(8));
  std::vector<std::string> seen;
  EXPECT_EQ(run.Run(lines, [&](std::size_t, const std::string& line) { seen.push_back(line); }), lines.size());
  EXPECT_EQ(seen, Expected(lines));
  EXPECT_EQ(server.Connections(), LineCount);
}

// The run keeps the connections a server leaves open: 64 https addresses on
// one host, 8 at once, need 8 connections (and handshakes), not 64.
TEST(BuildRunLoopback, ConnectionsAreReusedWithinARun) {
  const auto& certs = testsupport::TTestCerts::Shared();
  TScriptedServer server(
      [](const std::string& request) {
        return TScript().Send(Answer("page " + std::to_string(PathNumber(request)))).KeepOpen();
      },
      {.CertFile = certs.Trusted().CertFile, .KeyFile = certs.Trusted().KeyFile});
  std::vector<std::string> lines;
  for (int i = 0; i < 64; ++i) lines.push_back("https://localhost:" + std::to_string(server.Port()) + "/" + std::to_string(i));
  TBuildOptions options = Options(8);
  options.Template = "#TITLE#";
  options.Transport.CaFile = certs.CaFile();
  TBuildRun run(options);
  std::vector<std::string> seen;
  EXPECT_EQ(run.Run(lines, [&](std::size_t, const std::string& line) { seen.push_back(line); }), lines.size());
  ASSERT_EQ(seen.size(), lines.size());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], "page " + std::to_string(i));
  EXPECT_EQ(server.Requests().size(), 64u);
  EXPECT_LE(server.Connections(), 8);
}

// An address's deadline starts at its first request and covers its own
// requests only: one at a time, each address a redirection and a page of
// 300 ms each (600 ms), four of them (2.4 s) under a deadline of 2 s.
TEST(BuildRunLoopback, EachAddressHasADeadlineOfItsOwn) {
  TScriptedServer server([](const std::string& request) {
    const int n = PathNumber(request);
    if (n < 100) {
      return TScript()
          .Pause(300)
          .Send("HTTP/1.1 302 Found\r\nLocation: /" + std::to_string(n + 100) + "\r\nContent-Length: 0\r\n\r\n")
          .KeepOpen();
    }
    return TScript().Pause(300).Send(Answer("page " + std::to_string(n - 100))).KeepOpen();
  });
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) lines.push_back(server.Url("/" + std::to_string(i)));
  TBuildOptions options = Options(1);
  options.Template = "#TITLE#";
  options.Transport.DeadlineMs = 2000;
  TBuildRun run(options);
  std::vector<std::string> seen;
  EXPECT_EQ(run.Run(lines, [&](std::size_t, const std::string& line) { seen.push_back(line); }), lines.size());
  EXPECT_EQ(seen, (std::vector<std::string>{"page 0", "page 1", "page 2", "page 3"}));
}

}  // namespace
}  // namespace tagloom
