// Reading one text line without its line end: the rules of the bounded line
// reader, all of them, on top of the peek, consume and refill of a File.
#pragma once

#include <cstddef>

#include "platform/file.h"

namespace vorl {

// Line bounds of the callers: the scanner, the body decoder, the part-info file.
constexpr int kScanLineBound = 8192;
constexpr int kDecodeLineBound = 4097;
constexpr int kPartInfoLineBound = 1000;

// One piece of input as fgets would store it, seen where it lies in the
// stream's read buffer: `length` bytes at `data`, valid until the next read
// from the stream; `textLength` counts those before the first zero byte among
// them (all of them when there is none).
struct Piece {
  const char* data = nullptr;
  std::size_t length = 0;
  std::size_t textLength = 0;
};

// Takes the next piece from `stream`: the bytes up to and including the next
// line feed, or `maxLength` bytes (at least 1, at most stream.CarryLimit()),
// or up to the end of the input, whichever comes first. Returns false when the
// input was at its end before a single byte, or when reading failed (then
// stream.ReadErrno() is non-zero and the piece is lost).
[[nodiscard]] bool ReadPiece(std::size_t maxLength, File& stream, Piece& piece);

// Reads at most `bound` - 1 bytes of one line from `stream` into `buffer`
// (`bound` bytes, terminating zero included), then cuts the string (which ends
// at its first zero byte) at its last line feed and then at its last carriage
// return. A longer line arrives in pieces of `bound` - 1 bytes, each a line of
// its own. Returns `buffer`, or nullptr at the end of input or on a read error.
[[nodiscard]] char* ReadLine(char* buffer, int bound, File& stream);

// A line as ReadLine leaves it, seen where it lies in the stream's read
// buffer: `length` characters at `data`, no terminating zero, valid until the
// next read from the stream.
struct LineView {
  const char* data = nullptr;
  std::size_t length = 0;
  std::size_t taken = 0;  // bytes taken from the stream, the cut-off end included
};

// Reads one line by the rules of ReadLine without copying it. Returns false
// at the end of input or on a read error.
[[nodiscard]] bool ReadLineInPlace(int bound, File& stream, LineView& line);

}  // namespace vorl
