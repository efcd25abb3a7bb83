#include "cli/cli_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "cli/cli_options.h"
#include "retrieval/page_links.h"
#include "text/ascii.h"
#include "text/page_decode.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

constexpr std::size_t BlockSize = 65536;

enum class TCoding { Undecided, Plain, Utf16Le, Utf16Be };

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";
constexpr std::string_view Utf16BeMark = "\xFE\xFF";

bool IsAddress(const std::string& arg) {
  return StartsWithIgnoreCase(arg, "http://") || StartsWithIgnoreCase(arg, "https://");
}

std::string ReadError(const std::string& name, int error) {
  return (name == "-" ? std::string("cannot read standard input") : "cannot read '" + name + "'") + ": " +
         std::strerror(error);
}

}  // namespace

struct TInputLineSource::TInput {
  TInputArgument::TKind Kind = TInputArgument::TKind::File;
  std::string Name;  // "-" for standard input; the address of an address
  int Fd = -1;
  bool Owned = false;  // the source closes it
  TCoding Coding = TCoding::Undecided;
  std::unique_ptr<TIconv> Utf16;
  std::string Pending;  // bytes not yet decoded: a possible mark, a cut UTF-16 unit
  std::string Text;     // decoded, handed out up to Pos
  std::size_t Pos = 0;
  bool SkipLf = false;  // the last line ended at "\r": a "\n" right after belongs to it
  bool Ended = false;
  std::vector<std::string> Links;  // of a --links document, handed out from Pos
};

std::vector<TInputArgument> ClassifyInputs(const std::vector<std::string>& args,
                                           const std::vector<std::size_t>& linkDocuments) {
  std::vector<TInputArgument> inputs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    struct stat status{};
    if (std::binary_search(linkDocuments.begin(), linkDocuments.end(), i)) {
      inputs.push_back({TInputArgument::TKind::Links, arg});
    } else if (arg == "-") {
      inputs.push_back({TInputArgument::TKind::StandardInput, arg});
    } else if (IsAddress(arg) && stat(arg.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
      inputs.push_back({TInputArgument::TKind::Address, arg});
    } else {
      inputs.push_back({TInputArgument::TKind::File, arg});
    }
  }
  if (inputs.empty()) inputs.push_back({TInputArgument::TKind::StandardInput, "-"});
  return inputs;
}

