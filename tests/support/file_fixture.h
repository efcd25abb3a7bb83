#pragma once
// Files for the version tests: copies, and objcopy runs that
// add or remove the version section.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace version_test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs objcopy with the given arguments; throws when it fails.
inline void Objcopy(const std::vector<std::string>& args) {
  std::string cmd = Quote(TAGLOOM_OBJCOPY);
  for (const auto& a : args) cmd += " " + Quote(a);
  const int status = std::system(cmd.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("objcopy failed: " + cmd);
}

// A copy of `source` at `target` with `block` as its version section.
inline void EmbedBlock(const std::string& source, const std::string& target,
                       const std::vector<uint8_t>& block, const std::string& blockFile) {
  WriteBytes(blockFile, block);
  Objcopy({"--add-section", ".tagloom_version=" + blockFile, source, target});
}

}  // namespace version_test
