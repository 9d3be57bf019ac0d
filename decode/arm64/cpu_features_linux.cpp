// What the processor has, as Linux tells it: the hardware capabilities that
// the kernel puts in the auxiliary vector.
#include <sys/auxv.h>

#include "decode/arm64/kernels_arm64.h"

namespace vorl {

bool Armv8CrcSupported() { return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0; }

}  // namespace vorl
