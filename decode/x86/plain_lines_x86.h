// The x86-64 kernels for runs of plain lines.
//
// They read the text in blocks that run across line ends: the line feeds, the
// carriage returns before them and the escape characters are squeezed out of
// each block together, and the rules that make a line plain are checked on the
// same block in the same pass. After each block the run is known to be
// good up to the block's last line feed. Where a block breaks a rule, or where
// a whole block might not fit the room, the line's length limit or the text,
// the kernel hands the rest, from the start of the line it is in, to
// DecodePlainLinesLineByLine with its line kernel, which finds the exact end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/plain_lines.h"

namespace vorl {

// DecodePlainLinesScalar, 64 characters at a time with AVX2 (and the byte
// shuffle of SSSE3). Call it only where the processor reports AVX2 and
// POPCNT. Reads no byte of `text` past `length`, writes no byte of `out` past
// `room`.
[[nodiscard]] PlainLinesResult DecodePlainLinesAvx2(const char* text, std::size_t length,
                                                    std::uint8_t* out, std::size_t room);

// The same, 64 characters at a time with AVX-512 (BW and the byte compress of
// VBMI2). Call it only where the processor reports AVX512F, AVX512BW,
// AVX512VBMI2 and POPCNT. Reads no byte of `text` past `length`, writes no
// byte of `out` past `room`.
[[nodiscard]] PlainLinesResult DecodePlainLinesAvx512(const char* text, std::size_t length,
                                                      std::uint8_t* out, std::size_t room);

}  // namespace vorl
