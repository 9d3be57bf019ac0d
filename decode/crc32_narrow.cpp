// Builds without wide-vector CRC kernels.
#include "decode/crc32_forms.h"

namespace vorl {

BlockCrc WideCrcKernel() { return nullptr; }

}  // namespace vorl
