#include "tools/jconv_stream.h"

#include "text/cp932.h"

namespace tagloom {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

jconvert::TConversion Legacy(TTextCode from, TTextCode to) {
  using jconvert::TConversion;
  switch (from) {
    case TTextCode::Jis:
      return to == TTextCode::Euc ? TConversion::JisToEuc : TConversion::JisToSjis;
    case TTextCode::Euc:
      return to == TTextCode::Jis ? TConversion::EucToJis : TConversion::EucToSjis;
    default:
      return to == TTextCode::Jis ? TConversion::SjisToJis : TConversion::SjisToEuc;
  }
}

}  // namespace

std::optional<TTextCode> ParseTextCode(std::string_view name) {
  if (name == "jis") return TTextCode::Jis;
  if (name == "euc") return TTextCode::Euc;
  if (name == "sjis") return TTextCode::Sjis;
  if (name == "utf8") return TTextCode::Utf8;
  return std::nullopt;
}

TStreamConversion::TStreamConversion(TTextCode from, TTextCode to) : FFromUtf8(from == TTextCode::Utf8) {
  using TKind = TStage::TKind;
  if (from == TTextCode::Utf8) {
    FFirst.Kind = TKind::ToCp932;
    if (to != TTextCode::Sjis) FSecond = {TKind::Japanese, Legacy(TTextCode::Sjis, to), {}};
  } else if (to == TTextCode::Utf8) {
    if (from == TTextCode::Sjis) {
      FFirst.Kind = TKind::FromCp932;
    } else {
      FFirst = {TKind::Japanese, Legacy(from, TTextCode::Sjis), {}};
      FSecond.Kind = TKind::FromCp932;
    }
  } else {
    FFirst = {TKind::Japanese, Legacy(from, to), {}};
  }
}

std::size_t TStreamConversion::Run(TStage& stage, std::string_view block, bool last, std::string& out) {
  switch (stage.Kind) {
    case TStage::TKind::Japanese:
      return jconvert::ConvertBlock(stage.Conversion, block, last, stage.State, out);
    case TStage::TKind::FromCp932:
      // A file is a whole text: a lead byte at its very end is a bad byte.
      return Cp932ToUtf8Block(block, last, TCutCharacter::Replace, out);
    case TStage::TKind::ToCp932:
      return Utf8ToCp932Block(block, last, out, FUnmapped);
    case TStage::TKind::None:
      break;
  }
  out.append(block);
  return block.size();
}

std::size_t TStreamConversion::Convert(std::string_view block, bool last, std::string& out) {
  std::size_t skipped = 0;
  if (FAtStart && FFromUtf8) {
    // The mark says which code the text is in; it is no character of it.
    if (!last && block.size() < ByteOrderMark.size() && ByteOrderMark.starts_with(block)) return 0;
    if (block.starts_with(ByteOrderMark)) skipped = ByteOrderMark.size();
    block.remove_prefix(skipped);
  }
  FAtStart = false;
  if (FSecond.Kind == TStage::TKind::None) return skipped + Run(FFirst, block, last, out);
  const std::size_t converted = Run(FFirst, block, last, FBetween);
  FBetween.erase(0, Run(FSecond, FBetween, last, out));
  return skipped + converted;
}

}  // namespace tagloom
