// The settings file under faults: stray bytes that are not UTF-8, a settings
// file that is a symbolic link, one that may not be written, writes that fail
// part way, and temporary files left by saves that were killed, beside a save
// still running in another process.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "settings/ini_store.h"
#include "text/general_error.h"
#include "text/utf8.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/whole_file.h"

using info::TIniStore;
using settings_test::ExpectWriteError;
using testsupport::ReadFile;
using testsupport::TTempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;

namespace {

// ---- reading line by line ----------------------------------------------------

struct TValue {
  const char* Section;
  const char* Key;
  const char* Expected;
};

struct TMixedCase {
  const char* Name;
  const char* File;
  std::vector<TValue> Values;
};

void PrintTo(const TMixedCase& c, std::ostream* out) { *out << c.Name; }

class IniLineCodes : public ::testing::TestWithParam<TMixedCase> {};

void ExpectValues(const TIniStore& ini, const std::vector<TValue>& values, const char* when) {
  for (const TValue& v : values)
    EXPECT_EQ(v.Expected, ini.ReadString(v.Section, v.Key, "ABSENT"))
        << when << ": [" << v.Section << "] " << v.Key;
}

// Read, saved (as UTF-8), read again: the same values each time, and a second
// save changes no byte.
TEST_P(IniLineCodes, ReadSavedAndReadAgain) {
  TTempDir dir;
  const std::string file = dir / "Tagloom.ini";
  WriteFile(file, GetParam().File);
  {
    TIniStore ini(file);
    ExpectValues(ini, GetParam().Values, "first read");
    ini.WriteInteger("MainForm.MainForm", "Top", 195);
    ini.UpdateFile();
  }
  const std::string saved = ReadFile(file);
  EXPECT_TRUE(tagloom::IsWellFormedUtf8(saved)) << saved;
  {
    TIniStore ini(file);
    ExpectValues(ini, GetParam().Values, "after the save");
    EXPECT_EQ(195, ini.ReadInteger("MainForm.MainForm", "Top", 0));
    ini.UpdateFile();
  }
  EXPECT_EQ(saved, ReadFile(file));
}

const char Template[] = "日本語のテンプレート";

INSTANTIATE_TEST_SUITE_P(
    Files, IniLineCodes,
    ::testing::Values(
        // "café" typed in a Latin-1 editor, in a comment.
        TMixedCase{"StrayByteInComment",
                   "; caf\xE9\n[MainForm.EditFormat1]\nText=日本語のテンプレート\nTag=0\n",
                   {{"MainForm.EditFormat1", "Text", Template}, {"MainForm.EditFormat1", "Tag", "0"}}},
        TMixedCase{"StrayByteInValue",
                   "[MainForm.EditFormat1]\nText=日本語のテンプレート\n"
                   "[MainForm.EditDateFormat]\nText=caf\xE9 YYYY\n",
                   {{"MainForm.EditFormat1", "Text", Template},
                    {"MainForm.EditDateFormat", "Text", "caf\uFFFD YYYY"}}},
        TMixedCase{"StrayByteInSectionName",
                   "[Notes\x80]\nA=1\n[MainForm.EditFormat1]\nText=日本語のテンプレート\n",
                   {{"Notes\uFFFD", "A", "1"}, {"MainForm.EditFormat1", "Text", Template}}},
        // Written by an older save in CP932: "日本語のテンプレート", "表示" (0x5C as
        // its second byte) and half-width "ｶﾅ".
        TMixedCase{"PureCp932",
                   "[MainForm.EditFormat1]\r\n"
                   "Text=\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x93\x83\x76\x83\x8C\x81\x5B"
                   "\x83\x67\r\n"
                   "[MainForm.EditFormat2]\r\nText=\x95\x5C\x8E\xA6\xB6\xC5\r\n",
                   {{"MainForm.EditFormat1", "Text", Template},
                    {"MainForm.EditFormat2", "Text", "表示ｶﾅ"}}},
        // A CP932 file edited later with a UTF-8 editor.
        TMixedCase{"MixedLines",
                   "[MainForm.EditFormat1]\nText=日本語のテンプレート\n"
                   "[MainForm.EditFormat2]\nText=\x95\x5C\x8E\xA6\n"
                   "[\x95\x5C]\nKey=①\n"
                   "[MainForm.EditFormat3]\nText=\x87\x40\x87\x41\n",
                   {{"MainForm.EditFormat1", "Text", Template},
                    {"MainForm.EditFormat2", "Text", "表示"},
                    {"表", "Key", "①"},
                    {"MainForm.EditFormat3", "Text", "①②"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- a settings file that is a symbolic link ------------------------------------

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

void Save(const std::string& file, const std::string& text) {
  TIniStore ini(file);
  ini.WriteString("S", "Text", text);
  ini.UpdateFile();
}

TEST(IniSymbolicLink, ASaveWritesThroughTheLinkAndKeepsIt) {
  TTempDir dir;
  fs::create_directories(dir.Path() / "dots/tagloom");
  fs::create_directories(dir.Path() / "bin");
  const std::string target = dir / "dots/tagloom/Tagloom.ini";
  WriteFile(target, "; kept in a dotfiles folder\n[S]\nText=old\n");
  ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
  const std::string link = dir / "bin/Tagloom.ini";
  fs::create_symlink("../dots/tagloom/Tagloom.ini", link);

  EXPECT_EQ("old", TIniStore(link).ReadString("S", "Text", ""));
  Save(link, "new");

  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ("../dots/tagloom/Tagloom.ini", fs::read_symlink(link).string());
  EXPECT_EQ("; kept in a dotfiles folder\n[S]\nText=new\n", ReadFile(target));
  struct stat st;
  ASSERT_EQ(0, ::stat(target.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  // The temporary file went beside the target, and nothing is left of it.
  EXPECT_EQ((std::set<std::string>{"Tagloom.ini"}), Entries(dir.Path() / "bin"));
  EXPECT_EQ((std::set<std::string>{"Tagloom.ini"}), Entries(dir.Path() / "dots/tagloom"));
}

TEST(IniSymbolicLink, AChainOfLinksEndsAtItsLastTarget) {
  TTempDir dir;
  WriteFile(dir / "real.ini", "[S]\nText=old\n");
  fs::create_symlink(dir / "real.ini", dir / "middle.ini");  // absolute
  fs::create_symlink("middle.ini", dir / "Tagloom.ini");     // relative
  Save(dir / "Tagloom.ini", "new");
  EXPECT_TRUE(fs::is_symlink(dir / "Tagloom.ini"));
  EXPECT_TRUE(fs::is_symlink(dir / "middle.ini"));
  EXPECT_EQ("[S]\nText=new\n", ReadFile(dir / "real.ini"));
  EXPECT_EQ((std::set<std::string>{"Tagloom.ini", "middle.ini", "real.ini"}), Entries(dir.Path()));
}

TEST(IniSymbolicLink, ALinkToNothingIsCreatedAsItsTarget) {
  TTempDir dir;
  fs::create_directories(dir.Path() / "dots");
  fs::create_symlink("dots/Tagloom.ini", dir / "Tagloom.ini");
  EXPECT_EQ("DEF", TIniStore(dir / "Tagloom.ini").ReadString("S", "Text", "DEF"));
  Save(dir / "Tagloom.ini", "first");
  EXPECT_TRUE(fs::is_symlink(dir / "Tagloom.ini"));
  EXPECT_EQ("[S]\nText=first\n", ReadFile(dir / "dots/Tagloom.ini"));
  EXPECT_EQ("first", TIniStore(dir / "Tagloom.ini").ReadString("S", "Text", ""));
}

TEST(IniSymbolicLink, ALoopOfLinksRaisesTheWriteErrorAndStaysALoop) {
  TTempDir dir;
  fs::create_symlink("b.ini", dir / "a.ini");
  fs::create_symlink("a.ini", dir / "b.ini");
  ExpectWriteError(dir / "a.ini");
  EXPECT_EQ("b.ini", fs::read_symlink(dir / "a.ini").string());
  EXPECT_EQ("a.ini", fs::read_symlink(dir / "b.ini").string());
  EXPECT_EQ((std::set<std::string>{"a.ini", "b.ini"}), Entries(dir.Path()));
}

// ---- a file this user may not write, a disk that is full ----------------------

// The save runs in a child process, after `prepare` has set the child up; the
// exit status tells what the save did.
enum TSaveResult { WriteError = 0, Saved = 1, OtherError = 2, NotPrepared = 3 };

int SaveInChild(const std::string& file, const std::string& text,
                const std::function<bool()>& prepare) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!prepare()) ::_exit(NotPrepared);
    try {
      TIniStore ini(file);
      ini.WriteString("S", "Text", text);
      ini.UpdateFile();
    } catch (const tagloom::EGeneralError& e) {
      ::_exit(e.what() == file + " に書き込めません" ? WriteError : OtherError);
    } catch (...) {
      ::_exit(OtherError);
    }
    ::_exit(Saved);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Root may write any file, so a root run saves as the unprivileged "nobody".
int SaveAsUser(const std::string& file, uid_t uid, gid_t gid) {
  return SaveInChild(file, "new", [uid, gid] {
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                                ::setresuid(uid, uid, uid) == 0);
  });
}

// The folder can be written, so a rename could replace the file; its mode says
// it is not to change.
TEST(IniUnwritable, AReadOnlyFileIsNotReplacedAndRaisesTheWriteError) {
  TTempDir dir;
  const uid_t uid = ::geteuid() == 0 ? 65534 : ::geteuid();
  const gid_t gid = ::geteuid() == 0 ? 65534 : ::getegid();
  const std::string file = dir / "Tagloom.ini";
  const std::string link = dir / "link.ini";
  WriteFile(file, "[S]\nText=old\n");
  fs::create_symlink("Tagloom.ini", link);
  ASSERT_EQ(0, ::chown(dir.Path().c_str(), uid, gid));
  ASSERT_EQ(0, ::chown(file.c_str(), uid, gid));
  ASSERT_EQ(0, ::chmod(file.c_str(), 0444));

  EXPECT_EQ(WriteError, SaveAsUser(file, uid, gid));
  EXPECT_EQ(WriteError, SaveAsUser(link, uid, gid));
  EXPECT_EQ("[S]\nText=old\n", ReadFile(file));
  EXPECT_EQ((std::set<std::string>{"Tagloom.ini", "link.ini"}), Entries(dir.Path()));

  // Once it may be written again, it is saved.
  ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
  EXPECT_EQ(Saved, SaveAsUser(link, uid, gid));
  EXPECT_EQ("[S]\nText=new\n", ReadFile(file));
  EXPECT_TRUE(fs::is_symlink(link));
}

// A file size limit makes the writes of the temporary file fail part way, as
// a full disk does: the error, the old file whole, nothing left behind.
TEST(IniUnwritable, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporaryFile) {
  TTempDir dir;
  const std::string file = dir / "Tagloom.ini";
  WriteFile(file, "[S]\nText=old\n");
  const auto limitFileSize = [] {
    const rlimit limit{4096, 4096};
    return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  EXPECT_EQ(WriteError, SaveInChild(file, std::string(100000, 'x'), limitFileSize));
  EXPECT_EQ("[S]\nText=old\n", ReadFile(file));
  EXPECT_EQ((std::set<std::string>{"Tagloom.ini"}), Entries(dir.Path()));
  // Within the limit the same child saves.
  EXPECT_EQ(Saved, SaveInChild(file, "short", limitFileSize));
  EXPECT_EQ("[S]\nText=short\n", ReadFile(file));
}

// ---- temporary files of earlier saves -----------------------------------------

// A save that stops after its temporary file is complete and before the rename.
class TStoppingStore : public TIniStore {
 public:
  enum class TStop { Kill, Wait };
  TStoppingStore(const std::string& fileName, TStop stop, int report = -1, int resume = -1)
      : TIniStore(fileName), FStop(stop), FReport(report), FResume(resume) {}

 protected:
  void BeforeReplace(const std::string& tempFileName) override {
    if (FStop == TStop::Kill) ::kill(::getpid(), SIGKILL);
    // Tells the parent which file is in progress, then waits for its word.
    const std::string line = tempFileName + "\n";
    if (::write(FReport, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
    char go;
    if (::read(FResume, &go, 1) != 1) ::_exit(5);
  }

 private:
  TStop FStop;
  int FReport;
  int FResume;
};

// Runs a save of `text` into `file` in a child process that is killed between
// writing its temporary file and renaming it.
void KilledSave(const std::string& file, const std::string& text) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TStoppingStore ini(file, TStoppingStore::TStop::Kill);
    ini.WriteString("S", "Text", text);
    ini.UpdateFile();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// A save in another process, held between its temporary file and its rename.
class TSaveInProgress {
 public:
  TSaveInProgress(const std::string& file, const std::string& text) {
    int report[2], resume[2];
    if (::pipe(report) != 0 || ::pipe(resume) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    FPid = ::fork();
    if (FPid == 0) {
      ::close(report[0]);
      ::close(resume[1]);
      try {
        TStoppingStore ini(file, TStoppingStore::TStop::Wait, report[1], resume[0]);
        ini.WriteString("S", "Text", text);
        ini.UpdateFile();
      } catch (...) {
        ::_exit(6);
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(resume[0]);
    FResume = resume[1];
    // The child's word that its temporary file is complete.
    char c;
    while (::read(report[0], &c, 1) == 1 && c != '\n') TempName += c;
    ::close(report[0]);
  }
  ~TSaveInProgress() {
    if (FResume >= 0) ::close(FResume);
    if (FPid > 0) ::waitpid(FPid, nullptr, 0);
  }

  // Lets the save go on; its exit status.
  int Finish() {
    const char go = 1;
    EXPECT_EQ(1, ::write(FResume, &go, 1));
    ::close(FResume);
    FResume = -1;
    int status = 0;
    EXPECT_EQ(FPid, ::waitpid(FPid, &status, 0));
    FPid = -1;
    return status;
  }

  std::string TempName;

 private:
  pid_t FPid = -1;
  int FResume = -1;
};

TEST(IniStaleTemps, ASaveRemovesThoseOfKilledSavesOnlyAndSparesOneInProgress) {
  TTempDir dir;
  const std::string file = dir / "Tagloom.ini";
  WriteFile(file, "[S]\nText=old\n");

  // Each killed save leaves its temporary file; the next save, killed as well,
  // removes the one before.
  KilledSave(file, std::string(200000, 'k'));
  std::set<std::string> firstStale = Entries(dir.Path());
  KilledSave(file, "killed too");
  std::set<std::string> stale = Entries(dir.Path());
  firstStale.erase("Tagloom.ini");
  stale.erase("Tagloom.ini");
  ASSERT_EQ(1u, firstStale.size());
  ASSERT_EQ(1u, stale.size());
  EXPECT_NE(*firstStale.begin(), *stale.begin());
  EXPECT_TRUE(stale.begin()->starts_with(".Tagloom.ini.")) << *stale.begin();
  EXPECT_EQ("[S]\nText=killed too\n", ReadFile(dir / *stale.begin()));
  // One of a save killed before saves took their lock.
  WriteFile(dir / ".Tagloom.ini.123456789.tmp", "[S]\nText=older\n");

  // Names that are not those of this file's saves, and a directory and a link
  // under a name that is: all stay.
  const std::vector<std::string> others = {
      ".Tagloom.ini.12x.tmp", ".Tagloom.ini..tmp",   ".Other.ini.123.tmp", "Tagloom.ini.123.tmp",
      ".Tagloom.ini.123.tmp~", ".Tagloom.ini.12345678901.tmp", ".tagloom.ini.123.tmp",
      ".Tagloom.ini.123.tmp.bak"};
  for (const std::string& name : others) WriteFile(dir / name, "not ours");
  fs::create_directory(dir.Path() / ".Tagloom.ini.77.tmp");
  fs::create_symlink("Tagloom.ini", dir / ".Tagloom.ini.78.tmp");

  TSaveInProgress other(file, "from the other process");
  ASSERT_FALSE(other.TempName.empty());
  const std::string otherTemp = fs::path(other.TempName).filename().string();
  ASSERT_TRUE(fs::exists(other.TempName));
  const std::string otherContent = ReadFile(other.TempName);

  Save(file, "mine");

  std::set<std::string> expected(others.begin(), others.end());
  expected.insert({"Tagloom.ini", ".Tagloom.ini.77.tmp", ".Tagloom.ini.78.tmp", otherTemp});
  EXPECT_EQ(expected, Entries(dir.Path()));
  EXPECT_EQ("[S]\nText=mine\n", ReadFile(file));
  EXPECT_EQ(otherContent, ReadFile(other.TempName));
  for (const std::string& name : others) EXPECT_EQ("not ours", ReadFile(dir / name)) << name;
  EXPECT_TRUE(fs::is_symlink(dir / ".Tagloom.ini.78.tmp"));

  // The other save ends as if nothing had happened: it ends last, so it decides.
  const int status = other.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ("[S]\nText=from the other process\n", ReadFile(file));
  EXPECT_FALSE(fs::exists(other.TempName));
}

TEST(IniStaleTemps, OnlyThoseOfTheSameFileGo) {
  TTempDir dir;
  KilledSave(dir / "Other.ini", "other");
  KilledSave(dir / "Tagloom.ini", "mine");
  ASSERT_EQ(2u, Entries(dir.Path()).size());  // the second save left the first one's
  Save(dir / "Tagloom.ini", "saved");
  std::set<std::string> left = Entries(dir.Path());
  ASSERT_EQ(2u, left.size());
  left.erase("Tagloom.ini");
  ASSERT_EQ(1u, left.size());
  EXPECT_TRUE(left.begin()->starts_with(".Other.ini.")) << *left.begin();
}

// Through a link, the temporary files are those beside its target.
TEST(IniStaleTemps, ThoseBesideALinksTargetGo) {
  TTempDir dir;
  fs::create_directories(dir.Path() / "dots");
  WriteFile(dir / "dots/Tagloom.ini", "[S]\n");
  fs::create_symlink("dots/Tagloom.ini", dir / "Tagloom.ini");
  KilledSave(dir / "Tagloom.ini", "killed");
  ASSERT_EQ(2u, Entries(dir.Path() / "dots").size());
  Save(dir / "Tagloom.ini", "saved");
  EXPECT_EQ((std::set<std::string>{"Tagloom.ini"}), Entries(dir.Path() / "dots"));
  EXPECT_EQ((std::set<std::string>{"Tagloom.ini", "dots"}), Entries(dir.Path()));
}

}  // namespace
