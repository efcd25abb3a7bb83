// A long build run through tagloom-cli: 2,000 addresses on loopback, of which a
// random tenth misbehave (trickle, hold, reset, garbage, endless stream). Every
// line must come out, in input order, and the process must end cleanly (under
// AddressSanitizer that includes LeakSanitizer's verdict at exit).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/misbehaving_mix.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace {

TEST(Soak, TwoThousandAddressesThroughTheCommandLine) {
  testsupport::TMisbehavingMix server;
  const auto mix = server.MakeMix(2000);
  const testsupport::TTempDir scratch;  // removed however the test ends
  const std::string dir = scratch.Path().string();
  // An empty settings file: the run must not depend on a Tagloom.ini lying beside the binary.
  std::ofstream(dir + "/none.ini").flush();
  {
    std::ofstream list(dir + "/urls.txt");
    for (const auto& a : mix) list << a.Url << "\n";
  }
  const auto r = testsupport::RunProgram(
      {TAGLOOM_CLI, "--no-cache", "--settings", dir + "/none.ini", "--no-date", "--template", "#TITLE#",
       "--jobs", "16", "--timeout", "1", dir + "/urls.txt"},
      dir + "/out.txt");
  std::printf("soak: %zu addresses, peak resident size of tagloom-cli %ld KiB\n", mix.size(),
              r.PeakKiB);
  // The misbehaving servers' lines failed; the output is still complete.
  ASSERT_EQ(r.ExitStatus, 1);
  std::vector<std::string> lines;
  std::istringstream in(r.Output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), mix.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    ASSERT_EQ(lines[i], mix[i].ExpectedLine) << "line " << i;
}

}  // namespace
