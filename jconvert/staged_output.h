#pragma once
// Internal to jconvert and the stream conversions of tagloom-jconv: what one
// call appends to its caller's text. Bytes go to a staging buffer on the
// stack through a cursor the caller holds in a register; Room() makes space
// for one step of at most `MaxStep` bytes.

#include <algorithm>
#include <cstddef>
#include <string>

namespace jconvert::detail {

template <std::ptrdiff_t MaxStep>
class TStagedOutput {
 public:
  // Reserves room in `text` for `bound` more bytes, the most the call adds.
  explicit TStagedOutput(std::string& text, std::size_t bound = 0) : FText(text) {
    FText.reserve(FText.size() + std::min(bound, FText.max_size() - FText.size()));
  }
  TStagedOutput(const TStagedOutput&) = delete;
  TStagedOutput& operator=(const TStagedOutput&) = delete;

  char* Begin() { return FStage; }

  // Returns a cursor with room for MaxStep bytes.
  char* Room(char* w) { return FStage + sizeof FStage - w < MaxStep ? Flush(w) : w; }

  void Finish(char* w) { Flush(w); }

 private:
  char* Flush(char* w) {
    FText.append(FStage, static_cast<std::size_t>(w - FStage));
    return FStage;
  }

  std::string& FText;
  char FStage[8192];
};

}  // namespace jconvert::detail
