/*
 * Streams lines to standard output or to a hidden temporary file that a rename swaps in at the
 * end. The constructor opens the stream, WriteLine feeds it, Finish syncs, closes and renames, and
 * the destructor clears up what Finish did not place. An empty FTemporary marks standard output,
 * which is not closed here. For a file, WriteLine must not follow Finish, which leaves FStream
 * null.
 */
#include "cli/cli_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tagloom {

namespace {

// The mode a new file gets (0666 less the umask), or the old file's own.
mode_t ModeFor(const std::string& target) {
  struct stat status{};
  if (stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
  // umask() tells the old mask only by setting a new one, so it is put back at once; 022 gives
  // 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

TOutputFile::TOutputFile(const std::string& target) : FTarget(target == "-" ? "" : target) {
  if (FTarget.empty()) return;
  const std::size_t slash = FTarget.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : FTarget.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? FTarget : FTarget.substr(slash + 1);
  if (base.empty()) throw EOutputError("cannot write '" + FTarget + "': " + std::strerror(EISDIR));
  // out/a.txt becomes out/.a.txt.tagloom-XXXXXX; sharing the folder lets rename replace the target
  // in one step.
  std::string temporary = folder + "." + base + ".tagloom-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw EOutputError("cannot write '" + FTarget + "': " + std::strerror(errno));
  FTemporary = temporary;
  FStream = fchmod(fd, ModeFor(FTarget)) == 0 ? fdopen(fd, "wb") : nullptr;
  if (FStream == nullptr) {
    // Saved before close and unlink can change it. The destructor does not run after a throwing
    // constructor, so the clean-up happens here.
    const int error = errno;
    close(fd);
    unlink(FTemporary.c_str());
    throw EOutputError("cannot write '" + FTarget + "': " + std::strerror(error));
  }
}

TOutputFile::~TOutputFile() {
  Abandon();
  if (!FTemporary.empty() && FStream != nullptr) std::fclose(FStream);
}

bool TOutputFile::WriteLine(const std::string& line) {
  return std::fwrite(line.data(), 1, line.size(), FStream) == line.size() && std::fputc('\n', FStream) != EOF &&
         std::fflush(FStream) == 0;
}

bool TOutputFile::Finish() {
  if (FTemporary.empty()) return std::fflush(FStream) == 0;
  std::lock_guard lock(FMutex);
  // On the disk before it replaces the old file, so a crash leaves one or
  // the other whole.
  const bool written = std::fflush(FStream) == 0 && fsync(fileno(FStream)) == 0;
  const int error = errno;
  const bool closed = std::fclose(FStream) == 0;
  FStream = nullptr;
  if (!written || !closed) {
    // fclose may overwrite errno, so a failed flush or sync reports the code saved before it.
    errno = written ? errno : error;
    return false;
  }
  // On failure FPlaced stays false, so Abandon still removes the temporary file.
  if (std::rename(FTemporary.c_str(), FTarget.c_str()) != 0) return false;
  FPlaced = true;
  return true;
}

void TOutputFile::Abandon() {
  if (FTemporary.empty()) return;
  std::lock_guard lock(FMutex);
  if (!FPlaced) unlink(FTemporary.c_str());
  FPlaced = true;  // gone either way: nothing more to remove
}

std::string TOutputFile::Name() const { return FTarget.empty() ? "the output" : "'" + FTarget + "'"; }

}  // namespace tagloom
