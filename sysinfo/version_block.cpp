/*
 * Builds a version block from plain data and looks values up in one by path. Building appends to a
 * single byte vector: BeginNode notes where a node starts, its value and children follow, and
 * EndNode fills in the length once it is known, so inner nodes must be closed before the ones
 * around them. A lookup starts at the root and goes down one path segment at a time, with
 * ParseNode checking the bounds that FindChild and the final value range rely on.
 */
#include "sysinfo/version_block.h"

#include <algorithm>
#include <stdexcept>

#include "sysinfo/utf16.h"
#include "text/ascii.h"

namespace info {

namespace {

constexpr size_t HeaderSize = 6;  // wLength, wValueLength, wType
constexpr uint16_t Binary = 0;
constexpr uint16_t Text = 1;

// Rounds up to a multiple of 4 and leaves multiples alone: 38 gives 41 & ~3 = 40, and 40 stays 40.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

class TBlockWriter {
 public:
  std::vector<uint8_t> FBytes;

  // Writes the header with a placeholder length, the key and the padding after it.
  size_t BeginNode(std::string_view key, uint16_t valueLength, uint16_t type) {
    // Padding between siblings is added before start is taken, so it counts towards the parent's
    // length but not towards the length of the node before.
    Pad();
    const size_t start = FBytes.size();
    Put16(0);
    Put16(valueLength);
    Put16(type);
    for (char16_t u : Utf8ToUtf16(key)) Put16(u);
    Put16(0);
    Pad();
    return start;
  }

  // Patches by offset, because the vector may have moved its bytes while growing. The length stops
  // at the last byte written: a Translation node with one pair takes 6 + 24 for header and key, 2
  // of padding and 4 of value, 36 in all.
  void EndNode(size_t start) {
    const size_t length = FBytes.size() - start;
    if (length > 0xFFFF) throw std::length_error("version block node longer than 65535 bytes");
    FBytes[start] = static_cast<uint8_t>(length);
    FBytes[start + 1] = static_cast<uint8_t>(length >> 8);
  }

