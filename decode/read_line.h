// Reading one text line without its line end.
#pragma once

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

}  // namespace vorl