TInputLineSource::TInputLineSource(const std::vector<TInputArgument>& inputs) {
  // A closed standard input would hand its number to the next descriptor
  // opened, and the source would read that one as standard input.
  for (const TInputArgument& argument : inputs) {
    if (argument.Kind == TInputArgument::TKind::StandardInput && fcntl(STDIN_FILENO, F_GETFD) < 0) {
      throw EUsageError(ReadError("-", errno));
    }
  }
  for (const TInputArgument& argument : inputs) {
    auto input = std::make_unique<TInput>();
    input->Kind = argument.Kind;
    input->Name = argument.Text;
    if (argument.Kind == TInputArgument::TKind::StandardInput) {
      input->Fd = STDIN_FILENO;
    } else if (argument.Kind == TInputArgument::TKind::File || argument.Kind == TInputArgument::TKind::Links) {
      input->Fd = open(argument.Text.c_str(), O_RDONLY | O_CLOEXEC);
      if (input->Fd < 0) throw EUsageError(ReadError(argument.Text, errno));
      input->Owned = true;
      struct stat status{};
      const int error = fstat(input->Fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
      if (error != 0) {
        close(input->Fd);
        throw EUsageError(ReadError(argument.Text, error));
      }
    }
    FInputs.push_back(std::move(input));
    if (argument.Kind == TInputArgument::TKind::Links) ReadLinkDocument(*FInputs.back());
  }
  OpenEventFd();
}

// Reads the whole document, at most MaxLinkDocumentSize bytes (a pipe or a
// file that grows is held to it as well), and closes it.
void TInputLineSource::ReadLinkDocument(TInput& input) {
  std::string document;
  int error = 0;
  for (;;) {
    const std::size_t at = document.size();
    const std::size_t room = std::min<std::size_t>(BlockSize, MaxLinkDocumentSize + 1 - at);
    document.resize(at + room);
    const ssize_t count = read(input.Fd, document.data() + at, room);
    if (count < 0 && errno == EINTR) {
      document.resize(at);
      continue;
    }
    if (count < 0) error = errno;
    document.resize(at + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    if (count <= 0 || document.size() > MaxLinkDocumentSize) break;
  }
  close(input.Fd);
  input.Owned = false;
  input.Fd = -1;
  if (error != 0) throw EUsageError(ReadError(input.Name, error));
  if (document.size() > MaxLinkDocumentSize) {
    throw EUsageError("cannot read '" + input.Name + "' for --links: larger than " +
                      std::to_string(MaxLinkDocumentSize >> 20) + " MiB");
  }
  input.Links = LinksOfDocument(std::move(document));
  input.Ended = true;
}

std::vector<std::string> LinksOfDocument(std::string document) {
  // As a page whose Content-Type names no charset.
  const TPageEncoding encoding = DecidePageEncoding("text/html", document);
  DecodePageText(document, 0, encoding);
  std::vector<std::string> links = ReadLinks(document, "");
  std::unordered_set<std::string> seen;
  std::erase_if(links, [&seen](const std::string& link) { return !seen.insert(link).second; });
  return links;
}

TInputLineSource::TInputLineSource(int fd) {
  auto input = std::make_unique<TInput>();
  input->Kind = TInputArgument::TKind::StandardInput;
  input->Name = "-";
  input->Fd = fd;
  FInputs.push_back(std::move(input));
  OpenEventFd();
}

void TInputLineSource::OpenEventFd() {
  FStopFd = eventfd(0, EFD_CLOEXEC);
  if (FStopFd < 0) {
    const int error = errno;
    for (const auto& input : FInputs) {
      if (input->Owned) close(input->Fd);
    }
    throw EUsageError(std::string("cannot read the input: ") + std::strerror(error));
  }
}

TInputLineSource::~TInputLineSource() {
  for (const auto& input : FInputs) {
    if (input->Owned) close(input->Fd);
  }
  close(FStopFd);
}

void TInputLineSource::Stop() {
  FStopped.store(true);
  const std::uint64_t one = 1;
  // Fails only when the counter is full, which takes 2^64 - 2 Stops; the
  // flag above still ends every later Next.
  [[maybe_unused]] const ssize_t written = write(FStopFd, &one, sizeof one);
}

// Appends the bytes to the input's text: plain bytes as they stand, UTF-16
// through iconv. The first bytes of an input decide on the byte-order mark,
// so bytes that may begin one wait for the next.
void TInputLineSource::Decode(TInput& input, const char* bytes, std::size_t count, bool ended) {
  input.Pending.append(bytes, count);
  if (input.Coding == TCoding::Undecided) {
    const std::string_view head = input.Pending;
    auto mayBegin = [&](std::string_view mark) { return head.size() < mark.size() && mark.starts_with(head); };
    if (!ended && !head.empty() && (mayBegin(Utf8Mark) || mayBegin(Utf16LeMark) || mayBegin(Utf16BeMark))) return;
    if (!ended && head.empty()) return;
    if (head.starts_with(Utf8Mark)) {
      input.Pending.erase(0, Utf8Mark.size());
      input.Coding = TCoding::Plain;
    } else if (head.starts_with(Utf16LeMark) || head.starts_with(Utf16BeMark)) {
      const bool little = head.starts_with(Utf16LeMark);
      input.Pending.erase(0, 2);
      input.Coding = little ? TCoding::Utf16Le : TCoding::Utf16Be;
      input.Utf16 = std::make_unique<TIconv>("UTF-8", little ? "UTF-16LE" : "UTF-16BE");
    } else {
      input.Coding = TCoding::Plain;
    }
  }
  input.Text.erase(0, input.Pos);
  input.Pos = 0;
  if (input.Coding == TCoding::Plain) {
    input.Text += input.Pending;
    input.Pending.clear();
    return;
  }
  char* in = input.Pending.data();
  std::size_t inLeft = input.Pending.size();
  char out[BlockSize];
  while (inLeft > 0) {
    char* outAt = out;
    std::size_t outLeft = sizeof out;
    const std::size_t result = iconv(input.Utf16->Get(), &in, &inLeft, &outAt, &outLeft);
    const int error = errno;
    input.Text.append(out, static_cast<std::size_t>(outAt - out));
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    if (error == EINVAL && !ended) break;  // a unit or a surrogate pair cut by the block
    // A lone surrogate, or an odd byte at the end.
    AppendUtf8(input.Text, 0xFFFD);
    const std::size_t skip = error == EILSEQ ? std::min<std::size_t>(2, inLeft) : inLeft;
    in += skip;
    inLeft -= skip;
  }
  input.Pending.erase(0, input.Pending.size() - inLeft);
}

// Waits for the input's next bytes (or its end) and decodes them; false
// after Stop or a read error.
bool TInputLineSource::ReadBlock(TInput& input) {
  pollfd fds[2] = {{input.Fd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      FError = ReadError(input.Name, errno);
      return false;
    }
    if (fds[1].revents != 0) return false;
    if (fds[0].revents == 0) continue;
    char buffer[BlockSize];
    const ssize_t count = read(input.Fd, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count < 0) {
      FError = ReadError(input.Name, errno);
      return false;
    }
    input.Ended = count == 0;
    Decode(input, buffer, static_cast<std::size_t>(count), input.Ended);
    return true;
  }
}

bool TInputLineSource::TakeLine(TInput& input, std::string& line) {
  if (input.SkipLf && input.Pos < input.Text.size()) {
    if (input.Text[input.Pos] == '\n') ++input.Pos;
    input.SkipLf = false;
  }
  const std::size_t end = input.Text.find_first_of("\r\n", input.Pos);
  if (end == std::string::npos) return false;
  line.assign(input.Text, input.Pos, end - input.Pos);
  input.SkipLf = input.Text[end] == '\r';
  input.Pos = end + 1;
  return true;
}

bool TInputLineSource::Next(std::string& line) {
  while (!FStopped.load() && FCurrent < FInputs.size()) {
    TInput& input = *FInputs[FCurrent];
    if (input.Kind == TInputArgument::TKind::Address) {
      line = input.Name;
      ++FCurrent;
      return true;
    }
    if (input.Kind == TInputArgument::TKind::Links) {
      if (input.Pos < input.Links.size()) {
        line = std::move(input.Links[input.Pos++]);
        return true;
      }
      input.Links = {};
      ++FCurrent;
      continue;
    }
    if (TakeLine(input, line)) return true;
    if (input.Ended) {
      ++FCurrent;
      // The last line of an input needs no line break.
      if (input.Pos < input.Text.size()) {
        line.assign(input.Text, input.Pos);
        return true;
      }
      continue;
    }
    if (!ReadBlock(input)) {
      FCurrent = FInputs.size();
      return false;
    }
  }
  return false;
}

}  // namespace tagloom
