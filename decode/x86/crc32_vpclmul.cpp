// CRC-32 by folding with the carry-less multiply of AVX2 registers
// (VPCLMULQDQ). It stands beside libdeflate because the libdeflate that
// Debian ships (1.14) folds with PCLMULQDQ, 128 bits per multiply: on a
// processor with VPCLMULQDQ this form, 256 bits per multiply and four
// registers in flight, takes a 4096-byte block in about half the time
// (bench/kernel_bench, CrcUpdate). A newer libdeflate folds wide itself; with
// one of those this file could go.
//
// The data are taken 128 bytes at a time in four registers of two 128-bit
// lanes each. A lane stands for a polynomial over GF(2), and
// moving it D bits further on in the message multiplies it by x^D; modulo the
// CRC polynomial that is two carry-less multiplies of its halves by
// constants, after which the lane is added (exclusive or) to the data found
// there. When fewer than 128 bytes are left, the eight lanes are folded into
// one the same way, 128 bits at a time. Folding keeps the remainder modulo
// the polynomial, and the register form of the CRC depends on nothing else,
// so the CRC of the folded 16 bytes, from a register of 0, is the CRC of all
// the data before them, from the register given (which is added to the first
// four bytes). The rest of the data follow as usual.
//
// Where the processor has AVX-512, the same folding runs on 512-bit registers
// of four lanes each, 256 bytes a step, and then 64 bytes at a time: on the
// processors we have, that takes a 4096-byte block in about half the time of
// the 256-bit form again (bench/kernel_bench: 45 against 23 GB/s).
//
// The constants are computed here from the polynomial: for a distance of D
// bits, the bit-reflected x^(D+32) and x^(D-32) modulo the polynomial, shifted
// left by one, for the lane's first and second half.
#include <immintrin.h>

#include <cstring>

#include "decode/crc32.h"
#include "decode/x86/crc32_x86.h"

namespace vorl {
namespace {

constexpr std::uint64_t kCrcPolynomial = 0x104C11DB7u;  // x^32 + ... + 1, not reflected

constexpr std::uint64_t Reflect32(std::uint64_t value) {
  std::uint64_t reflected = 0;
  for (int bit = 0; bit < 32; ++bit) reflected |= ((value >> bit) & 1) << (31 - bit);
  return reflected;
}

// The folding constant for x^power: reflected x^power mod P, shifted by one.
constexpr std::uint64_t FoldConstant(int power) {
  std::uint64_t remainder = 1;
  for (int i = 0; i < power; ++i) {
    remainder <<= 1;
    if ((remainder >> 32) & 1) remainder ^= kCrcPolynomial;
  }
  return Reflect32(remainder) << 1;
}

// The well-known constants of a 512-bit and a 128-bit fold.
static_assert(FoldConstant(4 * 128 + 32) == 0x154442bd4u);
static_assert(FoldConstant(4 * 128 - 32) == 0x1c6e41596u);
static_assert(FoldConstant(128 + 32) == 0x1751997d0u);
static_assert(FoldConstant(128 - 32) == 0x0ccaa009eu);

constexpr std::size_t kStride = 128;  // bytes folded per step: four registers
// Below this the set-up and the final folds cost more than slice-by-8.
constexpr std::size_t kShortest = 256;
constexpr int kStrideBits = 8 * static_cast<int>(kStride);

// Moves `lanes` on by the distance whose constants `constants` holds and adds
// `data`: first half times the x^(D+32) constant, second half times the
// x^(D-32) one.
[[gnu::target("avx2,vpclmulqdq")]] inline __m256i Fold(__m256i lanes, __m256i constants,
                                                       __m256i data) {
  const __m256i first = _mm256_clmulepi64_epi128(lanes, constants, 0x10);
  const __m256i second = _mm256_clmulepi64_epi128(lanes, constants, 0x01);
  return _mm256_xor_si256(_mm256_xor_si256(first, second), data);
}

[[gnu::target("avx2")]] inline __m256i Load(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i Fold128(__m128i lane, __m128i constants,
                                                        __m128i data) {
  const __m128i first = _mm_clmulepi64_si128(lane, constants, 0x10);
  const __m128i second = _mm_clmulepi64_si128(lane, constants, 0x01);
  return _mm_xor_si128(_mm_xor_si128(first, second), data);
}

// The 512-bit form: four registers of four lanes, 256 bytes per step.
constexpr std::size_t kWideStride = 256;
constexpr std::size_t kWideShortest = 512;

[[gnu::target("avx512f,vpclmulqdq")]] inline __m512i FoldWide(__m512i lanes, __m512i constants,
                                                              __m512i data) {
  const __m512i first = _mm512_clmulepi64_epi128(lanes, constants, 0x10);
  const __m512i second = _mm512_clmulepi64_epi128(lanes, constants, 0x01);
  // The exclusive or of all three at once.
  return _mm512_ternarylogic_epi64(first, second, data, 0x96);
}

// The constants of a fold over kBits in each lane of a 512-bit register,
// computed at compile time.
template <int kBits>
[[gnu::target("avx512f")]] inline __m512i WideConstants() {
  constexpr std::uint64_t kFirst = FoldConstant(kBits + 32);
  constexpr std::uint64_t kSecond = FoldConstant(kBits - 32);
  return _mm512_set4_epi64(static_cast<long long>(kFirst), static_cast<long long>(kSecond),
                           static_cast<long long>(kFirst), static_cast<long long>(kSecond));
}

}  // namespace

[[gnu::target("avx512f,vpclmulqdq,avx2,pclmul,sse4.1")]] std::uint32_t CrcUpdateVpclmul512(
    std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  if (length < kWideShortest) return CrcUpdateVpclmul(crc, data, length);
  const __m512i stride = WideConstants<8 * static_cast<int>(kWideStride)>();
  __m512i lanes[4] = {
      _mm512_xor_si512(_mm512_loadu_si512(data),
                       _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc)))),
      _mm512_loadu_si512(data + 64), _mm512_loadu_si512(data + 128),
      _mm512_loadu_si512(data + 192)};
  data += kWideStride;
  length -= kWideStride;
  for (; length >= kWideStride; data += kWideStride, length -= kWideStride) {
    for (int i = 0; i < 4; ++i) {
      lanes[i] = FoldWide(lanes[i], stride, _mm512_loadu_si512(data + 64 * i));
    }
  }
  // The four registers into one, then the rest 64 bytes at a time.
  const __m512i step = WideConstants<512>();
  __m512i folded = FoldWide(lanes[0], step, lanes[1]);
  folded = FoldWide(folded, step, lanes[2]);
  folded = FoldWide(folded, step, lanes[3]);
  for (; length >= 64; data += 64, length -= 64) {
    folded = FoldWide(folded, step, _mm512_loadu_si512(data));
  }
  // Its four lanes, in the order of the data, into one.
  const __m128i laneStep = _mm_set_epi64x(static_cast<long long>(FoldConstant(128 + 32)),
                                          static_cast<long long>(FoldConstant(128 - 32)));
  // (Through memory: GCC 12's lane extraction warns of an undefined operand.)
  alignas(64) __m128i foldedLanes[4];
  _mm512_store_si512(foldedLanes, folded);
  __m128i last = foldedLanes[0];
  for (int i = 1; i < 4; ++i) last = Fold128(last, laneStep, foldedLanes[i]);
  std::uint8_t remainder[16];
  std::memcpy(remainder, &last, sizeof remainder);
  return CrcUpdateSliceBy8(CrcUpdateSliceBy8(0, remainder, sizeof remainder), data, length);
}

