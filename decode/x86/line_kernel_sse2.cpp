// The SSE2 line kernel. SSE2 has no byte shuffle, so a block with escapes is
// squeezed by a shift network, in each half of eight characters on its own:
// each kept character has to move down by the number of escape characters
// before it in its half (at most four, as escapes never stand side by side),
// and it moves by 1, 2 and 4 places in turn wherever that count has the bit.
// Taking the bits from the lowest up, no two kept characters ever land on the
// same place, and their order stays. The two halves are then stored one after
// the other.
#include <emmintrin.h>

#include "decode/x86/line_kernels_x86.h"

namespace vorl {
namespace {

constexpr std::size_t kBlock = 16;

// 0xFF in byte i where bit i of `bits` is set, 0 elsewhere.
[[gnu::target("sse2")]] inline __m128i BytesFromBits(std::uint32_t bits) {
  __m128i spread = _mm_cvtsi32_si128(static_cast<int>(bits));
  spread = _mm_unpacklo_epi8(spread, spread);
  spread = _mm_unpacklo_epi16(spread, spread);
  spread = _mm_unpacklo_epi32(spread, spread);  // bytes 0-7: bits 0-7; bytes 8-15: bits 8-15
  const __m128i bitOfByte = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201u));
  return _mm_cmpeq_epi8(_mm_and_si128(spread, bitOfByte), bitOfByte);
}

// One stage of the network: in each half, the characters whose shift count
// has the bit `kShift` move down by kShift places, their counts with them. A
// place that a character leaves and none enters keeps a stale copy, which
// moves on in the later stages too; it only ever lands on places that no
// character holds at that moment, and those are entered later by the character
// that belongs there or lie past the kept characters (every pattern of escapes
// in a block is tried by the differential tests).
template <int kShift>
[[gnu::target("sse2")]] inline void ShiftStage(__m128i& data, __m128i& count) {
  const __m128i bit = _mm_set1_epi8(kShift);
  const __m128i arriving =
      _mm_srli_epi64(_mm_cmpeq_epi8(_mm_and_si128(count, bit), bit), 8 * kShift);
  data = _mm_or_si128(_mm_and_si128(arriving, _mm_srli_epi64(data, 8 * kShift)),
                      _mm_andnot_si128(arriving, data));
  if constexpr (kShift < 4) {
    count = _mm_or_si128(_mm_and_si128(arriving, _mm_srli_epi64(count, 8 * kShift)),
                         _mm_andnot_si128(arriving, count));
  }
}

// Stores the bytes of `data` that are not marked in `removed` (0xFF) to `out`,
// in order, and returns the byte after them. Writes 16 bytes of `out` at most.
[[gnu::target("sse2")]] inline std::uint8_t* SqueezeStore(__m128i data, __m128i removed,
                                                          std::uint8_t* out) {
  // Escape characters up to each place in its half; for a kept character that
  // is how far it moves.
  __m128i count = _mm_and_si128(removed, _mm_set1_epi8(1));
  count = _mm_add_epi8(count, _mm_slli_epi64(count, 8));
  count = _mm_add_epi8(count, _mm_slli_epi64(count, 16));
  count = _mm_add_epi8(count, _mm_slli_epi64(count, 32));
  const int removedFirst = _mm_extract_epi16(count, 3) >> 8;
  const int removedSecond = _mm_extract_epi16(count, 7) >> 8;
  count = _mm_andnot_si128(removed, count);
  ShiftStage<1>(data, count);
  ShiftStage<2>(data, count);
  ShiftStage<4>(data, count);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), data);
  out += 8 - removedFirst;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(data, data));
  return out + 8 - removedSecond;
}

}  // namespace

[[gnu::target("sse2")]] LineDecodeResult DecodeLineSse2(const char* line, std::size_t length,
                                                        std::uint8_t* out) {
  const __m128i equalsSign = _mm_set1_epi8('=');
  const __m128i offset = _mm_set1_epi8(42);
  const __m128i escapeOffset = _mm_set1_epi8(64);
  std::uint8_t* next = out;
  bool escaped = false;  // the next block's first character is escaped
  std::size_t done = 0;
  for (; length - done >= kBlock; done += kBlock) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + done));
    const __m128i equals = _mm_cmpeq_epi8(chars, equalsSign);
    const auto equalsBits = static_cast<std::uint32_t>(_mm_movemask_epi8(equals));
    if ((equalsBits | static_cast<std::uint32_t>(escaped)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(next), _mm_sub_epi8(chars, offset));
      next += kBlock;
      continue;
    }
    const std::uint64_t escapes = EscapeCharacters(equalsBits, escaped);
    const auto escapedBits =
        static_cast<std::uint32_t>(((escapes << 1) | static_cast<std::uint64_t>(escaped)) & 0xFFFF);
    escaped = (escapes >> (kBlock - 1)) != 0;
    const __m128i escapedBytes = BytesFromBits(escapedBits);
    const __m128i decoded =
        _mm_sub_epi8(_mm_sub_epi8(chars, offset), _mm_and_si128(escapedBytes, escapeOffset));
    // Every "=" that is not escaped is an escape character.
    next = SqueezeStore(decoded, _mm_andnot_si128(escapedBytes, equals), next);
  }
  return FinishLine(line, done, length, out, next, escaped);
}

}  // namespace vorl
