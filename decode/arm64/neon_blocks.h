// Pieces that the NEON kernels share: bit masks from byte masks and back, and
// the squeeze of removed characters out of a 16-byte vector. AArch64 has no
// single instruction that gathers the top bits of a vector's bytes (the x86
// PMOVMSKB); the bits are weighed and summed with pairwise additions instead.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "decode/block_kernels.h"

namespace vorl {

// 1, 2, 4 ... 128 in each half: byte i's bit within its group of eight.
inline uint8x16_t BitWeights() { return vreinterpretq_u8_u64(vdupq_n_u64(0x8040201008040201u)); }

// Whether any byte of `mask` (0xFF or 0 each) is set: the bytes narrowed to
// four bits each (SHRN) and the 64 bits moved to a general register, which is
// quicker than the across-vector maximum (UMAXV).
inline bool AnySet(uint8x16_t mask) {
  const uint8x8_t narrowed = vshrn_n_u16(vreinterpretq_u16_u8(mask), 4);
  return vget_lane_u64(vreinterpret_u64_u8(narrowed), 0) != 0;
}

// Bit i of the result: byte i of `mask` (0xFF or 0 each) is set.
inline std::uint32_t Bits16(uint8x16_t mask) {
  const uint8x16_t weighed = vandq_u8(mask, BitWeights());
  uint8x8_t sums = vpadd_u8(vget_low_u8(weighed), vget_high_u8(weighed));
  sums = vpadd_u8(sums, sums);
  sums = vpadd_u8(sums, sums);  // byte 0: bytes 0-7 of the mask, byte 1: bytes 8-15
  return vget_lane_u16(vreinterpret_u16_u8(sums), 0);
}

// Bit i of the result: byte i of the 32 in `low` and `high` is set.
inline std::uint32_t Bits32(uint8x16_t low, uint8x16_t high) {
  const uint8x16_t weights = BitWeights();
  uint8x16_t sums = vpaddq_u8(vandq_u8(low, weights), vandq_u8(high, weights));
  sums = vpaddq_u8(sums, sums);
  sums = vpaddq_u8(sums, sums);  // bytes 0-3: the 32 bits
  return vgetq_lane_u32(vreinterpretq_u32_u8(sums), 0);
}

// Bit i of the result: byte i of the 64 in `masks` is set.
inline std::uint64_t Bits64(const uint8x16_t masks[4]) {
  const uint8x16_t weights = BitWeights();
  const uint8x16_t first = vpaddq_u8(vandq_u8(masks[0], weights), vandq_u8(masks[1], weights));
  const uint8x16_t second = vpaddq_u8(vandq_u8(masks[2], weights), vandq_u8(masks[3], weights));
  uint8x16_t sums = vpaddq_u8(first, second);
  sums = vpaddq_u8(sums, sums);  // bytes 0-7: the 64 bits
  return vgetq_lane_u64(vreinterpretq_u64_u8(sums), 0);
}

// 0xFF in byte i where bit i of `bits` (16 bits) is set, 0 elsewhere.
inline uint8x16_t BytesFromBits16(std::uint32_t bits) {
  const uint8x16_t spread = vcombine_u8(vdup_n_u8(static_cast<std::uint8_t>(bits)),
                                        vdup_n_u8(static_cast<std::uint8_t>(bits >> 8)));
  return vtstq_u8(spread, BitWeights());
}

// Stores the bytes of `data` not marked in `removed` (bit i: byte i; 16 bits)
// to `out`, in order, and returns the byte after them. Writes 16 bytes of `out`
// at most. The table lookup (TBL) packs both groups of eight to their own
// fronts in one step; the two groups are then stored one after the other.
inline std::uint8_t* SqueezeStore16(uint8x16_t data, std::uint32_t removed, std::uint8_t* out) {
  const SqueezeTables& tables = kSqueeze;
  const std::uint32_t firstGroup = removed & 0xFF;
  const std::uint32_t secondGroup = (removed >> 8) & 0xFF;
  const uint8x16_t shuffle =
      vcombine_u8(vcreate_u8(tables.first[firstGroup]), vcreate_u8(tables.second[secondGroup]));
  const uint8x16_t packed = vqtbl1q_u8(data, shuffle);
  vst1_u8(out, vget_low_u8(packed));
  out += tables.kept[firstGroup];
  vst1_u8(out, vget_high_u8(packed));
  return out + tables.kept[secondGroup];
}

}  // namespace vorl
