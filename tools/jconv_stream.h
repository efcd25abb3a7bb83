#pragma once
// The conversions of tagloom-jconv, block by block: the six between the
// Japanese codes (jconvert), and to and from UTF-8 through the one CP932
// reader and writer (text/cp932). Legacy to UTF-8 goes through Shift_JIS,
// UTF-8 to JIS and EUC-JP through Shift_JIS.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "jconvert/jconvert.h"

namespace tagloom {

enum class TTextCode { Jis, Euc, Sjis, Utf8 };

// The code a name of the command line stands for: jis, euc, sjis or utf8.
std::optional<TTextCode> ParseTextCode(std::string_view name);

// The offset of the first 0x8F in `euc` that starts a character (a JIS X
// 0212 sequence, or bad bytes from it) as jconvert steps through EUC-JP
// converting it to `to`, or the size of `euc` when none does. `euc` starts
// at a character. (To JIS every byte from 0x80 on leads a pair; to
// Shift_JIS, and UTF-8 through it, 0x80 and 0xFF stand alone.)
std::size_t NextJisX0212(std::string_view euc, TTextCode to);

// One text converted from one code to another (they differ), a block at a
// time.
class TStreamConversion {
 public:
  TStreamConversion(TTextCode from, TTextCode to);

  // Appends to `out` the conversion of `block`, the piece of the text after
  // the blocks converted before, and returns the count of its bytes
  // converted: all but the few bytes of a character the block cuts, which
  // the caller puts before the next block. The last block is converted
  // whole. Together the pieces are the conversion of the whole text.
  std::size_t Convert(std::string_view block, bool last, std::string& out);

  // Characters written as the geta mark so far (UTF-8 to the other codes:
  // no mapping, or bytes that were not UTF-8; Shift_JIS pairs that EUC-JP
  // and JIS have no place for; JIS X 0212 sequences of EUC-JP, and bad
  // bytes after their 0x8F, in Shift_JIS and JIS).
  std::size_t Unmapped() const { return FUnmapped + FFirst.State.Unmapped + FSecond.State.Unmapped; }

 private:
  struct TStage {
    enum class TKind { None, Japanese, FromCp932, ToCp932 } Kind = TKind::None;
    jconvert::TConversion Conversion{};
    jconvert::TBlockState State;
  };

  // The stages, with the EUC-JP to UTF-8 shortcut.
  std::size_t ConvertStages(std::string_view block, bool last, std::string& out);

  // EUC-JP, whose JIS X 0212 sequences jconvert reads as pairs: the stages
  // get the text between them, which are read here.
  std::size_t ConvertEuc(std::string_view block, bool last, std::string& out);

  std::size_t Run(TStage& stage, std::string_view block, bool last, std::string& out);

  // EUC-JP to UTF-8 without Shift_JIS between, for the common characters:
  // seven-bit bytes and pairs at the start of `block`, written as the two
  // stages write them; returns the count of bytes taken, up to the first
  // other byte, from which the stages read on.
  std::size_t EucToUtf8(std::string_view block, std::string& out);

  // The same for JIS: seven-bit bytes, escape sequences (which set the
  // first stage's kanji mode as it would) and, in kanji mode, pairs.
  std::size_t JisToUtf8(std::string_view block, std::string& out);

  TStage FFirst;
  TStage FSecond;           // None when one stage does it
  std::string FBetween;     // the first stage's result, the second stage's carry before it
  bool FAtStart = true;     // a UTF-8 byte-order mark is dropped there
  TTextCode FFrom;
  TTextCode FTo;
  std::size_t FUnmapped = 0;
};

}  // namespace tagloom
