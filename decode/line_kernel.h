// Decoding one data line: the only per-byte work of the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorl {

struct LineDecodeResult {
  std::size_t produced = 0;    // decoded bytes stored in the output
  bool endedOnEscape = false;  // the line's last character was a lone "="
};

// Decodes the `length` characters of `line` into `out` (room for `length`
// bytes): "=" followed by e gives e - 106, any other c gives c - 42, modulo 256.
// An "=" with nothing after it stops the line and sets endedOnEscape. Reads no
// byte of `line` past `length`, writes no byte of `out` past `length`.
// This is the plain reference form; every other kernel matches it bit for bit.
[[nodiscard]] LineDecodeResult DecodeLineScalar(const char* line, std::size_t length,
                                                std::uint8_t* out);

// A line kernel: DecodeLineScalar or one that gives the same results.
using LineDecoder = LineDecodeResult (*)(const char* line, std::size_t length, std::uint8_t* out);

// The kernels this program can be built with; not all run on every machine.
enum class LineKernel { kScalar, kSse2, kAvx2, kAvx512, kNeon };

// A short name of `kernel` ("scalar", "sse2", "avx2", "avx512", "neon"), as
// tests and benchmarks print it.
[[nodiscard]] const char* KernelName(LineKernel kernel);

// Decodes a line like DecodeLineScalar, with the kernel selected for this
// machine (the fastest it supports, unless ForceKernel chose another).
[[nodiscard]] LineDecodeResult DecodeLine(const char* line, std::size_t length, std::uint8_t* out);

// The kernels that this machine can run, the scalar one first.
[[nodiscard]] std::vector<LineKernel> SupportedKernels();

// Makes DecodeLine use `kernel` from now on. Returns false, and changes
// nothing, when this machine cannot run it. For tests and benchmarks.
bool ForceKernel(LineKernel kernel);

// The kernel that DecodeLine uses now.
[[nodiscard]] LineKernel ActiveKernel();

}  // namespace vorl
