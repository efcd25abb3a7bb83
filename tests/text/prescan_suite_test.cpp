// The encoding cases of a public HTML parser test suite (when the shared
// folder is beside the repository): page bytes and the encoding the HTML
// standard gives them without a header charset. Every case whose encoding
// comes from a byte-order mark or a declaration must be read that way. A
// case that expects windows-1252 may expect it only because nothing is
// declared (where this decision goes on to the page's bytes): there the
// decision must have read windows-1252 or no declaration at all, never
// another one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/support/whole_file.h"
#include "text/ascii.h"
#include "text/page_decode.h"

namespace {

namespace fs = std::filesystem;

struct TSuiteCase {
  std::string Where;  // file and case number
  std::string Bytes;
  std::string Encoding;
};

// "#data" line, the page's bytes (with the line end of their last line),
// "#encoding" line, the expected name.
std::vector<TSuiteCase> ReadCases(const fs::path& file) {
  const std::string text = testsupport::ReadFile(file);
  std::vector<TSuiteCase> cases;
  for (std::size_t at = text.find("#data\n"); at != std::string::npos;) {
    const std::size_t data = at + 6;
    const std::size_t marker = text.find("#encoding\n", data);
    if (marker == std::string::npos) break;
    const std::size_t name = marker + 10;
    const std::size_t nameEnd = std::min(text.find('\n', name), text.size());
    cases.push_back({file.filename().string() + " case " + std::to_string(cases.size() + 1),
                     text.substr(data, marker - data), text.substr(name, nameEnd - name)});
    at = text.find("#data\n", nameEnd);
  }
  return cases;
}

fs::path SuiteFolder() { return TAGLOOM_PRESCAN_DIR; }

TEST(PrescanSuite, ReadsEveryDeclarationAndByteOrderMark) {
  if (!fs::is_directory(SuiteFolder())) GTEST_SKIP() << "no prescan cases at " << SuiteFolder();
  int declared = 0, undeclared = 0;
  for (const char* file : {"tests1.dat", "tests2.dat", "test-yahoo-jp.dat"}) {
    const std::vector<TSuiteCase> cases = ReadCases(SuiteFolder() / file);
    EXPECT_FALSE(cases.empty()) << file;
    for (const TSuiteCase& c : cases) {
      SCOPED_TRACE(c.Where);
      const tagloom::TPageEncoding decision = tagloom::DecidePageEncoding("", c.Bytes);
      const bool fromPage = decision.Source == tagloom::TEncodingSource::ByteOrderMark ||
                            decision.Source == tagloom::TEncodingSource::Declaration;
      const std::string read =
          fromPage && decision.Encoding ? std::string(tagloom::EncodingName(*decision.Encoding)) : "";
      if (!tagloom::EqualsIgnoreCase(c.Encoding, "windows-1252")) {
        EXPECT_TRUE(tagloom::EqualsIgnoreCase(read, c.Encoding)) << "read \"" << read << "\"";
        ++declared;
      } else {
        EXPECT_TRUE(read.empty() || read == "windows-1252") << "read \"" << read << "\"";
        read.empty() ? ++undeclared : ++declared;
      }
    }
  }
  std::cout << "[ prescan  ] " << declared << " cases read as declared, " << undeclared
            << " windows-1252 cases with no declaration read\n";
}

}  // namespace
