/*
 * Tracks an HTTP answer with a state machine that resumes where the previous call stopped. Advance
 * cuts the head and the chunk framing into lines for TakeLine, and passes counted body bytes to
 * TakeData. The empty line after the headers picks the body's state from the status and header
 * values gathered so far. Only offsets into the answer are kept, so Unframed must be given the
 * same bytes that Advance has seen.
 */
#include "retrieval/answer_framing.h"
#include "text/ascii.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace tagloom {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal or hexadecimal number made of nothing else, small enough to count.
bool ParseNumber(std::string_view text, int base, std::uint64_t& value) {
  // Fifteen digits stay below 2^60 even in hexadecimal, so the value cannot overflow.
  if (text.empty() || text.size() > 15) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The end check refuses trailing characters: "12x" fails although 12 was read, so callers must
  // go by the result, not by value.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

void TAnswerFraming::Advance(std::string_view received) {
  while (FPos < received.size()) {
    switch (FState) {
      case TState::Head:
      case TState::ChunkSize:
      case TState::ChunkEnd: {
        const void* found = std::memchr(received.data() + FPos, '\n', received.size() - FPos);
        if (!found) {
          // The searched bytes are not scanned again, while FLineStart stays put so that the line
          // is whole once its end arrives.
          FPos = received.size();
          return;
        }
        const std::size_t end = static_cast<const char*>(found) - received.data();
        std::string_view line = received.substr(FLineStart, end - FLineStart);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // FPos moves before TakeLine because EndOfHead takes it as the body start. FLineStart
        // moves only afterwards, because BreakChunks needs the start of the line just read.
        FPos = end + 1;
        TakeLine(line);
        FLineStart = FPos;
        break;
      }
      case TState::Length:
      case TState::ChunkData:
        TakeData(received.size() - FPos);
        break;
      case TState::Done:
      case TState::UntilClose:
        return;
    }
  }
}

void TAnswerFraming::TakeLine(std::string_view line) {
  switch (FState) {
    case TState::Head:
      if (!FStatusSeen) {
        TakeStatusLine(line);
      } else if (line.empty()) {
        EndOfHead();
      } else {
        TakeHeaderLine(line);
      }
      break;
    case TState::ChunkSize:
      TakeChunkSize(line);
      break;
    case TState::ChunkEnd:
      if (line.empty()) {
        FState = TState::ChunkSize;
      } else {
        BreakChunks();
      }
      break;
    default:
      break;
  }
}

// "HTTP/d.d", blanks, three digits, then a blank or the end of the line.
void TAnswerFraming::TakeStatusLine(std::string_view line) {
  FStatusSeen = true;
  const bool version = line.size() >= 8 && line.substr(0, 5) == "HTTP/" && IsDigit(line[5]) &&
                       line[6] == '.' && IsDigit(line[7]);
  std::size_t pos = 8;
  while (version && pos < line.size() && IsBlank(line[pos])) ++pos;
  const bool code = version && pos > 8 && pos + 3 <= line.size() && IsDigit(line[pos]) &&
                    IsDigit(line[pos + 1]) && IsDigit(line[pos + 2]) &&
                    (pos + 3 == line.size() || IsBlank(line[pos + 3]));
  // Without a readable status line no header is examined, and only the peer's closing ends the
  // answer.
  if (!code) {
    FState = TState::UntilClose;
    return;
  }
  FStatusCode = (line[pos] - '0') * 100 + (line[pos + 1] - '0') * 10 + (line[pos + 2] - '0');
}

void TAnswerFraming::TakeHeaderLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = TrimBlanks(line.substr(colon + 1));
  if (EqualsIgnoreCase(name, "Transfer-Encoding")) {
    FHasTransferCoding = true;
    const std::size_t comma = value.rfind(',');
    const std::string_view last =
        TrimBlanks(comma == std::string_view::npos ? value : value.substr(comma + 1));
    // Only the last coding counts: "gzip, chunked" sets the flag, "chunked, gzip" clears it, and a
    // later header line replaces the result of an earlier one.
    FChunked = EqualsIgnoreCase(last, "chunked");
  } else if (EqualsIgnoreCase(name, "Content-Length")) {
    std::uint64_t length = 0;
    // An unreadable length or two different ones spoil the length for good; repeating the same
    // number does no harm.
    if (!ParseNumber(value, 10, length) || (FHasLength && length != FLength)) FLengthBad = true;
    FHasLength = true;
    FLength = length;
  }
}

