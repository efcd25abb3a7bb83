#pragma once
// Where a build run takes its address lines from: a finished list (the
// window's address box) or an input that may still be growing (a pipe, a
// terminal, `tail -f`). The run asks for the next line only when it has room
// for another fetch, so a slow input never holds lines that are already in.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace tagloom {

class TLineSource {
 public:
  virtual ~TLineSource() = default;
  // The next line into `line`; false at the end of the input or after Stop.
  // May block until a line arrives. Called from one thread at a time.
  virtual bool Next(std::string& line) = 0;
  // Thread-safe: a Next that blocks returns false soon, and so does every
  // later one.
  virtual void Stop() = 0;
};

// The lines of a finished list, in order; never blocks.
class TVectorLineSource final : public TLineSource {
 public:
  explicit TVectorLineSource(const std::vector<std::string>& lines) : FLines(lines) {}
  bool Next(std::string& line) override {
    if (FStopped.load() || FNext == FLines.size()) return false;
    line = FLines[FNext++];
    return true;
  }
  void Stop() override { FStopped.store(true); }

 private:
  const std::vector<std::string>& FLines;
  std::size_t FNext = 0;
  std::atomic<bool> FStopped{false};
};

}  // namespace tagloom
