// The way of the AVX2 plain-lines kernel for texts with many "=" (see
// plain_lines_avx2.cpp, which chooses it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/block_kernels.h"
#include "decode/plain_lines.h"

namespace vorl {

// DecodePlainLinesScalar in blocks of 64 characters that are all taken the
// same way, with AVX2 (and the byte shuffle of SSSE3) and POPCNT; call it only
// where the processor reports both. Gives what DecodePlainLinesScalar gives for
// every text. Reads no byte of `text` past `length` nor before it, writes no
// byte of `out` past `room`. `wide` is the table of WideSqueeze.
[[nodiscard]] PlainLinesResult DecodePlainLinesAvx2Compact(const char* text, std::size_t length,
                                                           std::uint8_t* out, std::size_t room,
                                                           const WideShuffle* wide);

}  // namespace vorl