[[gnu::target("avx2,vpclmulqdq,pclmul,sse4.1")]] std::uint32_t CrcUpdateVpclmul(
    std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  if (length < kShortest) return CrcUpdateSliceBy8(crc, data, length);
  // Each 128-bit lane: the x^(D-32) constant in its low half, x^(D+32) in its high half.
  const __m256i stride = _mm256_set_epi64x(static_cast<long long>(FoldConstant(kStrideBits + 32)),
                                           static_cast<long long>(FoldConstant(kStrideBits - 32)),
                                           static_cast<long long>(FoldConstant(kStrideBits + 32)),
                                           static_cast<long long>(FoldConstant(kStrideBits - 32)));
  __m256i lanes[4] = {_mm256_xor_si256(Load(data), _mm256_set_epi64x(0, 0, 0, crc)),
                      Load(data + 32), Load(data + 64), Load(data + 96)};
  data += kStride;
  length -= kStride;
  for (; length >= kStride; data += kStride, length -= kStride) {
    for (int i = 0; i < 4; ++i) lanes[i] = Fold(lanes[i], stride, Load(data + 32 * i));
  }

  // The eight lanes, in the order of the data, folded into one.
  const __m128i step = _mm_set_epi64x(static_cast<long long>(FoldConstant(128 + 32)),
                                      static_cast<long long>(FoldConstant(128 - 32)));
  __m128i folded = _mm256_castsi256_si128(lanes[0]);
  folded = Fold128(folded, step, _mm256_extracti128_si256(lanes[0], 1));
  for (int i = 1; i < 4; ++i) {
    folded = Fold128(folded, step, _mm256_castsi256_si128(lanes[i]));
    folded = Fold128(folded, step, _mm256_extracti128_si256(lanes[i], 1));
  }
  std::uint8_t remainder[16];
  std::memcpy(remainder, &folded, sizeof remainder);
  return CrcUpdateSliceBy8(CrcUpdateSliceBy8(0, remainder, sizeof remainder), data, length);
}

}  // namespace vorl
