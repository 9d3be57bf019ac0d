// The block CRC for builds without libdeflate.
#include "decode/crc32.h"
#include "decode/crc32_forms.h"

namespace vorl {

std::uint32_t CrcUpdateLibrary(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return CrcUpdateSliceBy8(crc, data, length);
}

}  // namespace vorl
