#include "decode/read_line.h"

#include <cstring>

namespace vorl {

bool ReadLineInPlace(int bound, File& stream, LineView& line) {
  if (bound < 2) return false;
  const char* piece;
  std::size_t pieceLength;
  std::size_t length;
  if (!stream.NextPiece(static_cast<std::size_t>(bound) - 1, piece, pieceLength, length)) {
    return false;
  }
  // The string ends at its first zero byte, so a NUL inside a line hides the
  // rest of it, line end included. A piece holds a line feed only as its last
  // byte.
  if (length == pieceLength && length > 0 && piece[length - 1] == '\n') --length;
  // Mostly the last carriage return is the one just before the line feed.
  if (length > 0 && piece[length - 1] == '\r') {
    --length;
  } else if (const void* carriageReturn = ::memrchr(piece, '\r', length)) {
    length = static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - piece);
  }
  line = {piece, length, pieceLength};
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
