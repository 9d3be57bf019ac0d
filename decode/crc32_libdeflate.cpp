// The block CRC through libdeflate, which picks a carry-less multiply kernel
// (PCLMULQDQ and the like) at run time.
#include <libdeflate.h>

#include "decode/crc32_forms.h"

namespace vorl {

// libdeflate takes and gives the finished value, complemented at both ends;
// the register is the value before that complement.
std::uint32_t CrcUpdateLibrary(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return ~libdeflate_crc32(~crc, data, length);
}

}  // namespace vorl
