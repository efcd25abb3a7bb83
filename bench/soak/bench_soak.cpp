// Peak memory of tagloom-cli over long runs on loopback with a tenth of the
// servers misbehaving: 250 addresses against 2,000 of the same mix. A run that
// keeps what it no longer needs grows with the list; a flat one stays near 1x.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/misbehaving_mix.h"
#include "tests/support/test_certs.h"

namespace {

long PeakFor(const testsupport::MisbehavingMix& server, int count, const std::string& dir,
             bool& linesOk) {
  const auto mix = server.MakeMix(count);
  const std::string list = dir + "/urls-" + std::to_string(count) + ".txt";
  {
    std::ofstream out(list);
    for (const auto& a : mix) out << a.Url << "\n";
  }
  const auto r = testsupport::RunProgram(
      {TAGLOOM_CLI_PATH, "--settings", dir + "/none.ini", "--no-date", "--template", "#TITLE#",
       "--jobs", "16", "--timeout", "1", list},
      dir + "/out.txt");
  std::string expected;
  for (const auto& a : mix) expected += a.ExpectedLine + "\n";
  linesOk = linesOk && r.ExitStatus == 0 && r.Output == expected;
  return r.PeakKiB;
}

}  // namespace

int main() {
  testsupport::MisbehavingMix server;
  const std::string dir = testsupport::MakeTempDir("tagloom-bench-soak-");
  // An empty settings file: the runs must not depend on a Tagloom.ini beside the binary.
  std::ofstream(dir + "/none.ini").flush();
  bool linesOk = true;
  const long small = PeakFor(server, 250, dir, linesOk);
  const long large = PeakFor(server, 2000, dir, linesOk);
  std::filesystem::remove_all(dir);
  std::printf("tagloom-cli peak resident size: 250 addresses %ld KiB, 2000 addresses %ld KiB\n",
              small, large);
  std::printf("ratio 2000/250: %.2fx (flat is 1x; every line in order: %s)\n",
              small > 0 ? static_cast<double>(large) / static_cast<double>(small) : 0.0,
              linesOk ? "yes" : "NO");
  return linesOk ? 0 : 1;
}
