// What the processor has, as Apple's systems tell it: a sysctl per feature.
// Every Apple processor has the CRC32 instructions; the question costs nothing.
#include <sys/sysctl.h>

#include "decode/arm64/kernels_arm64.h"

namespace vorl {

bool Armv8CrcSupported() {
  int present = 0;
  size_t size = sizeof present;
  return sysctlbyname("hw.optional.armv8_crc32", &present, &size, nullptr, 0) == 0 && present != 0;
}

}  // namespace vorl
