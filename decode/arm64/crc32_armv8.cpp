// The block CRC with the CRC32 instructions of ARMv8 (see kernels_arm64.h for
// why a single chain). Optional in ARMv8.0, required from ARMv8.1 on; each
// system tells whether the processor has them in its own way
// (cpu_features_*.cpp).
#include <arm_acle.h>

#include <bit>
#include <cstring>

#include "decode/arm64/kernels_arm64.h"

namespace vorl {

// CRC32X takes its eight bytes as one little-endian word.
static_assert(std::endian::native == std::endian::little, "the CRC kernel reads little-endian");

[[gnu::target("+crc")]] std::uint32_t CrcUpdateArmv8(std::uint32_t crc, const std::uint8_t* data,
                                                     std::size_t length) {
  for (; length >= 8; data += 8, length -= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);  // one load, at any address
    crc = __crc32d(crc, word);
  }
  if (length >= 4) {
    std::uint32_t word;
    std::memcpy(&word, data, sizeof word);
    crc = __crc32w(crc, word);
    data += 4;
    length -= 4;
  }
  for (; length > 0; ++data, --length) crc = __crc32b(crc, *data);
  return crc;
}

}  // namespace vorl
