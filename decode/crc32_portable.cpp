// The block CRC for builds without libdeflate.
#include "decode/crc32.h"

namespace vorl {

std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return CrcUpdateSliceBy8(crc, data, length);
}

}  // namespace vorl
