// The x86-64 line kernels.
//
// The kernels take a line in blocks (16 characters for SSE2, 32 for AVX2, 64
// for AVX-512).
// A block without "=" that does not begin with an escaped character is a single
// subtraction. Any other block is decoded whole without a branch per character:
// the positions of "=" become a bit mask, EscapeCharacters finds among them
// the ones that escape the next character (pairing runs left to right, and an
// escape may reach across from the previous block), every character has 42
// taken off and every escaped one 64 more, and the escape characters are
// squeezed out. The AVX2 kernel takes a block of 16 where fewer than 32 are
// left; what is left then, fewer than 16 characters, goes to the reference
// kernel. The AVX-512 kernel loads its last, shorter block with a mask, which
// reads nothing past it, and stores as many bytes as it keeps. So no kernel
// reads a byte of the line or writes a byte of the output beyond `length`;
// bytes of the output past the decoded ones may be written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/block_kernels.h"
#include "decode/line_kernel.h"

namespace vorl {

// DecodeLineScalar, 16 characters at a time with SSE2. Runs on every x86-64
// processor.
[[nodiscard]] LineDecodeResult DecodeLineSse2(const char* line, std::size_t length,
                                              std::uint8_t* out);

// DecodeLineScalar, 32 characters at a time with AVX2 (and the byte shuffle of
// SSSE3). Call it only where the processor reports AVX2.
[[nodiscard]] LineDecodeResult DecodeLineAvx2(const char* line, std::size_t length,
                                              std::uint8_t* out);

// DecodeLineScalar, 64 characters at a time with AVX-512 (BW and the byte
// compress of VBMI2), the last block of a line loaded and stored with a mask.
// Call it only where the processor reports AVX512F, AVX512BW, AVX512VBMI2 and
// POPCNT. Writes no byte of `out` past the decoded ones.
[[nodiscard]] LineDecodeResult DecodeLineAvx512(const char* line, std::size_t length,
                                                std::uint8_t* out);

// EscapeCharacters and FinishLine, which both use, are in decode/block_kernels.h.

}  // namespace vorl
