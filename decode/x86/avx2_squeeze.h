// Pieces that the AVX2 kernels share: squeezing removed characters out of a
// vector and storing the rest, and bit masks turned into byte masks.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace vorl {

// For the removed characters of a group of eight (bit i: character i), the
// byte shuffle that packs the group's other characters to its front, for a
// group at the start of a 16-byte lane (`first`) and for one in its second
// half (`second`), and how many characters the group keeps. The unused tail
// of a shuffle selects zero; it lies where the next group is stored.
struct SqueezeTables {
  std::array<std::uint64_t, 256> first{};
  std::array<std::uint64_t, 256> second{};
  std::array<std::uint8_t, 256> kept{};
};

constexpr SqueezeTables MakeSqueezeTables() {
  SqueezeTables tables;
  for (unsigned removed = 0; removed < 256; ++removed) {
    std::uint64_t shuffle = 0;
    unsigned kept = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((removed >> i) & 1) continue;
      shuffle |= std::uint64_t{i} << (8 * kept++);
    }
    tables.kept[removed] = static_cast<std::uint8_t>(kept);
    for (; kept < 8; ++kept) shuffle |= std::uint64_t{0x80} << (8 * kept);
    tables.first[removed] = shuffle;
    tables.second[removed] = shuffle + 0x0808080808080808u;
  }
  return tables;
}

inline constexpr SqueezeTables kSqueeze = MakeSqueezeTables();
static_assert(kSqueeze.first[0] == 0x0706050403020100u);
static_assert(kSqueeze.first[0x01] == 0x8007060504030201u);
static_assert(kSqueeze.first[0x81] == 0x8080060504030201u);
static_assert(kSqueeze.first[0xA5] == 0x8080808006040301u);
static_assert(kSqueeze.second[0] == 0x0F0E0D0C0B0A0908u);
static_assert(kSqueeze.second[0xFF] == 0x8888888888888888u);
static_assert(kSqueeze.kept[0x81] == 6 && kSqueeze.kept[0xFF] == 0 && kSqueeze.kept[0x10] == 7);

// 0xFF in byte i where bit i of `bits` is set, 0 elsewhere.
[[gnu::target("avx2")]] inline __m256i BytesFromBits(std::uint32_t bits) {
  // Each byte takes the byte of `bits` that holds its bit, then tests that bit.
  const __m256i whichByte =
      _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303);
  const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), whichByte);
  const __m256i bitOfByte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bitOfByte), bitOfByte);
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

}  // namespace vorl
