// Pieces that the AVX2 kernels share: bit masks turned into byte masks. The
// tables that squeeze removed characters out of a vector (kSqueeze) are in
// decode/block_kernels.h.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "decode/block_kernels.h"

namespace vorl {

// 0xFF in byte i where bit i of `bits` is set, 0 elsewhere.
[[gnu::target("avx2")]] inline __m256i BytesFromBits(std::uint32_t bits) {
  // Each byte takes the byte of `bits` that holds its bit, then tests that bit.
  const __m256i whichByte =
      _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303);
  const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), whichByte);
  const __m256i bitOfByte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bitOfByte), bitOfByte);
}

}  // namespace vorl
