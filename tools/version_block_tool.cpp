// tagloom_mkversion DATA OUT: lays the version data out as a version block.
// Run by the build; the block then goes into the Tagloom executable.

#include <fstream>
#include <iostream>
#include <sstream>

#include "sysinfo/version_data.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tagloom_mkversion DATA OUT\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::ostringstream text;
    text << in.rdbuf();
    const auto block = info::BuildVersionBlock(info::ParseVersionData(text.str()));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "tagloom_mkversion: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
