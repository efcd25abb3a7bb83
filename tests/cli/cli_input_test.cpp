// The input of tagloom-cli: line ends, byte-order marks, files and addresses
// in order, and lines handed out as they arrive on a pipe or a terminal.
#include "cli/cli_input.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_options.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace tagloom {
namespace {

using testsupport::WriteFile;

// What one wait for the reader may take at most; the reader answers at
// once, so only a reader that blocks wrongly comes near it.
constexpr auto Bound = std::chrono::seconds(10);

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A pipe whose ends close with the test; CloseWriteEnd ends its input early.
class TPipe {
 public:
  TPipe() {
    if (pipe(FFds) != 0) throw std::runtime_error("pipe");
  }
  ~TPipe() {
    CloseWriteEnd();
    close(FFds[0]);
  }
  int ReadEnd() const { return FFds[0]; }
  int WriteEnd() const { return FFds[1]; }
  void CloseWriteEnd() {
    if (FFds[1] >= 0) close(FFds[1]);
    FFds[1] = -1;
  }

 private:
  int FFds[2] = {-1, -1};
};

std::vector<std::string> AllLines(TLineSource& source) {
  std::vector<std::string> lines;
  for (std::string line; source.Next(line);) lines.push_back(line);
  return lines;
}

// UTF-16 of an ASCII text, with its mark.
std::string Utf16(const std::string& ascii, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

struct TBytesCase {
  std::string Name;
  std::string Bytes;
  std::vector<std::string> Lines;
};

void PrintTo(const TBytesCase& c, std::ostream* os) { *os << c.Name; }

class InputBytesTest : public ::testing::TestWithParam<TBytesCase> {};

// Each case once from a file and once through a pipe written in one go.
TEST_P(InputBytesTest, GivesTheLines) {
  const TBytesCase& c = GetParam();
  testsupport::TTempDir dir;
  WriteFile(dir / "list", c.Bytes);
  TInputLineSource fromFile(ClassifyInputs({dir / "list"}));
  EXPECT_EQ(AllLines(fromFile), c.Lines);

  TPipe input;
  std::thread writer([&] {
    WriteAll(input.WriteEnd(), c.Bytes);
    input.CloseWriteEnd();
  });
  TInputLineSource fromPipe(input.ReadEnd());
  EXPECT_EQ(AllLines(fromPipe), c.Lines);
  writer.join();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputBytesTest,
    ::testing::Values(
        TBytesCase{"empty", "", {}},
        TBytesCase{"lf", "a\nb\n", {"a", "b"}},
        TBytesCase{"no final break", "a\nb", {"a", "b"}},
        TBytesCase{"cr", "a\rb\r", {"a", "b"}},
        TBytesCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
        TBytesCase{"mixed", "a\r\rb\n\nc\r\n\r\nd", {"a", "", "b", "", "c", "", "d"}},
        TBytesCase{"lf cr is two breaks", "a\n\rb", {"a", "", "b"}},
        TBytesCase{"blank lines", "\n\n", {"", ""}},
        TBytesCase{"utf-8 mark", "\xEF\xBB\xBFhttp://a/\n", {"http://a/"}},
        TBytesCase{"mark only", "\xEF\xBB\xBF", {}},
        TBytesCase{"bytes like a mark's start", "\xEF\xBBx\n", {"\xEF\xBBx"}},
        TBytesCase{"utf-16le", Utf16("http://a/\r\nhttp://b/", true), {"http://a/", "http://b/"}},
        TBytesCase{"utf-16be", Utf16("http://a/\rhttp://b/\n", false), {"http://a/", "http://b/"}},
        // é, and U+1F600 as a surrogate pair.
        TBytesCase{"utf-16le beyond ascii", std::string("\xFF\xFE\xE9\x00\n\x00\x3D\xD8\x00\xDE", 10),
                   {"\xC3\xA9", "\xF0\x9F\x98\x80"}},
        TBytesCase{"utf-16le lone surrogate", std::string("\xFF\xFE" "a\x00\x00\xDC" "b\x00", 8), {"a\xEF\xBF\xBD" "b"}},
        TBytesCase{"utf-16le odd end", std::string("\xFF\xFE" "a\x00" "b", 5), {"a\xEF\xBF\xBD"}}));

// Files, addresses and standard input in the order of the arguments; every
// file opened before the first line.
TEST(InputSource, FilesAndAddressesInOrder) {
  testsupport::TTempDir dir;
  WriteFile(dir / "one", "http://1/\nhttp://2/");
  WriteFile(dir / "two", "http://3/\n");
  const std::vector<TInputArgument> inputs =
      ClassifyInputs({"https://a.example/", dir / "one", "HTTP://b.example/", dir / "two"});
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs[0].Kind, TInputArgument::TKind::Address);
  EXPECT_EQ(inputs[1].Kind, TInputArgument::TKind::File);
  EXPECT_EQ(inputs[2].Kind, TInputArgument::TKind::Address);
  TInputLineSource source(inputs);
  EXPECT_EQ(AllLines(source), (std::vector<std::string>{"https://a.example/", "http://1/", "http://2/",
                                                         "HTTP://b.example/", "http://3/"}));

  EXPECT_EQ(ClassifyInputs({}).at(0).Kind, TInputArgument::TKind::StandardInput);
  EXPECT_EQ(ClassifyInputs({"-"}).at(0).Kind, TInputArgument::TKind::StandardInput);
  EXPECT_EQ(ClassifyInputs({"ftp://x/"}).at(0).Kind, TInputArgument::TKind::File);
  // A file of an address's name is a file.
  ASSERT_EQ(mkdir((dir / "http:").c_str(), 0700), 0);
  WriteFile(dir / "http:/x", "http://4/\n");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  EXPECT_EQ(ClassifyInputs({"http://x"}).at(0).Kind, TInputArgument::TKind::File);
  TInputLineSource named(ClassifyInputs({"http://x"}));
  EXPECT_EQ(AllLines(named), std::vector<std::string>{"http://4/"});
  std::filesystem::current_path(before);
}

TEST(InputSource, AFileThatCannotBeOpenedStopsBeforeAnyLine) {
  testsupport::TTempDir dir;
  WriteFile(dir / "good", "http://1/\n");
  for (const std::string& bad : {dir / "missing", dir.Path().string()}) {
    EXPECT_THROW(TInputLineSource(ClassifyInputs({dir / "good", bad})), EUsageError) << bad;
  }
  try {
    TInputLineSource source(ClassifyInputs({dir.Path().string()}));
    FAIL() << "a folder was read";
  } catch (const EUsageError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot read '" + dir.Path().string() + "': Is a directory");
  }
}

// Reads lines on a thread of its own and hands each to the test as it comes.
class TReaderThread {
 public:
  explicit TReaderThread(TLineSource& source) : FSource(source), FThread([this] { Read(); }) {}
  // Stops the source first, so a reader that waits wrongly fails the test
  // instead of holding it.
  ~TReaderThread() {
    FSource.Stop();
    FThread.join();
  }

