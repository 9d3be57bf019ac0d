// Decoding one data line: the only per-byte work of the decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorl {

struct LineDecodeResult {
  std::size_t produced = 0;     // decoded bytes stored in the output
  bool endedOnEscape = false;  // the line's last character was a lone "="
};

// Decodes the `length` characters of `line` into `out` (room for `length`
// bytes): "=" followed by e gives e - 106, any other c gives c - 42, modulo 256.
// An "=" with nothing after it stops the line and sets endedOnEscape.
// This is the plain reference form; faster kernels must match it bit for bit.
[[nodiscard]] LineDecodeResult DecodeLineScalar(const char* line, std::size_t length,
                                                std::uint8_t* out);

}  // namespace vorl
