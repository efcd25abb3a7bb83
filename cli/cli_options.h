#pragma once
// The command line of tagloom-cli: a table of options, each with the change it
// makes to TCliOptions. A new option is a new row of that table.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "buildrun/build_run.h"

namespace tagloom {

struct TCliOptions {
  TBuildOptions Build;             // template, output line, jobs, time-outs
  std::vector<std::string> Files;  // files, addresses and "-" in order; empty: standard input
  std::vector<std::size_t> LinkDocuments;  // the entries of Files that --links named, ascending
  std::string OutputFile;          // --output; empty: standard output
  bool Quiet = false;              // no progress bar
  bool Strict = false;             // answers of 400 and above count as failed lines
  bool Json = false;               // --json: a blank line gives no line at all
  std::string CacheFile;           // --cache; empty: the program's page cache
  bool NoCache = false;            // --no-cache: neither read nor write records
  bool Help = false;
  bool Version = false;
};

// A command line that cannot be run: unknown option, missing or bad value,
// unreadable file. tagloom-cli reports it and exits with status 2.
class EUsageError : public std::runtime_error {
 public:
  explicit EUsageError(const std::string& message) : std::runtime_error(message) {}
};

// The arguments after the program name. Raises EUsageError. Without
// --settings the templates, date options and format come from
// `defaultSettings` when that names a file that is there.
TCliOptions ParseCommandLine(const std::vector<std::string>& args,
                             const std::string& defaultSettings = {});

// The text of --help, no line wider than 80 columns.
std::string UsageText();

// A proxy libcurl takes as meant: http://, https://, socks4://, socks4a://,
// socks5:// or socks5h:// (any case) with a host, or a bare host:port (an
// http proxy), each with an optional port and final "/".
bool IsProxyAddress(std::string_view proxy);

// --timeout: the receive time-out is the value given; the connection time-out
// and the deadline of one address keep their default proportions to it
// (2/3 and 2 times), so a shorter receive time-out shortens them as well.
void SetTimeouts(http::TTransportOptions& transport, double seconds);

}  // namespace tagloom
