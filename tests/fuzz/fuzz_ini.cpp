// The INI reader over arbitrary file contents: reading never fails, and a
// value written into such a file and saved reads back unchanged.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/ini_store.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

const std::string& FileName() {
  // Saving flushes to the disk; in memory-backed /dev/shm that costs nothing.
  static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static const std::string name = dir + "/tagloom-fuzz-ini-" + std::to_string(getpid()) + ".ini";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(FileName(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // The value to write back: the printable ASCII of the input, so it is valid
  // in any reading of the file.
  std::string value;
  for (unsigned char c : bytes)
    if (c >= 0x20 && c < 0x7F) value += static_cast<char>(c);
  {
    info::TIniStore store(FileName());
    store.ReadString("MainForm.EditFormat1", "Text", "default");
    store.ReadInteger("MainForm.MainForm", "Left", 300);
    store.ReadBool("MainForm.ChkNotDate", "Checked", false);
    store.WriteString("Fuzz.Written", "Value", value);
    store.WriteInteger("Fuzz.Written", "Number", -12345);
    store.UpdateFile();
  }
  info::TIniStore reread(FileName());
  Check(reread.ReadString("Fuzz.Written", "Value", "absent") == value);
  Check(reread.ReadInteger("Fuzz.Written", "Number", 0) == -12345);
  std::remove(FileName().c_str());
  return 0;
}
