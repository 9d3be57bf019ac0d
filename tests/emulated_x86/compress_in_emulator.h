// Included before every source of the checking program. Bochs 2.7 gives a
// wrong vector for the byte compress (VPCOMPRESSB) under a mask of all 64
// bits, which keeps every byte in its place; the kernels' compress is routed
// through this form, which gives that case as the processor defines it and
// leaves every other mask to the instruction.
#pragma once

#include <immintrin.h>

[[gnu::target("avx512f,avx512bw,avx512vbmi2")]] inline __m512i CompressInEmulator(__mmask64 kept,
                                                                                  __m512i bytes) {
  if (kept == ~__mmask64{0}) return bytes;
  return _mm512_maskz_compress_epi8(kept, bytes);
}

#define _mm512_maskz_compress_epi8 CompressInEmulator
