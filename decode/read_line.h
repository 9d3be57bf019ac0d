// Reading one text line without its line end.
#pragma once

#include <cstddef>

#include "platform/file.h"

namespace vorl {

// Line bounds of the callers: the scanner, the body decoder, the part-info file.
constexpr int kScanLineBound = 8192;
constexpr int kDecodeLineBound = 4097;
constexpr int kPartInfoLineBound = 1000;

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
