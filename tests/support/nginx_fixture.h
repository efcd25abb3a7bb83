#pragma once
// Debian's nginx (/usr/sbin/nginx) started by a test on free loopback ports,
// with a generated configuration in a temporary folder, and stopped (and the
// folder removed) by the destructor.
//
//   testsupport::TNginxFixture nginx({
//       {.Match = "= /euc.html", .ContentType = "text/html; charset=EUC-JP"},
//       {.Match = "= /old", .ReturnCode = 301, .ReturnTarget = "/euc.html"},
//   }, {.Tls = &testsupport::TTestCerts::Shared().Trusted()});
//   nginx.WriteFile("euc.html", bytes);
//   ... fetch nginx.HttpUrl("/euc.html") or nginx.HttpsUrl("/euc.html") ...
//
// Files outside every location are served with nginx's "text/html" for
// .html/.htm and "application/octet-stream" otherwise. nginx runs as one
// process (no workers), logs errors to ErrorLog() and keeps idle connections
// open for KeepaliveSeconds, as a real server does.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_certs.h"

namespace testsupport {

struct TNginxLocation {
  // The text after "location", e.g. "= /page.html", "/dir/", "~ \.sjis$".
  std::string Match = {};
  // The Content-Type header exactly as sent; empty: the server's default.
  std::string ContentType = {};
  // Sends no Content-Type header at all (wins over ContentType).
  bool NoContentType = false;
  // Further header lines (name, value), sent with every status.
  std::vector<std::pair<std::string, std::string>> Headers = {};
  // Non-zero: answers with this status and target (`return code target;`),
  // e.g. 301/302 with an absolute or relative address, or 200 with a text.
  int ReturnCode = 0;
  std::string ReturnTarget = {};
};

struct TNginxOptions {
  const TCertPair* Tls = nullptr;  // set: an https port as well
  int KeepaliveSeconds = 75;       // nginx's own default
};

class TNginxFixture {
 public:
  // Starts nginx and waits until it accepts; throws std::runtime_error with
  // the error log's text when it does not start.
  explicit TNginxFixture(std::vector<TNginxLocation> locations = {}, TNginxOptions options = {});
  ~TNginxFixture();
  TNginxFixture(const TNginxFixture&) = delete;
  TNginxFixture& operator=(const TNginxFixture&) = delete;

  // Writes `bytes` to the document root at `relativePath` (folders are made).
  void WriteFile(const std::string& relativePath, const std::string& bytes) const;

  const std::string& DocRoot() const { return FDocRoot; }
  std::string ErrorLog() const;  // the error log's text so far

  std::uint16_t HttpPort() const { return FHttpPort; }
  std::uint16_t HttpsPort() const { return FHttpsPort; }  // 0 without TLS
  // "http://127.0.0.1:PORT" + path.
  std::string HttpUrl(const std::string& path = "/") const;
  // "https://localhost:PORT" + path (the certificates name localhost).
  std::string HttpsUrl(const std::string& path = "/") const;

 private:
  void WriteConfig(const std::vector<TNginxLocation>& locations, const TNginxOptions& options);
  bool Launch();
  void Terminate();

  std::string FDir;
  std::string FDocRoot;
  std::uint16_t FHttpPort = 0;
  std::uint16_t FHttpsPort = 0;
  pid_t FPid = -1;
};

}  // namespace testsupport
