#pragma once
// A small INI store in the dialect of the Windows profile functions: "[section]"
// lines and "key=value" lines, read once when the store is opened and written
// back whole by UpdateFile. No Qt.
//
// The dialect, as this store reads and writes it:
// - Section and key names compare without regard to ASCII letter case, and the
//   blanks (spaces, tabs) around them are not part of the name.
// - A value is the text after the first "=", with the blanks around it removed;
//   a value enclosed in a pair of the same quote (" or ') loses that pair. So a
//   string that begins or ends with a blank, or that begins and ends with the
//   same quote, is written inside double quotes, and every string without a line
//   break reads back exactly as it was written. A line break in a string is
//   written as a blank, because a line break would end the value line.
// - Lines that begin with ";" are comments. Comments, blank lines, other lines,
//   and the sections and keys no write names stay in the file, in their order.
//   A new key goes after the last key of its section, a new section at the end.
// - Values are not cut at any length.
// - The file is written in UTF-8. It is read line by line: a line that is
//   well-formed UTF-8 is read as UTF-8, another line as CP932 (the Japanese
//   Windows code page), where a byte that is not part of a CP932 character reads
//   as U+FFFD. So one stray byte garbles no line but its own, and a file of
//   older saves in CP932 still reads (a CP932 line that happens to be
//   well-formed UTF-8, such as a lone pair of half-width katakana, reads as
//   UTF-8).
// - Integers are written in decimal. They read as decimal, or as hexadecimal
//   after "0x", "0X" or "$", with an optional sign before; a value that is not
//   such a number, or does not fit 32 bits, leaves the current value. Booleans are
//   written "1" and "0" and read as integers, any value but 0 being true.

#include "text/general_error.h"

#include <string>
#include <vector>

namespace info {

// The settings file could not be written. It keeps the file's name, so that
// each program puts the failure into its own words and language; the message
// of the error itself is the file name followed by " に書き込めません".
class ESettingsUnwritable : public tagloom::EGeneralError {
 public:
  explicit ESettingsUnwritable(const std::string& fileName)
      : tagloom::EGeneralError(fileName + " に書き込めません"), FFileName(fileName) {}
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

class TIniStore {
 public:
  // Opens the store on `fileName` and reads the file if it is there. Opening
  // creates nothing; a missing or unreadable file reads as an empty one.
  explicit TIniStore(std::string fileName);
  virtual ~TIniStore() = default;
  TIniStore(const TIniStore&) = delete;
  TIniStore& operator=(const TIniStore&) = delete;

  const std::string& FileName() const { return FFileName; }

  bool ValueExists(const std::string& section, const std::string& key) const;
  // Each read gives `def` when the file, section or key is absent, and the
  // number reads also when the value is not a number.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  // Each write sets one key of one section in memory, adding what is missing.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // Writes the whole file: to a new file in the same folder (created if it is
  // missing), flushed to the disk, then renamed over the old one, so the old
  // file stays whole until the new one is complete. When the file name is a
  // symbolic link, the new file goes beside the link's final target and
  // replaces that target, so the link stays; a link to nothing makes its
  // target. The temporary file is ".<name>.<digits>.tmp", locked while the
  // save runs; each save first removes those of earlier saves of the same file
  // that nobody holds locked (left by a save that was killed), and no others.
  // Raises ESettingsUnwritable (its message "<file> に書き込めません") when the save fails,
  // when the file is there but this user may not write it (the rename alone
  // would replace a read-only file), and also when the file was there but
  // could not be read, so that what it held is not replaced by what little
  // this store knows.
  void UpdateFile();

  // Parses an integer value by the rule above; false when it is not one.
  static bool ParseInteger(const std::string& text, int& value);

 protected:
  // Runs after the new file is complete and before it replaces the old one.
  // It is a seam for tests that interrupt a save at that point.
  virtual void BeforeReplace(const std::string& tempFileName) { (void)tempFileName; }

 private:
  struct TLine {
    std::string Text;   // the line as it stands in the file (without line end)
    std::string Key;    // trimmed key name; empty for lines that hold no key
    std::string Value;  // the value as read, for key lines
  };
  struct TSection {
    std::string Name;
    std::vector<TLine> Lines;
  };

  void Parse(const std::string& text);
  const TLine* FindLine(const std::string& section, const std::string& key) const;
  std::string Serialize() const;

  std::string FFileName;
  std::vector<TLine> FPreamble;     // lines before the first section
  std::vector<TSection> FSections;
  bool FUnreadable = false;         // the file is there but could not be read
};

}  // namespace info