  // The next line, or "<end>" once Next returned false; "<none>" when
  // neither came within the bound.
  std::string WaitLine() {
    std::unique_lock lock(FMutex);
    if (!FChanged.wait_for(lock, Bound, [&] { return !FLines.empty(); })) return "<none>";
    std::string line = FLines.front();
    FLines.pop_front();
    return line;
  }

 private:
  void Read() {
    std::string line;
    bool more = true;
    while (more) {
      more = FSource.Next(line);
      std::lock_guard lock(FMutex);
      FLines.push_back(more ? line : "<end>");
      FChanged.notify_all();
    }
  }

  TLineSource& FSource;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::string> FLines;
  std::thread FThread;
};

// Each line comes out while the writer still holds the pipe open, so a
// line is handed out as soon as it is in; a "\r" ends its line at once and
// a "\n" after it in the next write is no empty line.
TEST(InputSource, HandsOutEachLineAsItArrives) {
  TPipe input;
  TInputLineSource source(input.ReadEnd());
  {
    TReaderThread reader(source);
    WriteAll(input.WriteEnd(), "http://1/\n");
    EXPECT_EQ(reader.WaitLine(), "http://1/");
    WriteAll(input.WriteEnd(), "http://2/\r");
    EXPECT_EQ(reader.WaitLine(), "http://2/");
    WriteAll(input.WriteEnd(), "\nhttp://");
    WriteAll(input.WriteEnd(), "3/\n");
    EXPECT_EQ(reader.WaitLine(), "http://3/");
    // A byte-order mark only at the start: later bytes are text.
    WriteAll(input.WriteEnd(), "\xEF\xBB\xBFx\n");
    EXPECT_EQ(reader.WaitLine(), "\xEF\xBB\xBFx");
    input.CloseWriteEnd();
    EXPECT_EQ(reader.WaitLine(), "<end>");
  }
}

// The mark of UTF-16 split over two writes still makes the text UTF-16.
TEST(InputSource, AMarkSplitOverTwoWrites) {
  TPipe input;
  TInputLineSource source(input.ReadEnd());
  {
    TReaderThread reader(source);
    const std::string text = Utf16("http://1/\n", true);
    WriteAll(input.WriteEnd(), text.substr(0, 1));
    WriteAll(input.WriteEnd(), text.substr(1, 4));  // the mark's second byte, "h" and half of "t"
    WriteAll(input.WriteEnd(), text.substr(5));
    EXPECT_EQ(reader.WaitLine(), "http://1/");
    input.CloseWriteEnd();
    EXPECT_EQ(reader.WaitLine(), "<end>");
  }
}

TEST(InputSource, StopEndsAWaitingNext) {
  TPipe input;
  TInputLineSource source(input.ReadEnd());
  {
    TReaderThread reader(source);
    WriteAll(input.WriteEnd(), "http://1/\n");
    EXPECT_EQ(reader.WaitLine(), "http://1/");
    source.Stop();  // the reader waits for more on a pipe still open
    EXPECT_EQ(reader.WaitLine(), "<end>");
  }
  std::string line;
  EXPECT_FALSE(source.Next(line));
}

// On a terminal one end-of-file character at the start of a line ends the
// input: the source never reads again after an end of file, which would
// wait for a second one.
TEST(InputSource, OneEndOfFileEndsATerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios modes{};
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  const char eof = static_cast<char>(modes.c_cc[VEOF]);
  TInputLineSource source(slave);
  {
    TReaderThread reader(source);
    WriteAll(master, "http://1/\n");
    EXPECT_EQ(reader.WaitLine(), "http://1/");
    WriteAll(master, "http://2/");
    WriteAll(master, std::string(1, eof));  // mid-line: hands over what is typed, no end
    WriteAll(master, "x\n");
    EXPECT_EQ(reader.WaitLine(), "http://2/x");
    WriteAll(master, std::string(1, eof));
    EXPECT_EQ(reader.WaitLine(), "<end>");
  }
  close(slave);
  close(master);
}

}  // namespace
}  // namespace tagloom
