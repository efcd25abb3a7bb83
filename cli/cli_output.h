#pragma once
// Where tagloom-cli writes its lines: standard output, or a file given with
// --output, written as a temporary file beside it that replaces it only when
// the run has written every line. A run cut short leaves the old file whole.

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tagloom {

// The output cannot be written or put in place; the text says which file
// and why.
class EOutputError : public std::runtime_error {
 public:
  explicit EOutputError(const std::string& message) : std::runtime_error(message) {}
};

class TOutputFile {
 public:
  // Empty or "-": standard output. Else creates the temporary file in the
  // folder of `target`; raises EOutputError when it cannot.
  explicit TOutputFile(const std::string& target);
  // Removes the temporary file unless Finish put it in place.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // One line and its line break, flushed at once, so that the lines done are
  // out even when the program is stopped. False with errno set.
  bool WriteLine(const std::string& line);
  // Flushes and closes the file and renames it over the target (standard
  // output: flushes it). False with errno set.
  bool Finish();
  // Removes the temporary file unless it is in place already. Thread-safe
  // against Finish, for the thread that ends the program on a signal.
  void Abandon();

  // The lines go to standard output (no --output, or "-").
  bool ToStandardOutput() const { return FTarget.empty(); }
  // "the output", or "'FILE'" for the messages.
  std::string Name() const;

 private:
  std::string FTarget;
  std::string FTemporary;  // empty: standard output
  std::FILE* FStream = stdout;
  std::mutex FMutex;
  bool FPlaced = false;
};

}  // namespace tagloom
