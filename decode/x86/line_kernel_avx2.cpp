// The AVX2 line kernel. A block with escapes is squeezed with the byte shuffle
// in groups of eight characters: the eight bits of a group's escape characters
// pick one of 256 precomputed shuffles that packs the group's other characters
// to its front, and each group is stored, eight bytes wide, right after the
// characters kept from the group before it.
#include <immintrin.h>

#include <array>

#include "decode/x86/avx2_squeeze.h"
#include "decode/x86/line_kernels_x86.h"

namespace vorl {
namespace {

[[gnu::target("avx2")]] inline __m128i BytesFromBits16(std::uint32_t bits) {
  const __m128i whichByte = _mm_set_epi64x(0x0101010101010101, 0);
  const __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)), whichByte);
  const __m128i bitOfByte = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201u));
  return _mm_cmpeq_epi8(_mm_and_si128(spread, bitOfByte), bitOfByte);
}

}  // namespace

[[gnu::target("avx2")]] LineDecodeResult DecodeLineAvx2(const char* line, std::size_t length,
                                                        std::uint8_t* out) {
  constexpr std::size_t kBlock = 32;
  const __m256i equalsSign = _mm256_set1_epi8('=');
  const __m256i offset = _mm256_set1_epi8(42);
  const __m256i escapeOffset = _mm256_set1_epi8(64);
  std::uint8_t* next = out;
  bool escaped = false;  // the next block's first character is escaped
  std::size_t done = 0;
  for (; length - done >= kBlock; done += kBlock) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + done));
    const auto equalsBits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chars, equalsSign)));
    if ((equalsBits | static_cast<std::uint32_t>(escaped)) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(next), _mm256_sub_epi8(chars, offset));
      next += kBlock;
      continue;
    }
    const std::uint64_t escapes = EscapeCharacters(equalsBits, escaped);
    const auto escapedBits = static_cast<std::uint32_t>((escapes << 1) | escaped);
    escaped = (escapes >> (kBlock - 1)) != 0;
    const __m256i decoded = _mm256_sub_epi8(
        _mm256_sub_epi8(chars, offset), _mm256_and_si256(BytesFromBits(escapedBits), escapeOffset));
    next = SqueezeStore(decoded, static_cast<std::uint32_t>(escapes), next);
  }
  // One block of 16 where that much is left.
  if (length - done >= 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + done));
    const auto equalsBits = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(chars, _mm256_castsi256_si128(equalsSign))));
    const std::uint64_t escapes = EscapeCharacters(equalsBits, escaped);
    const auto escapedBits = static_cast<std::uint32_t>(((escapes << 1) | escaped) & 0xFFFF);
    escaped = (escapes >> 15) != 0;
    const __m128i decoded = _mm_sub_epi8(
        _mm_sub_epi8(chars, _mm256_castsi256_si128(offset)),
        _mm_and_si128(BytesFromBits16(escapedBits), _mm256_castsi256_si128(escapeOffset)));
    const auto removed = static_cast<std::uint32_t>(escapes);
    next = StoreGroups(_mm_shuffle_epi8(decoded, LaneShuffle(removed)), removed, next);
    done += 16;
  }
  return FinishLine(line, done, length, out, next, escaped);
}

}  // namespace vorl
