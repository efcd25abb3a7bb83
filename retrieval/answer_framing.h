#pragma once
// Follows an HTTP answer's own framing while it arrives: whether it is
// complete (the head of a status without a body, Content-Length bytes of body,
// or the last chunk), and where a chunked body's data lie, so that the chunk
// framing can be taken out afterwards. An answer whose framing it cannot read
// is never complete by framing: it is read until the peer closes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tagloom {

class TAnswerFraming {
 public:
  // Examines the bytes of `received` appended since the last call; `received`
  // is the whole answer so far and only grows.
  void Advance(std::string_view received);

  bool Complete() const { return FState == TState::Done; }

  // `received` with a chunked body's framing taken out: the head, then the
  // chunk data as far as they arrived (and, past framing that does not read
  // as chunks, the rest as received). Any other answer comes back unchanged.
  std::string Unframed(std::string received) const;

 private:
  enum class TState { Head, Length, ChunkSize, ChunkData, ChunkEnd, Done, UntilClose };

  void TakeLine(std::string_view line);
  void TakeStatusLine(std::string_view line);
  void TakeHeaderLine(std::string_view line);
  void EndOfHead();
  void TakeChunkSize(std::string_view line);
  void TakeData(std::size_t available);
  void BreakChunks();

  TState FState = TState::Head;
  std::size_t FPos = 0;        // bytes examined
  std::size_t FLineStart = 0;  // start of the line being read
  bool FStatusSeen = false;
  int FStatusCode = 0;
  bool FHasTransferCoding = false;
  bool FChunked = false;  // the last transfer coding is "chunked"
  bool FHasLength = false;
  bool FLengthBad = false;
  std::uint64_t FLength = 0;
  std::uint64_t FRemaining = 0;  // body or chunk bytes still to come
  std::size_t FBodyStart = 0;
  bool FChunkedBody = false;
  std::vector<std::pair<std::size_t, std::size_t>> FSpans;  // chunk data: offset, length
  std::size_t FRawFrom = std::string::npos;                  // chunk framing broke here
};

}  // namespace tagloom
