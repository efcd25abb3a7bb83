// tagloom-jconv: detection and conversion of Japanese codes as a command.
// Reads standard input or the files named, each file a text of its own, and
// writes the results to standard output in the order given. A text goes
// through in blocks, so memory stays the same whatever its length.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jconvert/jconvert.h"
#include "text/utf8.h"
#include "tools/jconv_stream.h"

namespace {

using tagloom::TTextCode;

constexpr int ExitUsage = 2;
constexpr int WriteError = 1;

// Input is read and converted this much at a time: small enough for the
// processor's cache, large enough that a read costs little.
constexpr std::size_t BlockSize = 128 * 1024;
// Detection reads at most this much of a text before it decides.
constexpr std::size_t HeadLimit = 4 * 1024 * 1024;

constexpr const char* UsageText =
    "Usage: tagloom-jconv --detect [FILE]...\n"
    "  or:  tagloom-jconv --to CODE [FILE]...\n"
    "  or:  tagloom-jconv --from CODE --to CODE [FILE]...\n"
    "\n"
    "Detects or converts the Japanese code of each FILE (standard input when\n"
    "none is named, or for \"-\") and writes the result to standard output.\n"
    "Each file is a text of its own; it is read and written in blocks, so any\n"
    "length goes through in the same small memory.\n"
    "\n"
    "  --detect      print the detected code as NAME VALUE, e.g. \"jcSjis 5\",\n"
    "                or \"utf8\" for UTF-8 with bytes from 0x80 on; with several\n"
    "                files each line ends with the file's name\n"
    "  --to CODE     detect the code, then convert to CODE; a text already in\n"
    "                CODE, seven-bit, binary or undecided passes unchanged\n"
    "  --from CODE   with --to: apply that one conversion, without detection\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "CODE is one of:\n"
    "  jis    ISO-2022-JP: seven bits, JIS X 0208 between ESC $ B and ESC ( J;\n"
    "         half-width kana written to it become full-width\n"
    "  euc    EUC-JP: JIS X 0208 with the top bits set, kana after 0x8E, and\n"
    "         JIS X 0212 after 0x8F, which only utf8 has the characters of: to\n"
    "         jis and sjis each becomes the geta mark \xE3\x80\x93, counted as below\n"
    "  sjis   Shift_JIS, read and written as Windows does (CP932, with the NEC\n"
    "         and IBM extensions)\n"
    "  utf8   UTF-8. From the other codes it goes through CP932; to them it is\n"
    "         written as CP932 (jis and euc through it). A character CP932 has\n"
    "         no form for, and bytes that are not UTF-8 (read as U+FFFD),\n"
    "         become the geta mark \xE3\x80\x93, and their count is reported on\n"
    "         standard error at the end. A byte-order mark at the start is\n"
    "         dropped.\n"
    "\n"
    "Written as jis or euc, the IBM extensions of CP932 take the code of the same\n"
    "character among the NEC-selected extensions, the NEC special characters or\n"
    "JIS X 0208, as Windows does; a Shift_JIS pair that has no place there (the\n"
    "user-defined area, bytes that are no character) becomes \xE3\x80\x93 and is\n"
    "counted as well.\n"
    "\n"
    "Detection decides on the first 4 MiB of a text at most. A text that starts\n"
    "with a UTF-8 byte-order mark, or whose bytes from 0x80 on are all\n"
    "well-formed UTF-8, counts as UTF-8 for every CODE (so --to utf8 passes it\n"
    "unchanged), and --detect prints \"utf8\" for it; for other texts it prints\n"
    "the code that the detection of jis, euc and sjis gives (jcAscii 0 to\n"
    "jcEucOrSjis 6).\n"
    "\n"
    "Exit status: 0 done, 1 output could not be written, 2 bad usage or an\n"
    "unreadable file. A closed pipe ends it by SIGPIPE, as it ends other filters.\n";

struct TOptions {
  bool Help = false;
  bool Version = false;
  bool Detect = false;
  std::optional<TTextCode> From;
  std::optional<TTextCode> To;
  std::vector<std::string> Files;
};

const char* DisplayName(TTextCode code) {
  switch (code) {
    case TTextCode::Jis:
      return "JIS";
    case TTextCode::Euc:
      return "EUC-JP";
    case TTextCode::Sjis:
      return "Shift_JIS";
    case TTextCode::Utf8:
      break;
  }
  return "UTF-8";
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tagloom-jconv: %s\nTry 'tagloom-jconv --help'.\n", message.c_str());
  return ExitUsage;
}

// Parses the command line; returns an error message, or nothing when fine.
std::optional<std::string> ParseOptions(int argc, char** argv, TOptions& options) {
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (onlyFiles || arg == "-" || !arg.starts_with("-")) {
      options.Files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "--help" || arg == "-h") {
      options.Help = true;
    } else if (arg == "--version") {
      options.Version = true;
    } else if (arg == "--detect") {
      options.Detect = true;
    } else if (arg == "--to" || arg == "--from" || arg.starts_with("--to=") || arg.starts_with("--from=")) {
      const std::size_t eq = arg.find('=');
      const std::string_view name = eq == std::string_view::npos ? arg : arg.substr(0, eq);
      std::string_view value;
      if (eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return std::string("option ") + std::string(name) + " needs a code (jis, euc, sjis or utf8)";
      }
      const std::optional<TTextCode> code = tagloom::ParseTextCode(value);
      if (!code) {
        return std::string("unknown code '") + std::string(value) + "' for " + std::string(name) +
               " (use jis, euc, sjis or utf8)";
      }
      (name == "--to" ? options.To : options.From) = code;
    } else {
      return std::string("unknown option '") + std::string(arg) + "'";
    }
  }
  if (options.Help || options.Version) return std::nullopt;
  if (options.Detect && (options.To || options.From)) return std::string("--detect does not go with --to or --from");
  if (options.From && !options.To) return std::string("--from needs --to");
  if (!options.Detect && !options.To) return std::string("say --detect or --to CODE");
  if (options.From && *options.From == *options.To) return std::string("--from and --to name the same code");
  return std::nullopt;
}

