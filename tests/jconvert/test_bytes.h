#pragma once
// Byte-string helpers for the jconvert tests: texts written as byte lists,
// and a hex form that makes a failed comparison readable.

#include <cstdio>
#include <initializer_list>
#include <string>

namespace jconvert_test {

inline std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::string Hex(const std::string& text) {
  std::string hex;
  for (unsigned char c : text) {
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02X ", c);
    hex += cell;
  }
  return hex;
}

}  // namespace jconvert_test
