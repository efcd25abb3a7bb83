#pragma once
// The address lines of tagloom-cli, read as they arrive: the lines of every
// file named, addresses given as arguments, and standard input, in the order
// of the arguments. Every file is opened before the first line is handed
// out, so one that cannot be opened stops the run before any output.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "buildrun/line_source.h"
#include "text/iconv_handle.h"

namespace tagloom {

// One argument of the command line as an input: "-" is standard input; a
// name that no file has and that is an http or https address is that
// address; anything else a file. The file of --links is an HTML document
// whose links are the lines.
struct TInputArgument {
  enum class TKind { File, StandardInput, Address, Links };
  TKind Kind = TKind::File;
  std::string Text;  // the file's name or the address
};

// The arguments as inputs; no argument at all is standard input. The
// arguments at `linkDocuments` (ascending) are --links documents.
std::vector<TInputArgument> ClassifyInputs(const std::vector<std::string>& args,
                                           const std::vector<std::size_t>& linkDocuments = {});

// The most of an HTML document --links reads.
inline constexpr std::size_t MaxLinkDocumentSize = std::size_t{64} << 20;

// The addresses of an HTML document's links, each once, in document order:
// the document's encoding decided as for a page served without a header
// charset, every http or https href of an <a> resolved against its <base>
// (without one, relative links have nothing to resolve against and go).
std::vector<std::string> LinksOfDocument(std::string document);

// Reads each input in turn. A line ends at "\n", "\r" or "\r\n" (a "\r" ends
// its line at once: the next byte is not waited for); a file's last line
// needs no line break and never runs into the next input. A byte-order mark
// at the start of an input is dropped; after one of UTF-16 (either order)
// the input is read as UTF-16 and handed out as UTF-8. Bytes are read with
// read() as poll() reports them, and never again after an end of file, so
// one Ctrl-D at the start of a line ends a terminal's input.
class TInputLineSource final : public TLineSource {
 public:
  // Opens every file, and reads each --links document whole. Raises
  // EUsageError naming one that cannot be opened or read, is a folder, or
  // is a document larger than MaxLinkDocumentSize.
  explicit TInputLineSource(const std::vector<TInputArgument>& inputs);
  // Reads the descriptor `fd` (not closed by the source), for the tests.
  explicit TInputLineSource(int fd);
  ~TInputLineSource() override;
  TInputLineSource(const TInputLineSource&) = delete;
  TInputLineSource& operator=(const TInputLineSource&) = delete;

  bool Next(std::string& line) override;
  // Async-signal-safe as well as thread-safe: one write to an eventfd.
  void Stop() override;

  // Why the input ended early ("cannot read 'name': reason"); empty when it
  // did not.
  const std::string& Error() const { return FError; }

 private:
  struct TInput;
  void OpenEventFd();
  void ReadLinkDocument(TInput& input);
  bool ReadBlock(TInput& input);
  void Decode(TInput& input, const char* bytes, std::size_t count, bool ended);
  bool TakeLine(TInput& input, std::string& line);

  std::vector<std::unique_ptr<TInput>> FInputs;
  std::size_t FCurrent = 0;
  int FStopFd = -1;
  std::atomic<bool> FStopped{false};
  std::string FError;
};

}  // namespace tagloom