std::string ShownName(const std::string& file) { return file == "-" ? "standard input" : file; }

// Opens a file for reading, or standard input for "-"; a directory is an
// error here rather than at its first read.
int OpenInput(const std::string& file, std::string& error) {
  const int fd = file == "-" ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (fd != STDIN_FILENO) close(fd);
    errno = EISDIR;
  } else if (fd >= 0) {
    return fd;
  }
  error = "cannot read '" + ShownName(file) + "': " + std::strerror(errno);
  return -1;
}

// Writes all of `bytes` to standard output; false on failure.
bool WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct TFailure {
  int Status;
  std::string Message;
};

// Room before the bytes read, for those a block leaves: the reads go to the
// start of a page, which the kernel copies to several times faster than off
// a cache-line boundary.
constexpr std::size_t CarryRoom = 4096;

// One text read from a file into a buffer that holds the detection head
// (HeadLimit + BlockSize bytes after CarryRoom).
class TInput {
 public:
  TInput(int fd, std::string name, char* buffer) : FFd(fd), FName(std::move(name)), FBuffer(buffer) {}

  // Reads up to `count` more bytes after those held; false at the end.
  bool ReadMore(std::size_t count) {
    while (true) {
      const ssize_t n = read(FFd, FBuffer + FStart + FHeld, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw TFailure{ExitUsage, "cannot read '" + ShownName(FName) + "': " + std::strerror(errno)};
      FHeld += static_cast<std::size_t>(n);
      FEnded = n == 0;
      return !FEnded;
    }
  }

  // Keeps the bytes from `from` on, just before CarryRoom when they fit
  // there, so that the next read starts on the boundary.
  void Drop(std::size_t from) {
    const std::size_t kept = FHeld - from;
    const std::size_t start = kept <= CarryRoom ? CarryRoom - kept : 0;
    std::memmove(FBuffer + start, FBuffer + FStart + from, kept);
    FStart = start;
    FHeld = kept;
  }

  std::string_view Held() const { return {FBuffer + FStart, FHeld}; }
  bool Ended() const { return FEnded; }

 private:
  int FFd;
  std::string FName;
  char* FBuffer;
  std::size_t FStart = CarryRoom;  // where the bytes held begin
  std::size_t FHeld = 0;
  bool FEnded = false;
};

bool Decided(int code) { return code != jconvert::jcAscii && code != jconvert::jcEucOrSjis; }

// Reads the head of the text until detection decides, the text ends or the
// head is full; returns the detected code.
int ReadHead(TInput& input) {
  int code = jconvert::jcAscii;
  while (input.Held().size() < HeadLimit &&
         input.ReadMore(std::min(BlockSize, HeadLimit - input.Held().size()))) {
    code = jconvert::DetectJapaneseCode(input.Held());
    if (Decided(code)) return code;
  }
  return jconvert::DetectJapaneseCode(input.Held());
}

// Whether the head reads as UTF-8: a byte-order mark, or bytes from 0x80 on
// that are all well-formed, a character cut off by the end of the head
// aside when the text goes on. Nothing when the head of a text that goes on
// ends inside its first character from 0x80 on (or inside the mark): the
// bytes after it decide.
std::optional<bool> LooksLikeUtf8(std::string_view head, bool ended) {
  if (head.starts_with("\xEF\xBB\xBF")) return true;
  bool high = false;
  for (std::size_t pos = 0; pos < head.size();) {
    if (static_cast<unsigned char>(head[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const tagloom::TUtf8Unit unit = tagloom::NextUtf8Unit(head.substr(pos));
    if (!unit.WellFormed) {
      if (!unit.CutOff || ended) return false;
      return high ? std::optional<bool>(true) : std::nullopt;
    }
    high = true;
    pos += unit.Length;
  }
  return high;
}

// LooksLikeUtf8 of the head, read on (into the room the buffer has past the
// head) until it can say.
bool ReadsAsUtf8(TInput& input) {
  std::optional<bool> utf8 = LooksLikeUtf8(input.Held(), input.Ended());
  while (!utf8) {
    const std::size_t room = HeadLimit + BlockSize - input.Held().size();
    const bool more = room > 0 && input.ReadMore(std::min(BlockSize, room));
    utf8 = LooksLikeUtf8(input.Held(), !more);
  }
  return *utf8;
}

std::optional<TTextCode> DetectedCode(int code) {
  switch (code) {
    case jconvert::jcJis83:
    case jconvert::jcJis78:
      return TTextCode::Jis;
    case jconvert::jcEuc:
      return TTextCode::Euc;
    case jconvert::jcSjis:
      return TTextCode::Sjis;
    default:
      return std::nullopt;
  }
}

const char* CodeName(int code) {
  static constexpr const char* Names[] = {"jcAscii", "jcBinary", "jcJis83", "jcJis78",
                                           "jcEuc",   "jcSjis",   "jcEucOrSjis"};
  return code >= 0 && code < 7 ? Names[code] : "unknown";
}

void Write(std::string_view bytes) {
  if (!WriteOut(bytes)) throw TFailure{WriteError, std::string("cannot write standard output: ") + std::strerror(errno)};
}

// Writes the text as it stands: what is held, then the rest as it comes
// (never reading again after the end: a terminal would wait for more).
void PassThrough(TInput& input) {
  do {
    Write(input.Held());
    input.Drop(input.Held().size());
  } while (!input.Ended() && input.ReadMore(BlockSize));
}

// Converts the text block by block; returns the characters written as the
// geta mark.
std::size_t Stream(TInput& input, TTextCode from, TTextCode to, std::string& out) {
  tagloom::TStreamConversion conversion(from, to);
  while (true) {
    // The head may hold more than a block; it goes through a block at a time.
    std::size_t at = 0;
    const std::string_view held = input.Held();
    while (true) {
      const std::size_t end = at + std::min(BlockSize, held.size() - at);
      const bool last = input.Ended() && end == held.size();
      out.clear();
      at += conversion.Convert(held.substr(at, end - at), last, out);
      Write(out);
      if (last) return conversion.Unmapped();
      if (end == held.size()) break;
    }
    input.Drop(at);
    input.ReadMore(BlockSize);
  }
}

struct TRun {
  explicit TRun(const TOptions& options) : Options(options) {}
  const TOptions& Options;
  // Page-aligned: the kernel copies into a buffer off a cache-line boundary
  // several times slower.
  std::unique_ptr<char, decltype(&std::free)> Buffer{
      static_cast<char*>(std::aligned_alloc(4096, CarryRoom + HeadLimit + BlockSize)), &std::free};
  std::string Out;
  std::size_t Unmapped = 0;
};

void Process(TRun& run, int fd, const std::string& file) {
  const TOptions& options = run.Options;
  TInput input(fd, file, run.Buffer.get());
  std::optional<TTextCode> from = options.From;
  if (options.Detect || !from) {
    const int code = ReadHead(input);
    if (options.Detect) {
      // The legacy detection reads UTF-8 as Shift_JIS; it has no code for it.
      std::string line = ReadsAsUtf8(input) ? std::string("utf8")
                                            : std::string(CodeName(code)) + " " + std::to_string(code);
      if (options.Files.size() > 1) line += " " + file;
      Write(line + "\n");
      return;
    }
    // The detection knows the three legacy codes only and reads UTF-8 as
    // one of them, so well-formed UTF-8 is taken first, for every target.
    from = ReadsAsUtf8(input) ? TTextCode::Utf8 : DetectedCode(code);
    if (!from || *from == *options.To) return PassThrough(input);
  }
  run.Unmapped += Stream(input, *from, *options.To, run.Out);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (const std::optional<std::string> error = ParseOptions(argc, argv, options)) return UsageError(*error);
  if (options.Help || options.Version) {
    if (WriteOut(options.Help ? UsageText : "tagloom-jconv (Tagloom) " TAGLOOM_VERSION "\n")) return 0;
    std::fprintf(stderr, "tagloom-jconv: cannot write standard output: %s\n", std::strerror(errno));
    return WriteError;
  }
  if (options.Files.empty()) options.Files.emplace_back("-");

  // Every input is opened before anything is written, so a missing or
  // unreadable file leaves no partial output behind.
  std::vector<int> fds;
  for (const std::string& file : options.Files) {
    std::string error;
    const int fd = OpenInput(file, error);
    if (fd < 0) {
      std::fprintf(stderr, "tagloom-jconv: %s\n", error.c_str());
      return ExitUsage;
    }
    fds.push_back(fd);
  }
  TRun run(options);
  try {
    for (std::size_t i = 0; i < fds.size(); ++i) Process(run, fds[i], options.Files[i]);
  } catch (const TFailure& failure) {
    std::fprintf(stderr, "tagloom-jconv: %s\n", failure.Message.c_str());
    return failure.Status;
  }
  if (run.Unmapped > 0) {
    std::fprintf(stderr, "tagloom-jconv: %zu character%s with no %s form written as \xE3\x80\x93\n", run.Unmapped,
                 run.Unmapped == 1 ? "" : "s", DisplayName(*options.To));
  }
  return 0;
}
