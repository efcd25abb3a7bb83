// The build run: input order under shuffled answers, the bounded pool, no
// line fetched twice, progress, and cancelling. The exchange is a fake that
// answers per host (no sockets) except in the loopback test at the end.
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
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

std::string Answer(const std::string& title) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head><title>" + title +
         "</title></head><body>";
}

// The host of an absolute address: between "//" and the next "/".
std::string HostOfUrl(const std::string& url) {
  std::string host, path;
  http::SplitUrl(url, host, path);
  return host;
}

// A fake exchange: each host answers after its own pause, or waits for a
// gate, or until the run is cancelled. It records what it saw.
class TFakeWeb {
 public:
  struct THost {
    std::chrono::milliseconds Pause{0};
    bool WaitForCancel = false;  // answers nothing; ends when Cancel is set
  };

  std::map<std::string, THost> Hosts;

  TExchange Exchange() {
    return [this](const http::TRequest& request, const http::TReceiveEvent& receiver,
                  const http::TTransportOptions& options) {
      return Serve(HostOfUrl(request.Url), receiver, options);
    };
  }

  int Fetches(const std::string& host) {
    std::lock_guard lock(FMutex);
    return FFetches[host];
  }
  int TotalFetches() {
    std::lock_guard lock(FMutex);
    int total = 0;
    for (const auto& [host, count] : FFetches) total += count;
    return total;
  }
  int MostAtOnce() {
    std::lock_guard lock(FMutex);
    return FMostAtOnce;
  }
  int EndedByCancel() { return FEndedByCancel.load(); }
  int EndedBySafetyLimit() { return FEndedBySafetyLimit.load(); }
  bool SawCancelFlag() { return FSawCancelFlag.load(); }
  int Finished() { return FFinished.load(); }

 private:
  http::TExchangeEnd Serve(const std::string& host, const http::TReceiveEvent& receiver,
                           const http::TTransportOptions& options) {
    const THost behaviour = Hosts.at(host);
    {
      std::lock_guard lock(FMutex);
      ++FFetches[host];
      FMostAtOnce = std::max(FMostAtOnce, ++FAtOnce);
    }
    if (options.Cancel != nullptr) FSawCancelFlag = true;
    bool answer = true;
    if (behaviour.WaitForCancel) {
      // Long enough that only Cancel ends it in a passing run.
      const auto limit = std::chrono::steady_clock::now() + 20s;
      while (!(options.Cancel != nullptr && options.Cancel->load())) {
        if (std::chrono::steady_clock::now() > limit) {
          ++FEndedBySafetyLimit;
          break;
        }
        std::this_thread::sleep_for(1ms);
      }
      ++FEndedByCancel;
      answer = false;
    } else {
      std::this_thread::sleep_for(behaviour.Pause);
    }
    if (answer) {
      const std::string bytes = Answer("page of " + host);
      receiver(bytes.data(), static_cast<int>(bytes.size()));
      ++FFinished;
    }
    std::lock_guard lock(FMutex);
    --FAtOnce;
    return http::TExchangeEnd{answer ? http::TFailure::None : http::TFailure::Cancelled, "", true};
  }

  std::mutex FMutex;
  std::map<std::string, int> FFetches;
  int FAtOnce = 0;
  int FMostAtOnce = 0;
  std::atomic<int> FEndedByCancel{0};
  std::atomic<int> FEndedBySafetyLimit{0};
  std::atomic<bool> FSawCancelFlag{false};
  std::atomic<int> FFinished{0};
};

std::string HostOf(int i) { return "host" + std::to_string(i); }
std::string LineOf(int i) { return "http://" + HostOf(i) + "/"; }

