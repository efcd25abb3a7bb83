#pragma once
// A loopback server for long runs: it answers "/ok/N" with a page titled
// "Page N" and misbehaves on "/bad/KIND/N" (trickle, hold, reset, garbage,
// endless stream). MakeMix picks a seeded random tenth of N addresses to
// misbehave and gives each address with the line a build run must give for it
// under the template "#TITLE#" without a date.

#include <string>
#include <vector>

#include "tests/support/scripted_server.h"

namespace testsupport {

class TMisbehavingMix {
 public:
  TMisbehavingMix();

  struct TAddress {
    std::string Url;
    std::string ExpectedLine;  // "Page N", or the address itself where no title comes
  };
  // `count` addresses, one in `badOneIn` of them (seeded, so every run is the
  // same) bad; none with 0.
  std::vector<TAddress> MakeMix(int count, int badOneIn = 10, unsigned seed = 20261222) const;

  const TScriptedServer& Server() const { return FServer; }

 private:
  TScriptedServer FServer;
};

// Runs a program with its standard output in `outFile`; gives its exit status
// (128 + signal when killed) and its peak resident size.
struct TProcessResult {
  int ExitStatus = -1;
  long PeakKiB = 0;
  std::string Output;
};
TProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& outFile);

}  // namespace testsupport
