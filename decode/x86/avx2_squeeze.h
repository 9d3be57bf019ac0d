// Pieces that the AVX2 kernels share: squeezing removed characters out of a
// vector or a block and storing the rest, and bit masks turned into byte masks
// and back. The squeeze tables (kSqueeze, WideSqueeze) are those of every
// processor's block kernels, in decode/block_kernels.h.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "decode/block_kernels.h"

namespace vorl {

// Bit i of the result: byte i of the 64 in `low` and `high` has its top bit.
[[gnu::target("avx2")]] inline std::uint64_t Bits(__m256i low, __m256i high) {
  const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
  const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
  return lowBits | (std::uint64_t{highBits} << 32);
}

// 0xFF in byte i where bit i of `bits` is set, 0 elsewhere.
[[gnu::target("avx2")]] inline __m256i BytesFromBits(std::uint32_t bits) {
  // Each byte takes the byte of `bits` that holds its bit, then tests that bit.
  const __m256i whichByte =
      _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303);
  const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), whichByte);
  const __m256i bitOfByte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bitOfByte), bitOfByte);
}

// The 32 bytes that end one byte into `current`: the last byte of `before`,
// then the first 31 of `current`.
[[gnu::target("avx2")]] inline __m256i ShiftedIn(__m256i before, __m256i current) {
  return _mm256_alignr_epi8(current, _mm256_permute2x128_si256(before, current, 0x21), 15);
}

// The shuffle that packs both groups of eight of a 16-byte lane to their own
// fronts, for the removed characters `removed` of the lane (bit i: character i).
[[gnu::target("avx2")]] inline __m128i LaneShuffle(std::uint32_t removed) {
  return _mm_set_epi64x(static_cast<long long>(kSqueeze.second[removed >> 8]),
                        static_cast<long long>(kSqueeze.first[removed & 0xFF]));
}

// Stores the two groups of a lane that LaneShuffle has packed one after the
// other at `out`, and returns the byte after them. Writes 16 bytes of `out` at
// most, eight at a time (MOVQ, which takes any address).
[[gnu::target("avx2")]] inline std::uint8_t* StoreGroups(__m128i packed, std::uint32_t removed,
                                                         std::uint8_t* out) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
  out += kSqueeze.kept[removed & 0xFF];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(packed, packed));
  return out + kSqueeze.kept[removed >> 8];
}

// Stores the bytes of `data` not marked in `removed` (bit i: byte i) to
// `out`, in order, and returns the byte after them. Writes 32 bytes of `out`
// at most.
[[gnu::target("avx2")]] inline std::uint8_t* SqueezeStore(__m256i data, std::uint32_t removed,
                                                          std::uint8_t* out) {
  const __m256i packed = _mm256_shuffle_epi8(
      data, _mm256_setr_m128i(LaneShuffle(removed & 0xFFFF), LaneShuffle(removed >> 16)));
  out = StoreGroups(_mm256_castsi256_si128(packed), removed & 0xFFFF, out);
  return StoreGroups(_mm256_extracti128_si256(packed, 1), removed >> 16, out);
}

// The shuffles at byte offsets `first` and `second` of `table`, as the low and
// high lane of one control.
[[gnu::target("avx2")]] inline __m256i TwoShuffles(const char* table, std::uint64_t first,
                                                   std::uint64_t second) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table + first))),
      _mm_load_si128(reinterpret_cast<const __m128i*>(table + second)), 1);
}

// Stores the bytes of the 64 in `low` and `high` not marked in `lowRemoved`
// and `highRemoved` (bit i: byte i of `low`, of `high`) to `to`, in order, and returns the byte
// after them. Each group of sixteen is packed to the front of its lane by one shuffle from
// WideSqueeze (`wide`) and stored whole; group i goes 16 i bytes on from `to`
// less what the groups before it removed, so that a store's address is a
// register and a constant, and the shuffle's offset in the table (its 16 bits
// times 16) has the bit count of the group. Writes 64 bytes of `to` at most.
[[gnu::target("avx2,popcnt")]] inline std::uint8_t* SqueezeBlockWide(__m256i low, __m256i high,
                                                                     std::uint32_t lowRemoved,
                                                                     std::uint32_t highRemoved,
                                                                     const WideShuffle* wide,
                                                                     std::uint8_t* to) {
  const auto* const table = reinterpret_cast<const char*>(wide);
  const std::uint64_t offset0 = (lowRemoved & 0xFFFF) << 4;
  const std::uint64_t offset1 = (lowRemoved >> 12) & 0xFFFF0;
  const std::uint64_t offset2 = (highRemoved & 0xFFFF) << 4;
  const std::uint64_t offset3 = (highRemoved >> 12) & 0xFFFF0;
  const __m256i packedLow = _mm256_shuffle_epi8(low, TwoShuffles(table, offset0, offset1));
  const __m256i packedHigh = _mm256_shuffle_epi8(high, TwoShuffles(table, offset2, offset3));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packedLow));
  to -= __builtin_popcountll(offset0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm256_extracti128_si256(packedLow, 1));
  to -= __builtin_popcountll(offset1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm256_castsi256_si128(packedHigh));
  to -= __builtin_popcountll(offset2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), _mm256_extracti128_si256(packedHigh, 1));
  to -= __builtin_popcountll(offset3);
  return to + 64;
}

}  // namespace vorl
