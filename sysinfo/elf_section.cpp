/*
 * Extracts the bytes of one named section from an ELF file of either class and either byte order,
 * without loading it as a program. ReadElfSection takes class and byte order from the
 * identification bytes, sets up TElfFields with them, then finds the section table and walks it,
 * comparing names through the section-name table. Offsets and sizes found in the file are checked
 * against its size before bytes are fetched. Every failure gives nullopt, so a caller cannot tell
 * a damaged file from one that lacks the section.
 */
#include "sysinfo/elf_section.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace info {

namespace {

// A read-only view of a regular file that refuses every read beyond its end.
class TFile {
 public:
  explicit TFile(const std::string& path)
      // O_NONBLOCK: opening a FIFO must not wait for a writer.
      : FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat st {};
    // For a failed open or anything but a regular file FSize stays 0, so every read of one byte or
    // more is refused and no separate error state is needed.
    if (FFd >= 0 && ::fstat(FFd, &st) == 0 && S_ISREG(st.st_mode))
      FSize = static_cast<uint64_t>(st.st_size);
  }
  ~TFile() {
    if (FFd >= 0) ::close(FFd);
  }
  // A copy would close the same descriptor a second time.
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  uint64_t Size() const { return FSize; }

  bool Read(uint64_t offset, void* out, size_t count) const {
    // Written as a subtraction because offset + count could wrap around and pass the test.
    if (offset > FSize || count > FSize - offset) return false;
    auto* p = static_cast<char*>(out);
    while (count > 0) {
      const ssize_t n = ::pread(FFd, p, count, static_cast<off_t>(offset));
      // A short read goes on with the rest; 0 means the file has become shorter since its size was
      // taken.
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      count -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int FFd;
  uint64_t FSize = 0;
};

// The header fields we need, whatever the file's class and byte order.
class TElfFields {
 public:
  TElfFields(bool is64, bool bigEndian) : FIs64(is64), FBigEndian(bigEndian) {}

  uint64_t Get(const uint8_t* p, size_t offset, size_t width) const {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
      // Picks the most significant byte first in either order: little-endian 34 12 is read as
      // 0x12, then 0x34, giving 0x1234.
      const uint8_t b = p[offset + (FBigEndian ? i : width - 1 - i)];
      v = v << 8 | b;
    }
    return v;
  }
  // A field that is 4 bytes in ELF32 and 8 bytes in ELF64.
  uint64_t Word(const uint8_t* p, size_t off32, size_t off64) const {
    return FIs64 ? Get(p, off64, 8) : Get(p, off32, 4);
  }
  uint64_t Half(const uint8_t* p, size_t off32, size_t off64) const {
    return Get(p, FIs64 ? off64 : off32, 2);
  }
  uint64_t U32(const uint8_t* p, size_t off32, size_t off64) const {
    return Get(p, FIs64 ? off64 : off32, 4);
  }
  bool Is64() const { return FIs64; }

 private:
  bool FIs64;
  bool FBigEndian;
};

struct TSection {
  // Counted from the start of the section-name table, not of the file.
  uint64_t NameOffset = 0;
  uint64_t Type = 0;
  uint64_t Offset = 0;
  uint64_t Size = 0;
};

struct TSectionTable {
  uint64_t Offset = 0;
  uint64_t EntrySize = 0;
  uint64_t Count = 0;
  uint64_t NamesIndex = 0;
};

// Expands to two arguments, the field's offset in the 32-bit and in the 64-bit structure, matching
// the last two parameters of Word, Half and U32.
#define ELF_FIELD(type, field) offsetof(Elf32_##type, field), offsetof(Elf64_##type, field)

std::optional<TSection> ReadSection(const TFile& f, const TElfFields& e, const TSectionTable& t,
                                   uint64_t index) {
  uint8_t raw[sizeof(Elf64_Shdr)];
  const size_t width = e.Is64() ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // Reads only the known structure, so entries may be larger than it; EntrySize still sets the
  // step from one to the next.
  if (index >= t.Count || !f.Read(t.Offset + index * t.EntrySize, raw, width)) return std::nullopt;
  TSection s;
  s.NameOffset = e.U32(raw, ELF_FIELD(Shdr, sh_name));
  s.Type = e.U32(raw, ELF_FIELD(Shdr, sh_type));
  s.Offset = e.Word(raw, ELF_FIELD(Shdr, sh_offset));
  s.Size = e.Word(raw, ELF_FIELD(Shdr, sh_size));
  // Must come before the range check, which would refuse a section such as .bss whose size in
  // memory runs past the end of the file.
  if (s.Type == SHT_NOBITS) s.Size = 0;  // occupies no bytes of the file
  if (s.Offset > f.Size() || s.Size > f.Size() - s.Offset) return std::nullopt;
  return s;
}

// Whether the name at `offset` in the section-name table is exactly `name`.
bool NameIs(const TFile& f, const TSection& names, uint64_t offset, std::string_view name) {
  // The name needs its closing NUL inside the table too: a name of 5 characters takes 6 bytes.
  if (offset >= names.Size || names.Size - offset < name.size() + 1) return false;
  std::string buf(name.size() + 1, '\0');
  if (!f.Read(names.Offset + offset, buf.data(), buf.size())) return false;
  // Without the NUL test, ".data" would also match ".data1".
  return buf.back() == '\0' && std::string_view(buf.data(), name.size()) == name;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadElfSection(const std::string& path, std::string_view name,
                                                   size_t maxBytes) {
  const TFile f(path);
  uint8_t header[sizeof(Elf64_Ehdr)] = {};
  // The identification bytes are laid out alike in both classes, and they tell how long the full
  // header is, so they are read first.
  if (!f.Read(0, header, EI_NIDENT) || std::memcmp(header, ELFMAG, SELFMAG) != 0) return std::nullopt;
  const uint8_t cls = header[EI_CLASS];
  const uint8_t data = header[EI_DATA];
  if ((cls != ELFCLASS32 && cls != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB))
    return std::nullopt;
  const TElfFields e(cls == ELFCLASS64, data == ELFDATA2MSB);
  if (!f.Read(0, header, e.Is64() ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr))) return std::nullopt;

  TSectionTable t;
  t.Offset = e.Word(header, ELF_FIELD(Ehdr, e_shoff));
  t.EntrySize = e.Half(header, ELF_FIELD(Ehdr, e_shentsize));
  t.Count = e.Half(header, ELF_FIELD(Ehdr, e_shnum));
  t.NamesIndex = e.Half(header, ELF_FIELD(Ehdr, e_shstrndx));
  // A table of more than 0xff00 sections keeps its count elsewhere; an executable
  // of ours never has one, so such a file simply has no block.
  const uint64_t minEntry = e.Is64() ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  if (t.Offset == 0 || t.Count == 0 || t.EntrySize < minEntry) return std::nullopt;
  // Dividing avoids a product of values from the file: with 1000 bytes, a table at 360 and entries
  // of 64, at most 640 / 64 = 10 entries fit.
  if (t.Offset > f.Size() || t.Count > (f.Size() - t.Offset) / t.EntrySize) return std::nullopt;

  const auto names = ReadSection(f, e, t, t.NamesIndex);
  if (!names) return std::nullopt;
  for (uint64_t i = 0; i < t.Count; ++i) {
    const auto s = ReadSection(f, e, t, i);
    // An entry that cannot be read or points outside the file is passed over, so it does not hide
    // a sound one after it.
    if (!s || !NameIs(f, *names, s->NameOffset, name)) continue;
    // The first section of that name decides; an empty one, or one without bytes in the file,
    // counts as absent.
    if (s->Size == 0) return std::nullopt;
    // A longer section is cut to maxBytes without notice. ReadSection has already limited Size to
    // the file's size, so a false size cannot cause a huge allocation.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(s->Size, maxBytes)));
    if (!f.Read(s->Offset, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

}  // namespace info
