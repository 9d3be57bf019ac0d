// What the processor has, as Windows tells it.
#include <windows.h>

#include "decode/arm64/kernels_arm64.h"

namespace vorl {

bool Armv8CrcSupported() {
  return IsProcessorFeaturePresent(PF_ARM_V8_CRC32_INSTRUCTIONS_AVAILABLE) != 0;
}

}  // namespace vorl
