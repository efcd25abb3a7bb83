// tagloom-jconv: detection and conversion of Japanese codes as a command.
// Reads standard input or the files named, each file a text of its own, and
// writes the results to standard output in the order given.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jconvert/jconvert.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int WriteError = 1;

constexpr const char* UsageText =
    "Usage: tagloom-jconv --detect [FILE]...\n"
    "  or:  tagloom-jconv --to CODE [FILE]...\n"
    "  or:  tagloom-jconv --from CODE --to CODE [FILE]...\n"
    "\n"
    "Detects or converts the Japanese code of each FILE (standard input when\n"
    "none is named, or for \"-\") and writes the result to standard output.\n"
    "\n"
    "  --detect      print the detected code as NAME VALUE, e.g. \"jcSjis 5\";\n"
    "                with several files each line ends with the file's name\n"
    "  --to CODE     detect the code, then convert to CODE; a text already in\n"
    "                CODE, seven-bit, binary or undecided passes unchanged\n"
    "  --from CODE   with --to: apply that one conversion, without detection\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "CODE is jis (ISO-2022-JP), euc (EUC-JP) or sjis (Shift_JIS).\n"
    "Exit status: 0 done, 1 output could not be written, 2 bad usage or an\n"
    "unreadable file.\n";

enum class TCode { Jis, Euc, Sjis };

struct TOptions {
  bool Help = false;
  bool Version = false;
  bool Detect = false;
  std::optional<TCode> From;
  std::optional<TCode> To;
  std::vector<std::string> Files;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tagloom-jconv: %s\nTry 'tagloom-jconv --help'.\n", message.c_str());
  return ExitUsage;
}

std::optional<TCode> ParseCode(std::string_view name) {
  if (name == "jis") return TCode::Jis;
  if (name == "euc") return TCode::Euc;
  if (name == "sjis") return TCode::Sjis;
  return std::nullopt;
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
        return std::string("option ") + std::string(name) + " needs a code (jis, euc or sjis)";
      }
      const std::optional<TCode> code = ParseCode(value);
      if (!code) {
        return std::string("unknown code '") + std::string(value) + "' for " + std::string(name) +
               " (use jis, euc or sjis)";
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

// Reads a whole file, or standard input for "-"; returns an error message.
std::optional<std::string> ReadInput(const std::string& file, std::string& text) {
  const bool isStdin = file == "-";
  std::FILE* f = isStdin ? stdin : std::fopen(file.c_str(), "rb");
  if (!f) return "cannot read '" + file + "': " + std::strerror(errno);
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  if (!isStdin) std::fclose(f);
  if (failed) return "cannot read '" + (isStdin ? std::string("standard input") : file) + "': " + std::strerror(error);
  return std::nullopt;
}

const char* CodeName(int code) {
  static constexpr const char* Names[] = {"jcAscii", "jcBinary", "jcJis83", "jcJis78",
                                           "jcEuc",   "jcSjis",   "jcEucOrSjis"};
  return code >= 0 && code < 7 ? Names[code] : "unknown";
}

int Target(TCode code) {
  switch (code) {
    case TCode::Jis:
      return jconvert::jcJis83;
    case TCode::Euc:
      return jconvert::jcEuc;
    case TCode::Sjis:
      break;
  }
  return jconvert::jcSjis;
}

using Conversion = std::string (*)(std::string_view);

Conversion DirectConversion(TCode from, TCode to) {
  switch (from) {
    case TCode::Jis:
      return to == TCode::Euc ? jconvert::JisToEuc : jconvert::JisToSjis;
    case TCode::Euc:
      return to == TCode::Jis ? jconvert::EucToJis : jconvert::EucToSjis;
    case TCode::Sjis:
      break;
  }
  return to == TCode::Jis ? jconvert::SjisToJis : jconvert::SjisToEuc;
}

std::string Process(const TOptions& options, std::string_view text, const std::string& file) {
  if (options.Detect) {
    const int code = jconvert::DetectJapaneseCode(text);
    std::string line = std::string(CodeName(code)) + " " + std::to_string(code);
    if (options.Files.size() > 1) line += " " + file;
    return line + "\n";
  }
  if (options.From) return DirectConversion(*options.From, *options.To)(text);
  return jconvert::ConvertJapaneseCode(text, Target(*options.To));
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (const std::optional<std::string> error = ParseOptions(argc, argv, options)) return UsageError(*error);
  if (options.Help || options.Version) {
    std::fputs(options.Help ? UsageText : "tagloom-jconv (Tagloom) " TAGLOOM_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : WriteError;
  }
  if (options.Files.empty()) options.Files.emplace_back("-");

  // Every input is read before anything is written, so an unreadable file
  // leaves no partial output behind.
  std::vector<std::string> texts(options.Files.size());
  for (std::size_t i = 0; i < options.Files.size(); ++i) {
    if (const std::optional<std::string> error = ReadInput(options.Files[i], texts[i])) {
      std::fprintf(stderr, "tagloom-jconv: %s\n", error->c_str());
      return ExitUsage;
    }
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string result = Process(options, texts[i], options.Files[i]);
    if (std::fwrite(result.data(), 1, result.size(), stdout) != result.size()) break;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tagloom-jconv: cannot write standard output: %s\n", std::strerror(errno));
    return WriteError;
  }
  return 0;
}
