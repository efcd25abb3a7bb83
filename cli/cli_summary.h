#pragma once
// The closing line of a run in which lines failed: how many, and why.

#include <cstddef>
#include <map>
#include <string>

#include "http/failure.h"

namespace tagloom {

class TFailureTally {
 public:
  // One finished line and the reason its fetch failed; None: it did not.
  void Add(http::TFailure reason);
  std::size_t Failed() const { return FFailed; }
  // "tagloom-cli: 2 of 5 lines failed: 1 look-up failed, 1 timed out" (most
  // frequent reason first); empty when no line failed.
  std::string Summary(std::size_t lines) const;

 private:
  std::map<http::TFailure, std::size_t> FReasons;
  std::size_t FFailed = 0;
};

}  // namespace tagloom
