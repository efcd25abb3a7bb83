// A name server that never answers. Each test gives the resolver a
// resolv.conf of its own in a private mount namespace (so the system's name
// servers are never asked), naming a silent server on a loopback address of
// its own. The system's resolver configuration otherwise stays in force.
// Needs root for the namespace and for port 53; skipped without.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "retrieval/page_info.h"
#include "tests/support/misbehaving_mix.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"

namespace {

using Clock = std::chrono::steady_clock;

// A loopback address of this process's own, so that copies of the test
// running at once do not meet.
std::string OwnLoopbackAddress() {
  const unsigned pid = static_cast<unsigned>(getpid());
  return "127.53." + std::to_string(1 + (pid >> 8) % 254) + "." + std::to_string(1 + pid % 254);
}

// Reads queries on UDP port 53 and never answers; counts the distinct
// queries and tells `onQuery` of each.
class TSilentNameServer {
 public:
  explicit TSilentNameServer(const std::string& address, std::function<void()> onQuery = {})
      : FOnQuery(std::move(onQuery)) {
    FFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (FFd >= 0) close(FFd);
      FFd = -1;
      return;
    }
    FThread = std::thread([this] { Listen(); });
  }
  ~TSilentNameServer() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FFd >= 0) close(FFd);
  }
  bool Listening() const { return FFd >= 0; }
  std::size_t Queries() {
    std::lock_guard lock(FMutex);
    return FIds.size();
  }

 private:
  void Listen() {
    while (!FStop) {
      pollfd p{FFd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      unsigned char packet[1500];
      const ssize_t n = recv(FFd, packet, sizeof packet, 0);
      if (n < 12) continue;
      {
        std::lock_guard lock(FMutex);
        // The id and the question (name, type): one entry a query, retries aside.
        FIds.insert(std::string(reinterpret_cast<char*>(packet), 2) +
                    std::string(reinterpret_cast<char*>(packet) + 12, static_cast<std::size_t>(n) - 12));
      }
      if (FOnQuery) FOnQuery();
    }
  }

  int FFd = -1;
  std::function<void()> FOnQuery;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  std::mutex FMutex;
  std::set<std::string> FIds;
};

class SilentNameServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace and port 53";
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace here";
    FDir = testsupport::MakeTempDir("tagloom-dns-");
    FAddress = OwnLoopbackAddress();
    std::ofstream(FDir + "/resolv.conf") << "nameserver " << FAddress << "\noptions timeout:5 attempts:2\n";
  }
  void TearDown() override {
    if (!FDir.empty()) std::filesystem::remove_all(FDir);
  }

  // Runs tagloom-cli over `lines` with this test's resolv.conf; its exit
  // status, standard output and standard error.
  struct TRun {
    int Status;
    std::string Out, Err;
  };
  TRun RunCli(const std::vector<std::string>& lines) const {
    std::ofstream(FDir + "/none.ini").flush();
    {
      std::ofstream list(FDir + "/urls.txt");
      for (const std::string& line : lines) list << line << "\n";
    }
    const std::string command = "unshare -m sh -c 'mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"' " +
                                FDir + "/resolv.conf " TAGLOOM_CLI " --no-cache --settings " + FDir +
                                "/none.ini --no-date --template '#URL#' --timeout 2 " + FDir + "/urls.txt > " +
                                FDir + "/out.txt 2> " + FDir + "/err.txt";
    TRun run{std::system(command.c_str()), {}, {}};
    std::ifstream out(FDir + "/out.txt"), err(FDir + "/err.txt");
    std::stringstream outStream, errStream;
    outStream << out.rdbuf();
    errStream << err.rdbuf();
    run.Out = outStream.str();
    run.Err = errStream.str();
    return run;
  }

  std::string FDir;
  std::string FAddress;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// With --timeout 2 (a connect time-out of 1.3 s, 4 s for one address), an
// address on a name that does not resolve ends within 5 s, and sixteen of
// them cost one look-up, not sixteen.
TEST_F(SilentNameServer, CommandLineEndsWithinItsTimeOutAndLooksUpOnce) {
  TSilentNameServer server(FAddress);
  if (!server.Listening()) GTEST_SKIP() << "cannot listen on " << FAddress << ":53";
  std::vector<std::string> lines;
  for (int i = 0; i < 16; ++i) lines.push_back("http://silent.test/" + std::to_string(i));
  const auto start = Clock::now();
  const TRun run = RunCli(lines);
  EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 1) << run.Status;  // every line failed
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 16);
  EXPECT_EQ(run.Err, "tagloom-cli: 16 of 16 lines failed: 16 timed out\n");
  // One look-up asks for the IPv4 and the IPv6 address.
  EXPECT_GE(server.Queries(), 1u);
  EXPECT_LE(server.Queries(), 2u);
}

// Nothing listens where the name server should be: the look-up fails at
// once, and says so.
TEST_F(SilentNameServer, AbsentNameServerFailsTheLookUp) {
  const TRun run = RunCli({"http://absent.test/1", "https://absent.test/2"});
  EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 1) << run.Status;
  EXPECT_EQ(run.Out, "http://absent.test/1\nhttps://absent.test/2\n");
  EXPECT_EQ(run.Err, "tagloom-cli: 2 of 2 lines failed: 2 look-up failed\n");
}

// The silent server's first query is the event that cancels: the retrieval
// returns within a second, though the resolver would wait ten.
TEST_F(SilentNameServer, CancelEndsTheLookUp) {
  const std::string resolvConf = FDir + "/resolv.conf";
  const pid_t child = fork();
  if (child == 0) {
    // A namespace of this process's own, so the bind mount stays in it.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
      _exit(10);
    }
    std::atomic<bool> cancel{false};
    std::atomic<long long> cancelledAt{0};
    TSilentNameServer server(FAddress, [&] {
      if (!cancel.exchange(true)) cancelledAt = Clock::now().time_since_epoch().count();
    });
    if (!server.Listening()) _exit(11);
    http::TTransportOptions options;
    options.ConnectTimeoutMs = 60000;
    options.DeadlineMs = 120000;
    options.Cancel = &cancel;
    tagloom::TPageRetriever retriever(options);
    tagloom::TPageInfo info;
    retriever.GetPageInfo("http://silent.test/", info);
    const auto returned = Clock::now().time_since_epoch().count();
    if (!cancel) _exit(12);
    if (info.Failure != http::TFailure::Cancelled) _exit(13);
    const double seconds = std::chrono::duration<double>(Clock::duration(returned - cancelledAt)).count();
    _exit(seconds < 1.0 ? 0 : 14);
  }
  ASSERT_GT(child, 0);
  // Bounded: a child that hangs is killed, and fails.
  int status = 0;
  const auto start = Clock::now();
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (SecondsSince(start) > 30) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the retrieval did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 11) GTEST_SKIP() << "cannot listen on " << FAddress << ":53";
  // 10: no namespace; 12: no query came; 13: not cancelled; 14: later than 1 s.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
