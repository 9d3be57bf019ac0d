// The NEON line kernel: see kernels_arm64.h for the design. A step decodes 32
// characters; where fewer are left, one step of 16; what is left then, fewer
// than 16 characters, goes to the reference kernel. So the kernel reads no
// byte of the line and writes no byte of the output beyond `length`.
#include <arm_neon.h>

#include "decode/arm64/kernels_arm64.h"
#include "decode/arm64/neon_blocks.h"

namespace vorl {

LineDecodeResult DecodeLineNeon(const char* line, std::size_t length, std::uint8_t* out) {
  constexpr std::size_t kBlock = 32;
  const uint8x16_t equalsSign = vdupq_n_u8('=');
  const uint8x16_t offset = vdupq_n_u8(42);
  const uint8x16_t escapeOffset = vdupq_n_u8(64);
  const auto* chars = reinterpret_cast<const std::uint8_t*>(line);
  std::uint8_t* next = out;
  bool escaped = false;  // the next block's first character is escaped
  std::size_t done = 0;
  for (; length - done >= kBlock; done += kBlock) {
    const uint8x16_t low = vld1q_u8(chars + done);
    const uint8x16_t high = vld1q_u8(chars + done + 16);
    const uint8x16_t equalsLow = vceqq_u8(low, equalsSign);
    const uint8x16_t equalsHigh = vceqq_u8(high, equalsSign);
    if (!escaped && !AnySet(vorrq_u8(equalsLow, equalsHigh))) {
      vst1q_u8(next, vsubq_u8(low, offset));
      vst1q_u8(next + 16, vsubq_u8(high, offset));
      next += kBlock;
      continue;
    }
    const std::uint64_t escapes = EscapeCharacters(Bits32(equalsLow, equalsHigh), escaped);
    const std::uint64_t escapedBits = (escapes << 1) | static_cast<std::uint64_t>(escaped);
    escaped = (escapes >> (kBlock - 1)) != 0;
    const uint8x16_t decodedLow =
        vsubq_u8(vsubq_u8(low, offset),
                 vandq_u8(BytesFromBits16(static_cast<std::uint32_t>(escapedBits)), escapeOffset));
    const uint8x16_t decodedHigh = vsubq_u8(
        vsubq_u8(high, offset),
        vandq_u8(BytesFromBits16(static_cast<std::uint32_t>(escapedBits >> 16)), escapeOffset));
    next = SqueezeStore16(decodedLow, static_cast<std::uint32_t>(escapes), next);
    next = SqueezeStore16(decodedHigh, static_cast<std::uint32_t>(escapes >> 16), next);
  }
  if (length - done >= 16) {
    const uint8x16_t block = vld1q_u8(chars + done);
    const std::uint64_t escapes = EscapeCharacters(Bits16(vceqq_u8(block, equalsSign)), escaped);
    const std::uint64_t escapedBits = (escapes << 1) | static_cast<std::uint64_t>(escaped);
    escaped = (escapes >> 15) != 0;
    const uint8x16_t decoded =
        vsubq_u8(vsubq_u8(block, offset),
                 vandq_u8(BytesFromBits16(static_cast<std::uint32_t>(escapedBits)), escapeOffset));
    next = SqueezeStore16(decoded, static_cast<std::uint32_t>(escapes), next);
    done += 16;
  }
  return FinishLine(line, done, length, out, next, escaped);
}

}  // namespace vorl
