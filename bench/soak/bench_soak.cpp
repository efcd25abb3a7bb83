// Peak memory of tagloom-cli over long runs on loopback: 250 against 4,000
// good pages, and 250 against 2,000 and 4,000 addresses of which a tenth
// misbehave. A run that keeps what it no longer needs grows with the list; a
// flat one is bounded by what its 16 workers hold at once. With misbehaving
// servers that bound is higher (an endless answer is held up to its 1 MiB cap,
// with its decoded copies), and the peak depends on how many such answers
// happen to be in flight together, not on the length of the list.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/misbehaving_mix.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"

namespace {

long PeakFor(const testsupport::TMisbehavingMix& server, int count, int badOneIn,
             const std::string& dir, bool& linesOk) {
  const auto mix = server.MakeMix(count, badOneIn);
  const std::string list = dir + "/urls.txt";
  {
    std::ofstream out(list);
    for (const auto& a : mix) out << a.Url << "\n";
  }
  const auto r = testsupport::RunProgram(
      {TAGLOOM_CLI_PATH, "--no-cache", "--settings", dir + "/none.ini", "--no-date", "--template", "#TITLE#",
       "--jobs", "16", "--timeout", "1", list},
      dir + "/out.txt");
  std::string expected;
  for (const auto& a : mix) expected += a.ExpectedLine + "\n";
  linesOk = linesOk && r.ExitStatus == 0 && r.Output == expected;
  return r.PeakKiB;
}

}  // namespace

int main() {
  testsupport::TMisbehavingMix server;
  const std::string dir = testsupport::MakeTempDir("tagloom-bench-soak-");
  // An empty settings file: the runs must not depend on a Tagloom.ini beside the binary.
  std::ofstream(dir + "/none.ini").flush();
  bool linesOk = true;
  const long goodSmall = PeakFor(server, 250, 0, dir, linesOk);
  const long goodLarge = PeakFor(server, 4000, 0, dir, linesOk);
  const long small = PeakFor(server, 250, 10, dir, linesOk);
  const long large = PeakFor(server, 2000, 10, dir, linesOk);
  const long larger = PeakFor(server, 4000, 10, dir, linesOk);
  std::filesystem::remove_all(dir);
  auto ratio = [](long peak, long base) {
    return base > 0 ? static_cast<double>(peak) / static_cast<double>(base) : 0.0;
  };
  std::printf("tagloom-cli peak resident size, good pages only: 250 addresses %ld KiB, "
              "4000 addresses %ld KiB: %.2fx (growing with the list: 16x)\n",
              goodSmall, goodLarge, ratio(goodLarge, goodSmall));
  std::printf("with a tenth misbehaving: 250 addresses %ld KiB, 2000 %ld KiB, 4000 %ld KiB: "
              "%.2fx, %.2fx (growing with the list: 8x, 16x)\n",
              small, large, larger, ratio(large, small), ratio(larger, small));
  std::printf("every line in order: %s\n", linesOk ? "yes" : "NO");
  return linesOk ? 0 : 1;
}