  void Put16(uint16_t v) {
    FBytes.push_back(static_cast<uint8_t>(v));
    FBytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Put32(uint32_t v) {
    Put16(static_cast<uint16_t>(v));
    Put16(static_cast<uint16_t>(v >> 16));
  }
  void Pad() { FBytes.resize(Align4(FBytes.size()), 0); }
};

// Version {0, 9, 9, 7} gives High 0x00000009 and Low 0x00090007.
uint32_t High(const std::array<uint16_t, 4>& v) { return uint32_t{v[0]} << 16 | v[1]; }
uint32_t Low(const std::array<uint16_t, 4>& v) { return uint32_t{v[2]} << 16 | v[3]; }

// These thirteen 32-bit fields make up the 52 bytes announced by the root as FixedFileInfoSize, so
// the two must change together.
void WriteFixed(TBlockWriter& w, const TFixedFileInfo& f) {
  w.Put32(FixedFileInfoSignature);
  w.Put32(0x00010000);  // dwStrucVersion 1.0
  w.Put32(High(f.FileVersion));
  w.Put32(Low(f.FileVersion));
  w.Put32(High(f.ProductVersion));
  w.Put32(Low(f.ProductVersion));
  w.Put32(f.FileFlagsMask);
  w.Put32(f.FileFlags);
  w.Put32(f.FileOS);
  w.Put32(f.FileType);
  w.Put32(f.FileSubtype);
  w.Put32(0);  // dwFileDateMS
  w.Put32(0);  // dwFileDateLS
}

void WriteStrings(TBlockWriter& w, const TVersionBlockData& data) {
  const size_t info = w.BeginNode("StringFileInfo", 0, Text);
  const size_t table = w.BeginNode(data.StringTableKey, 0, Text);
  for (const auto& s : data.Strings) {
    // Must come before the cast below, which would wrap: 65536 units would be announced as 0. This
    // counts units, at two bytes apiece, so EndNode sets the tighter limit.
    if (s.Value.size() > 0xFFFF) throw std::length_error("version value too long");
    const size_t node = w.BeginNode(s.Key, static_cast<uint16_t>(s.Value.size()), Text);
    for (char16_t u : s.Value) w.Put16(u);
    w.EndNode(node);
  }
  w.EndNode(table);
  w.EndNode(info);
}

void WriteTranslations(TBlockWriter& w, const std::vector<TTranslation>& translations) {
  const size_t info = w.BeginNode("VarFileInfo", 0, Text);
  const size_t bytes = translations.size() * 4;
  if (bytes > 0xFFFF) throw std::length_error("too many translations");
  const size_t var = w.BeginNode("Translation", static_cast<uint16_t>(bytes), Binary);
  for (const auto& t : translations) {
    w.Put16(t.Language);
    w.Put16(t.CodePage);
  }
  w.EndNode(var);
  w.EndNode(info);
}

// One node as found in a block; all offsets lie inside the block.
struct TNode {
  size_t End = 0;
  uint16_t ValueLength = 0;
  bool IsText = false;
  std::u16string Key;
  size_t ValueBegin = 0;
  size_t ValueEnd = 0;
  size_t ChildrenBegin = 0;
};

uint16_t Read16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Reads the node at `at`, which must end by `limit`.
std::optional<TNode> ParseNode(std::span<const uint8_t> b, size_t at, size_t limit) {
  // The order matters: with at past limit, the unsigned limit - at would wrap to a huge number.
  if (at > limit || limit - at < HeaderSize) return std::nullopt;
  const uint16_t length = Read16(b, at);
  if (length < HeaderSize || length > limit - at) return std::nullopt;
  TNode n;
  n.End = at + length;
  n.ValueLength = Read16(b, at + 2);
  n.IsText = Read16(b, at + 4) == Text;
  size_t p = at + HeaderSize;
  for (;; p += 2) {
    // p starts no later than End and moves on by 2 only when 2 bytes were left, so this
    // subtraction cannot wrap.
    if (n.End - p < 2) return std::nullopt;  // key without its NUL
    const char16_t u = Read16(b, p);
    if (u == 0) break;
    n.Key += u;
  }
  // A node may end without padding after its key, which puts the aligned offset past End; the
  // clamp then leaves an empty value.
  n.ValueBegin = std::min(Align4(p + 2), n.End);
  const size_t valueBytes = n.IsText ? size_t{n.ValueLength} * 2 : n.ValueLength;
  // A reported length that runs past the node is cut to the bytes present, while ValueLength keeps
  // the reported number.
  n.ValueEnd = n.ValueBegin + std::min(valueBytes, n.End - n.ValueBegin);
  n.ChildrenBegin = std::min(Align4(n.ValueEnd), n.End);
  return n;
}

std::optional<TNode> FindChild(std::span<const uint8_t> b, const TNode& parent,
                              std::u16string_view key) {
  // Every node is at least a header long, so the walk always moves on.
  for (size_t at = parent.ChildrenBegin; at < parent.End; ) {
    auto child = ParseNode(b, at, parent.End);
    // One malformed child ends the search, since the next sibling can only be found through its
    // length.
    if (!child) return std::nullopt;
    if (tagloom::EqualsIgnoreCase<char16_t>(child->Key, key)) return child;
    at = Align4(child->End);
  }
  return std::nullopt;
}

}  // namespace

std::vector<uint8_t> BuildVersionBlock(const TVersionBlockData& data) {
  TBlockWriter w;
  const size_t root = w.BeginNode("VS_VERSION_INFO", FixedFileInfoSize, Binary);
  WriteFixed(w, data.Fixed);
  WriteStrings(w, data);
  if (data.Translations) WriteTranslations(w, *data.Translations);
  w.EndNode(root);
  // FBytes is a member, so without the move it would be copied.
  return std::move(w.FBytes);
}

std::optional<TVersionValue> QueryVersionValue(std::span<const uint8_t> block,
                                               std::string_view subBlock) {
  auto node = ParseNode(block, 0, block.size());
  if (!node || node->Key != u"VS_VERSION_INFO") return std::nullopt;
  for (size_t pos = 0; pos < subBlock.size();) {
    // For "\VarFileInfo\Translation" next is 0, 12 and 24: the empty first segment is skipped,
    // then two children are looked up. A path with no segments stays at the root.
    const size_t next = std::min(subBlock.find('\\', pos), subBlock.size());
    if (next > pos) {
      node = FindChild(block, *node, Utf8ToUtf16(subBlock.substr(pos, next - pos)));
      if (!node) return std::nullopt;
    }
    pos = next + 1;
  }
  // The bytes are a view into block and last only as long as the caller keeps that storage.
  return TVersionValue{block.subspan(node->ValueBegin, node->ValueEnd - node->ValueBegin),
                       node->ValueLength, node->IsText};
}

}  // namespace info
