/*
 * Undoes yEnc's byte shift in one pass, writing at most one byte per character read.
 */
#include "decode/line_kernel.h"

namespace vorl {

namespace {
constexpr char kEscape = '=';
}  // namespace

LineDecodeResult DecodeLineScalar(const char* line, std::size_t length, std::uint8_t* out) {
  LineDecodeResult result;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t encoded = static_cast<std::uint8_t>(line[i]);
    if (line[i] == kEscape) {
      if (++i == length) {
        result.endedOnEscape = true;
        return result;
      }
      // Together with the 42 below this subtracts 106, modulo 256: "=@" gives 64 - 64 = 0, then
      // 214.
      encoded = static_cast<std::uint8_t>(static_cast<std::uint8_t>(line[i]) - 64);
    }
    out[result.produced++] = static_cast<std::uint8_t>(encoded - 42);
  }
  return result;
}

}  // namespace vorl
