#pragma once
// The HTML standard's named character references, made from a maintained
// copy of its table when the tree is built (tools/make_entities.py).

#include <cstddef>

namespace tagloom::detail {

struct TNamedReference {
  const char* Name;   // as written after "&", with its ";" where it has one
  const char* Value;  // the characters it stands for, in UTF-8
};

// Sorted by the bytes of the names.
extern const TNamedReference NamedReferences[];
extern const std::size_t NamedReferenceCount;
// The most letters and digits a name has (its ";" not counted).
extern const std::size_t LongestNamedReference;

}  // namespace tagloom::detail