void TAnswerFraming::EndOfHead() {
  FBodyStart = FPos;
  // The order is the precedence: a status without a body ends the answer whatever the headers say,
  // and a transfer coding overrides Content-Length.
  if (FStatusCode / 100 == 1 || FStatusCode == 204 || FStatusCode == 304) {
    FState = TState::Done;
  } else if (FHasTransferCoding) {
    FChunkedBody = FChunked;
    FState = FChunked ? TState::ChunkSize : TState::UntilClose;
  } else if (FHasLength && !FLengthBad) {
    FRemaining = FLength;
    FState = FLength == 0 ? TState::Done : TState::Length;
  } else {
    FState = TState::UntilClose;
  }
}

// A size in hexadecimal, optionally followed by blanks and extensions after ";".
void TAnswerFraming::TakeChunkSize(std::string_view line) {
  // Without ";" find returns npos, and min turns that into the whole line. "1a;x=1" gives 26.
  const std::size_t end = std::min(line.find(';'), line.size());
  std::uint64_t size = 0;
  if (!ParseNumber(TrimBlanks(line.substr(0, end)), 16, size)) {
    BreakChunks();
    return;
  }
  FRemaining = size;
  // A zero size completes the answer at once; lines after it are not examined.
  FState = size == 0 ? TState::Done : TState::ChunkData;
}

void TAnswerFraming::TakeData(std::size_t available) {
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(FRemaining, available));
  if (FState == TState::ChunkData && take > 0) {
    // One chunk arriving in several pieces extends its span. Separate chunks never touch, since
    // framing lies between them.
    if (!FSpans.empty() && FSpans.back().first + FSpans.back().second == FPos) {
      FSpans.back().second += take;
    } else {
      FSpans.emplace_back(FPos, take);
    }
  }
  FPos += take;
  FRemaining -= take;
  if (FRemaining > 0) return;
  if (FState == TState::Length) {
    FState = TState::Done;
  } else {
    FState = TState::ChunkEnd;
    // FLineStart still points at the start of the chunk's data; left there, the line end after the
    // chunk would be read together with that data.
    FLineStart = FPos;
  }
}

void TAnswerFraming::BreakChunks() {
  // Raw copying starts with the line that failed, so it is kept; the spans found before it stay
  // valid.
  FRawFrom = FLineStart;
  FState = TState::UntilClose;
}

// A body of "5\r\nhello\r\n0\r\n\r\n" comes out as "hello" after the head.
std::string TAnswerFraming::Unframed(std::string received) const {
  if (!FChunkedBody) return received;
  std::string out(received, 0, std::min(FBodyStart, received.size()));
  for (const auto& [offset, length] : FSpans) out.append(received, offset, length);
  std::size_t rawFrom = FRawFrom;
  if (rawFrom == std::string::npos && FLineStart < received.size()) {
    // Receiving stopped inside a framing line: keep it as received unless it
    // can still become a chunk size or the line end after a chunk.
    const auto first = static_cast<unsigned char>(received[FLineStart]);
    // A tail of "1" may be an unfinished size and is dropped; one starting with "<" is kept as
    // text.
    if ((FState == TState::ChunkSize && !std::isxdigit(first)) ||
        (FState == TState::ChunkEnd && first != '\r')) {
      rawFrom = FLineStart;
    }
  }
  // npos is never below the size, so nothing is added when the framing held.
  if (rawFrom < received.size()) out.append(received, rawFrom);
  return out;
}

}  // namespace tagloom
