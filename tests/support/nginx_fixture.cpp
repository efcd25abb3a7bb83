/*
 * Runs a real nginx as a child process for as long as one fixture object lives. The constructor
 * picks ports, writes the configuration and launches nginx, and starts over when a port was taken
 * meanwhile. FPid is positive while there is a child to stop and -1 otherwise. Configuration,
 * logs, temp files and document root share one folder, so the destructor stops nginx before it
 * removes that folder.
 */
#include "tests/support/nginx_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/scripted_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

extern char** environ;

namespace testsupport {

namespace {

const char* const NginxPath = "/usr/sbin/nginx";
constexpr int StartWaitMs = 5000;
constexpr int StopWaitMs = 3000;

// A double-quoted nginx string.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Only these two characters get a backslash: a"b\c becomes "a\"b\\c". A $ passes unchanged, so
    // nginx expands variables in directives that take them, such as return.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The kernel completes a connect as soon as the port listens, so success does not depend on nginx
// having accepted yet.
bool Accepts(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

TNginxFixture::TNginxFixture(std::vector<TNginxLocation> locations, TNginxOptions options)
    : FDir(MakeTempDir("tagloom-nginx-")), FDocRoot(FDir + "/www") {
  std::filesystem::create_directories(FDocRoot);
  std::filesystem::create_directories(FDir + "/tmp");
  // A port taken from the system may be taken again before nginx binds it;
  // then nginx exits at once and a new pair of ports is tried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    FHttpPort = FreeLoopbackPort();
    FHttpsPort = options.Tls ? FreeLoopbackPort() : 0;
    // Each call releases its port before returning, so the second may get the same number. Without
    // TLS the https port is 0 and never matches.
    if (FHttpsPort == FHttpPort) continue;
    WriteConfig(locations, options);
    if (Launch()) return;
    // Only a port clash can go away with new ports; a bad configuration would fail again the same
    // way.
    if (ErrorLog().find("Address already in use") == std::string::npos) break;
  }
  std::string log = ErrorLog();
  std::error_code ignored;
  std::filesystem::remove_all(FDir, ignored);
  throw std::runtime_error("NginxFixture: nginx did not start: " + log);
}

TNginxFixture::~TNginxFixture() {
  Terminate();
  std::error_code ignored;
  std::filesystem::remove_all(FDir, ignored);
}

void TNginxFixture::WriteConfig(const std::vector<TNginxLocation>& locations,
                               const TNginxOptions& options) {
  std::ofstream conf(FDir + "/nginx.conf", std::ios::trunc);
  // With daemon off nginx stays the process that was spawned, so FPid keeps naming it and a
  // SIGTERM to it is enough.
  conf << "daemon off;\n"
          "master_process off;\n"
          "pid "
       << Quoted(FDir + "/nginx.pid") << ";\n"
       << "error_log " << Quoted(FDir + "/error.log") << " info;\n"
       << "events { worker_connections 64; }\n"
          "http {\n"
          "  access_log off;\n";
  // nginx creates these folders at start but not their parent, which the constructor has made; its
  // built-in paths may not be writable here.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    conf << "  " << temp << "_temp_path " << Quoted(FDir + "/tmp/" + temp) << ";\n";
  }
  conf << "  types { text/html html htm; }\n"
          "  default_type application/octet-stream;\n"
          "  keepalive_timeout "
       << options.KeepaliveSeconds << ";\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << FHttpPort << ";\n";
  if (options.Tls) {
    conf << "    listen 127.0.0.1:" << FHttpsPort << " ssl;\n"
         << "    ssl_certificate " << Quoted(options.Tls->CertFile) << ";\n"
         << "    ssl_certificate_key " << Quoted(options.Tls->KeyFile) << ";\n";
  }
  conf << "    server_name localhost;\n"
       << "    root " << Quoted(FDocRoot) << ";\n";
  for (const auto& location : locations) {
    conf << "    location " << location.Match << " {\n";
    if (location.NoContentType) {
      conf << "      types { }\n      default_type \"\";\n";
    } else if (!location.ContentType.empty()) {
      conf << "      types { }\n      default_type " << Quoted(location.ContentType) << ";\n";
    }
    for (const auto& [name, value] : location.Headers) {
      conf << "      add_header " << Quoted(name) << " " << Quoted(value) << " always;\n";
    }
    if (location.ReturnCode != 0) {
      conf << "      return " << location.ReturnCode << " " << Quoted(location.ReturnTarget)
           << ";\n";
    }
    conf << "    }\n";
  }
  conf << "  }\n}\n";
}

// True means a running nginx that accepts on its ports; on false no child is left, so the
// constructor can call it again.
bool TNginxFixture::Launch() {
  std::filesystem::remove(FDir + "/error.log");
  std::string prefix = FDir + "/";
  std::string config = FDir + "/nginx.conf";
  std::string errorLog = FDir + "/error.log";
  std::string output = FDir + "/output.log";
  std::vector<std::string> args = {NginxPath, "-p", prefix, "-c", config, "-e", errorLog};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = posix_spawn(&FPid, NginxPath, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    FPid = -1;
    return false;
  }

  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(StartWaitMs)) {
    int status;
    // Look for an early exit before probing. The child is reaped here, so its pid must be
    // forgotten and not signalled later.
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      return false;
    }
    if (Accepts(FHttpPort) && (FHttpsPort == 0 || Accepts(FHttpsPort))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Terminate();
  return false;
}

void TNginxFixture::Terminate() {
  // kill takes 0 and negative pids as groups or as every process it may signal, so -1 must not
  // reach it.
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  auto start = std::chrono::steady_clock::now();
  int status;
  // Poll for up to 3000 ms, then use SIGKILL, which cannot be ignored, so the blocking waitpid
  // after it returns.
  while (waitpid(FPid, &status, WNOHANG) != FPid) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(StopWaitMs)) {
      kill(FPid, SIGKILL);
      waitpid(FPid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FPid = -1;
}

void TNginxFixture::WriteFile(const std::string& relativePath, const std::string& bytes) const {
  // relativePath must not begin with a slash: the path operator would then drop FDocRoot and name
  // a file from the filesystem root.
  std::filesystem::path path = std::filesystem::path(FDocRoot) / relativePath;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("NginxFixture: cannot write " + path.string());
}

std::string TNginxFixture::ErrorLog() const {
  // output.log holds what nginx prints to stderr, so start-up messages that miss error.log are
  // included.
  return ReadFile(FDir + "/error.log") + ReadFile(FDir + "/output.log");
}

std::string TNginxFixture::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FHttpPort) + path;
}

std::string TNginxFixture::HttpsUrl(const std::string& path) const {
  return "https://localhost:" + std::to_string(FHttpsPort) + path;
}

}  // namespace testsupport