TBuildOptions Options(int jobs, TExchange exchange) {
  TBuildOptions options;
  options.Template = "#URL# #TITLE#";
  options.Output.NotDate = true;
  options.Jobs = jobs;
  options.Exchange = std::move(exchange);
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

class BuildRunJobsTest : public ::testing::TestWithParam<int> {};

TEST_P(BuildRunJobsTest, ShuffledAnswersComeOutInInputOrder) {
  const int jobs = GetParam();
  constexpr int LineCount = 24;
  TFakeWeb web;
  std::vector<int> pauses(LineCount);
  for (int i = 0; i < LineCount; ++i) pauses[static_cast<std::size_t>(i)] = (i % 6) * 4;
  std::shuffle(pauses.begin(), pauses.end(), std::mt19937(7));
  std::vector<std::string> lines;
  for (int i = 0; i < LineCount; ++i) {
    web.Hosts[HostOf(i)].Pause = std::chrono::milliseconds(pauses[static_cast<std::size_t>(i)]);
    lines.push_back(LineOf(i));
  }

  TBuildRun run(Options(jobs, web.Exchange()));
  TRecord record;
  record.Thread = std::this_thread::get_id();
  const std::size_t handed = run.Run(lines, Recorder(record), [&](std::size_t done, std::size_t given,
                                                                  const std::string& address) {
    record.Done.push_back(done);
    EXPECT_EQ(given, lines.size());
    EXPECT_NE(std::find(lines.begin(), lines.end(), address), lines.end());
    record.OtherThread = record.OtherThread || std::this_thread::get_id() != record.Thread;
  });

  EXPECT_EQ(handed, lines.size());
  ASSERT_EQ(record.Lines.size(), lines.size());
  for (int i = 0; i < LineCount; ++i) {
    EXPECT_EQ(record.Indexes[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
    EXPECT_EQ(record.Lines[static_cast<std::size_t>(i)], LineOf(i) + " page of " + HostOf(i));
    EXPECT_EQ(web.Fetches(HostOf(i)), 1) << "line " << i;
  }
  std::vector<std::size_t> expectedDone(lines.size());
  for (std::size_t i = 0; i < expectedDone.size(); ++i) expectedDone[i] = i + 1;
  EXPECT_EQ(record.Done, expectedDone);
  EXPECT_FALSE(record.OtherThread) << "a callback ran on a worker thread";
  EXPECT_LE(web.MostAtOnce(), jobs);
  if (jobs == 1) {
    EXPECT_EQ(web.MostAtOnce(), 1);
  } else {
    EXPECT_GT(web.MostAtOnce(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, BuildRunJobsTest, ::testing::Values(1, 4, 8, 64));

TEST(BuildRun, HandsOutALineBeforeLaterLinesAreDone) {
  // Line 1 cannot finish before line 0 has been handed out: a run that held
  // the output back until the end would leave the gate shut.
  std::mutex mutex;
  std::condition_variable changed;
  bool firstHandedOut = false;
  bool gateOpenedByLine = false;
  TExchange exchange = [&](const http::TRequest& request, const http::TReceiveEvent& receiver,
                           const http::TTransportOptions&) {
    const std::string host = HostOfUrl(request.Url);
    if (host == HostOf(1)) {
      std::unique_lock lock(mutex);
      gateOpenedByLine = changed.wait_for(lock, 10s, [&] { return firstHandedOut; });
    }
    const std::string bytes = Answer(host);
    receiver(bytes.data(), static_cast<int>(bytes.size()));
    return http::TExchangeEnd{http::TFailure::None, "", true};
  };
  TBuildRun run(Options(2, exchange));
  std::vector<std::string> seen;
  run.Run({LineOf(0), LineOf(1)}, [&](std::size_t index, const std::string& line) {
    seen.push_back(line);
    if (index == 0) {
      std::lock_guard lock(mutex);
      firstHandedOut = true;
      changed.notify_all();
    }
  });
  EXPECT_TRUE(gateOpenedByLine);
  EXPECT_EQ(seen, (std::vector<std::string>{LineOf(0) + " " + HostOf(0), LineOf(1) + " " + HostOf(1)}));
}

TEST(BuildRun, CancelEndsTheWorkersAndKeepsTheLinesDone) {
  // Lines 0, 1 and 3 answer at once; line 2 and every line from 4 on wait
  // until the run is cancelled.
  constexpr int LineCount = 40;
  constexpr int Jobs = 4;
  TFakeWeb web;
  std::vector<std::string> lines;
  for (int i = 0; i < LineCount; ++i) {
    web.Hosts[HostOf(i)].WaitForCancel = !(i == 0 || i == 1 || i == 3);
    lines.push_back(LineOf(i));
  }
  TBuildRun run(Options(Jobs, web.Exchange()));
  std::atomic<int> handedOut{0};
  std::thread canceller([&] {
    // Cancel from another thread once line 3 is done too and the workers
    // are all waiting.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while ((handedOut.load() < 2 || web.Finished() < 3 || web.TotalFetches() < Jobs + 3) &&
           std::chrono::steady_clock::now() < limit) {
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
  EXPECT_EQ(record.Lines, (std::vector<std::string>{LineOf(0) + " page of " + HostOf(0),
                                                   LineOf(1) + " page of " + HostOf(1)}));
  EXPECT_TRUE(web.SawCancelFlag());
  // Every waiting exchange was ended by Cancel, none by the fake's own limit,
  // and no worker took a new line after Cancel.
  EXPECT_EQ(web.EndedBySafetyLimit(), 0);
  EXPECT_EQ(web.EndedByCancel(), Jobs);
  EXPECT_EQ(web.TotalFetches(), Jobs + 3);
  for (int i = 0; i < LineCount; ++i) EXPECT_LE(web.Fetches(HostOf(i)), 1);
}

// A cancel that comes before the run's thread reaches Run still ends that run;
// the run after it is not cancelled.
TEST(BuildRun, CancelBeforeRunHoldsForThatRunOnly) {
  TFakeWeb web;
  web.Hosts[HostOf(0)] = {};
  TBuildRun run(Options(2, web.Exchange()));
  run.Cancel();
  std::vector<std::string> seen;
  auto onLine = [&](std::size_t, const std::string& line) { seen.push_back(line); };
  EXPECT_EQ(run.Run({LineOf(0)}, onLine), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(run.Cancelled());
  EXPECT_EQ(run.Run({LineOf(0)}, onLine), 1u);
  EXPECT_EQ(seen, std::vector<std::string>{LineOf(0) + " page of " + HostOf(0)});
}

TEST(BuildRun, EmptyListAndLinesThatAreNotAddresses) {
  TFakeWeb web;  // knows no host: any fetch would throw out of the fake
  TBuildRun run(Options(8, web.Exchange()));
  std::vector<std::string> seen;
  auto onLine = [&](std::size_t, const std::string& line) { seen.push_back(line); };
  EXPECT_EQ(run.Run({}, onLine), 0u);
  EXPECT_TRUE(seen.empty());
  // No request is made for these; each still yields its line.
  EXPECT_EQ(run.Run({"", "ftp://example.com/a&b", "  "}, onLine), 3u);
  // A blank line gives an empty line; another scheme keeps its address.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "ftp://example.com/a&b ftp://example.com/a&amp;b", ""}));
  EXPECT_EQ(web.TotalFetches(), 0);
}

// Fewer threads than jobs: the run goes on with those it has. Not one: Run
// raises, and the run object is ready for the next run.
TEST(BuildRun, RunsWithTheThreadsTheSystemGives) {
  TFakeWeb web;
  std::vector<std::string> lines, expected;
  for (int i = 0; i < 24; ++i) {
    web.Hosts[HostOf(i)].Pause = 1ms;
    lines.push_back(LineOf(i));
    expected.push_back(LineOf(i) + " page of " + HostOf(i));
  }
  TBuildRun run(Options(8, web.Exchange()));
  TRecord few;
  ThreadsLeft = 3;
  EXPECT_EQ(run.Run(lines, Recorder(few)), lines.size());
  ThreadsLeft = -1;
  EXPECT_EQ(few.Lines, expected);
  EXPECT_LE(web.MostAtOnce(), 3);

  TRecord none;
  ThreadsLeft = 0;
  EXPECT_THROW(run.Run(lines, Recorder(none)), std::system_error);
  ThreadsLeft = -1;
  EXPECT_TRUE(none.Lines.empty());
  TRecord again;
  EXPECT_EQ(run.Run(lines, Recorder(again)), lines.size());
  EXPECT_EQ(again.Lines, expected);
}

TEST(BuildRun, CallbackThatThrowsStopsTheRunCleanly) {
  TFakeWeb web;
  std::vector<std::string> lines;
  for (int i = 0; i < 16; ++i) {
    web.Hosts[HostOf(i)].Pause = 2ms;
    lines.push_back(LineOf(i));
  }
  TBuildRun run(Options(4, web.Exchange()));
  EXPECT_THROW(run.Run(lines, [](std::size_t index, const std::string&) {
    if (index == 3) throw std::runtime_error("stop");
  }),
               std::runtime_error);
  // The workers are gone and the run object is ready for the next run.
  EXPECT_FALSE(run.Cancelled());
  EXPECT_EQ(run.Run(lines, [](std::size_t, const std::string&) {}), lines.size());
}

// The same over real sockets: a loopback server whose answers arrive in a
// shuffled order.
TEST(BuildRunLoopback, ShuffledAnswersComeOutInInputOrder) {
  constexpr int LineCount = 16;
  std::vector<int> pauses(LineCount);
  for (int i = 0; i < LineCount; ++i) pauses[static_cast<std::size_t>(i)] = (i % 8) * 15;
  std::shuffle(pauses.begin(), pauses.end(), std::mt19937(11));
  testsupport::TScriptedServer server([&](const std::string& request) {
    // "GET /N HTTP/1.1": the pause and title of line N.
    const int n = std::stoi(request.substr(5));
    return testsupport::TScript()
        .Pause(pauses.at(static_cast<std::size_t>(n)))
        .Send(Answer("page " + std::to_string(n)))
        .Close();
  });
  std::vector<std::string> lines;
  for (int i = 0; i < LineCount; ++i) lines.push_back(server.Url("/" + std::to_string(i)));

  TBuildOptions options = Options(8, {});
  TBuildRun run(options);
  std::vector<std::string> seen;
  EXPECT_EQ(run.Run(lines, [&](std::size_t, const std::string& line) { seen.push_back(line); }),
            lines.size());
  ASSERT_EQ(seen.size(), lines.size());
  for (int i = 0; i < LineCount; ++i) {
    EXPECT_EQ(seen[static_cast<std::size_t>(i)], lines[static_cast<std::size_t>(i)] + " page " + std::to_string(i));
  }
  EXPECT_EQ(server.Connections(), LineCount);
}

// Each worker keeps the connection a server leaves open for its next
// address: 64 https addresses on one host with 8 workers need at most 16
// connections (and handshakes), not 64.
TEST(BuildRunLoopback, ConnectionsAreReusedWithinARun) {
  const auto& certs = testsupport::TTestCerts::Shared();
  testsupport::TScriptedServer server(
      [](const std::string& request) {
        const std::string page = "<title>page " + request.substr(5, request.find(' ', 5) - 5) + "</title><body>rest";
        return testsupport::TScript()
            .Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page)
            .KeepOpen();
      },
      {.CertFile = certs.Trusted().CertFile, .KeyFile = certs.Trusted().KeyFile});
  std::vector<std::string> lines;
  for (int i = 0; i < 64; ++i) lines.push_back("https://localhost:" + std::to_string(server.Port()) + "/" + std::to_string(i));
  TBuildOptions options = Options(8, {});
  options.Template = "#TITLE#";
  options.Transport.CaFile = certs.CaFile();
  TBuildRun run(options);
  std::vector<std::string> seen;
  EXPECT_EQ(run.Run(lines, [&](std::size_t, const std::string& line) { seen.push_back(line); }), lines.size());
  ASSERT_EQ(seen.size(), lines.size());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], "page " + std::to_string(i));
  EXPECT_EQ(server.Requests().size(), 64u);
  EXPECT_LE(server.Connections(), 16);
}

}  // namespace
}  // namespace tagloom
