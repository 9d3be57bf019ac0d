#include "decode/read_line.h"

#include <algorithm>
#include <cstring>

namespace vorl {
namespace {

// The last carriage return among `length` bytes at `text`, or nullptr. The C
// library has no backward search everywhere; a line holds few carriage
// returns, so searching forward from one to the next costs about the same.
const char* LastCarriageReturn(const char* text, std::size_t length) {
  const char* last = nullptr;
  const char* const end = text + length;
  for (const char* at = text; at < end;) {
    const void* found = std::memchr(at, '\r', static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    last = static_cast<const char*>(found);
    at = last + 1;
  }
  return last;
}

}  // namespace

bool ReadPiece(std::size_t maxLength, File& stream, Piece& piece) {
  maxLength = std::clamp<std::size_t>(maxLength, 1, stream.CarryLimit());
  const char* data;
  std::size_t available;
  std::size_t length;
  std::size_t searched = 0;  // bytes already known to hold no line feed
  for (;;) {
    stream.PeekBuffered(data, available);
    const std::size_t span = std::min(available, maxLength);
    const void* lineFeed =
        span > searched ? std::memchr(data + searched, '\n', span - searched) : nullptr;
    if (lineFeed != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - data) + 1;
      break;
    }
    searched = span;
    if (span == maxLength) {
      length = span;
      break;
    }
    // The piece runs past the buffered bytes: read more behind them.
    if (!stream.Refill()) {
      if (stream.ReadErrno() != 0 || available == 0) return false;
      stream.PeekBuffered(data, available);
      length = available;
      break;
    }
    // The first read of a file settles how long a piece may be.
    maxLength = std::min(maxLength, stream.CarryLimit());
  }
  const void* zero = std::memchr(data, '\0', length);
  const std::size_t textLength =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : length;
  piece = {data, length, textLength};
  stream.Consume(length);
  return true;
}

bool ReadLineInPlace(int bound, File& stream, LineView& line) {
  if (bound < 2) return false;
  Piece piece;
  if (!ReadPiece(static_cast<std::size_t>(bound) - 1, stream, piece)) return false;
  // The string ends at its first zero byte, so a NUL inside a line hides the
  // rest of it, line end included. A piece holds a line feed only as its last
  // byte.
  std::size_t length = piece.textLength;
  if (length == piece.length && length > 0 && piece.data[length - 1] == '\n') --length;
  // Mostly the last carriage return is the one just before the line feed.
  if (length > 0 && piece.data[length - 1] == '\r') {
    --length;
  } else if (const char* carriageReturn = LastCarriageReturn(piece.data, length)) {
    length = static_cast<std::size_t>(carriageReturn - piece.data);
  }
  line = {piece.data, length, piece.length};
  return true;
}

char* ReadLine(char* buffer, int bound, File& stream) {
  LineView line;
  if (!ReadLineInPlace(bound, stream, line)) return nullptr;
  std::memcpy(buffer, line.data, line.length);
  buffer[line.length] = '\0';
  return buffer;
}

}  // namespace vorl
