// The block CRC through libdeflate, which picks a carry-less multiply kernel
// (PCLMULQDQ and the like) at run time. Built where the library is found.
#include <libdeflate.h>

#include "decode/kernel_table.h"

namespace vorl {
namespace {

// libdeflate takes and gives the finished value, complemented at both ends;
// the register is the value before that complement.
std::uint32_t CrcUpdateLibdeflate(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return ~libdeflate_crc32(~crc, data, length);
}

}  // namespace

std::vector<CrcKernelEntry> LibraryCrcKernels() {
  return {{CrcKernel::kLibdeflate, CrcUpdateLibdeflate}};
}

}  // namespace vorl
