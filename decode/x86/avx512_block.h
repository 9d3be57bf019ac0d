// Pieces that the AVX-512 kernels share. They take 64 characters at a time,
// one vector, with the masks of the characters they look for in 64-bit words
// (compares into mask registers). A block at the end of what may be read is
// loaded with a mask, which reads no byte outside it (a masked-off byte may
// lie on a page that is not mapped), and the kept characters are packed with
// the byte compress of VBMI2 into a register, then stored: the compress
// straight to memory is slow on some processors that have it.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace vorl {

// The processor features that the AVX-512 kernels use: each one is asked for
// before they are listed (decode/x86/kernels_x86.cpp).
#define VORL_AVX512_TARGET "avx512f,avx512bw,avx512vbmi2,popcnt"

constexpr std::size_t kAvx512Block = 64;

// Bit i set for the first `count` characters of a block (count at most 64).
constexpr std::uint64_t FirstCharacters(std::size_t count) {
  return count >= kAvx512Block ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The `count` characters at `at` (at most 64), zeros in the rest of the vector.
[[gnu::target(VORL_AVX512_TARGET)]] inline __m512i LoadBlock(const char* at, std::size_t count) {
  if (count >= kAvx512Block) return _mm512_loadu_si512(at);
  return _mm512_maskz_loadu_epi8(FirstCharacters(count), at);
}

// A mask register's bits in a general register. The kernels' arithmetic on
// masks (carries, shifts, the pairing of escapes) is done there: the compiler
// would otherwise keep some of it in mask registers, whose instructions are
// fewer and slower, and move the bits to and fro.
[[gnu::target(VORL_AVX512_TARGET)]] inline std::uint64_t InGeneralRegister(__mmask64 mask) {
  auto bits = static_cast<std::uint64_t>(_cvtmask64_u64(mask));
  asm("" : "+r"(bits));
  return bits;
}

// Bit i: byte i of `chars` is `wanted`.
[[gnu::target(VORL_AVX512_TARGET)]] inline std::uint64_t Matches(__m512i chars, char wanted) {
  return InGeneralRegister(_mm512_cmpeq_epi8_mask(chars, _mm512_set1_epi8(wanted)));
}

// Every character of `chars` less 42, the `escaped` ones (bit i: character i)
// 64 more; the `kept` ones packed to the front, in order, and stored at `out`.
// Writes 64 bytes at `out` where `whole`, else just as many as are kept.
// Returns how many are kept.
[[gnu::target(VORL_AVX512_TARGET)]] inline std::size_t DecodeAndStore(
    __m512i chars, std::uint64_t escaped, std::uint64_t kept, bool whole, std::uint8_t* out) {
  const __m512i lessOffset = _mm512_sub_epi8(chars, _mm512_set1_epi8(42));
  const __m512i decoded =
      _mm512_mask_sub_epi8(lessOffset, escaped, lessOffset, _mm512_set1_epi8(64));
  const __m512i packed = _mm512_maskz_compress_epi8(kept, decoded);
  const auto count = static_cast<std::size_t>(__builtin_popcountll(kept));
  if (whole) {
    _mm512_storeu_si512(out, packed);
  } else {
    _mm512_mask_storeu_epi8(out, FirstCharacters(count), packed);
  }
  return count;
}

}  // namespace vorl
