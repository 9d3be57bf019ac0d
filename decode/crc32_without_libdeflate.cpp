// Builds without libdeflate: the portable CRC forms alone, besides the
// processor's own.
#include "decode/kernel_table.h"

namespace vorl {

std::vector<CrcKernelEntry> LibraryCrcKernels() { return {}; }

}  // namespace vorl
