// Stores records into a page cache and writes "stored N" to standard output
// after each has been committed, so a test knows what must survive when it
// kills this process. Usage: pagecache_writer CACHE PREFIX COUNT [--wait]
// (--wait: start only after a line on standard input).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "pagecache/page_cache.h"
#include "tests/pagecache/sample_records.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pagecache_writer CACHE PREFIX COUNT [--wait]\n");
    return 2;
  }
  const std::string prefix = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  tagloom::TCacheOpening opening = tagloom::TPageCache::Open(argv[1]);
  if (!opening.Cache) {
    std::printf("no cache: %s\n",
                opening.Warnings.empty() ? "?" : tagloom::DescribeCacheWarning(opening.Warnings[0]).c_str());
    return 3;
  }
  tagloom::TPageCache& cache = *opening.Cache;
  std::printf("ready\n");
  std::fflush(stdout);
  if (argc > 4 && std::string(argv[4]) == "--wait") {
    std::string go;
    if (!std::getline(std::cin, go)) return 2;
  }
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  for (long i = 0; i < count; ++i) {
    const std::string key = prefix + std::to_string(i);
    if (!cache.Store(key, pagecache_test::SampleRecord(key, now))) {
      const auto warnings = cache.Warnings();
      std::printf("failed %ld: %s\n", i, warnings.empty() ? "?" : tagloom::DescribeCacheWarning(warnings[0]).c_str());
      return 4;
    }
    // Renewals and prunings among the stores, so a kill meets every kind of write.
    if (i % 7 == 6) cache.Renew(prefix + std::to_string(i / 2), {}, now);
    if (i % 50 == 49) cache.Prune(now);
    std::printf("stored %ld\n", i);
    std::fflush(stdout);
  }
  if (!cache.Warnings().empty()) {
    std::printf("warning: %s\n", tagloom::DescribeCacheWarning(cache.Warnings()[0]).c_str());
    return 4;
  }
  std::printf("done\n");
  return 0;
}
