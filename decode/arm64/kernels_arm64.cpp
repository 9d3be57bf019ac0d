// AArch64: the NEON kernels join the reference. NEON is part of every AArch64
// processor, so no run-time check is needed; the CRC32 instructions are asked
// for (Armv8CrcSupported).
#include "decode/arm64/kernels_arm64.h"

#include "decode/kernel_table.h"

namespace vorl {

std::vector<KernelEntry> MachineKernels() {
  return {{LineKernel::kScalar, DecodeLineScalar},
          {LineKernel::kNeon, DecodeLineNeon, DecodePlainLinesNeon}};
}

std::vector<CrcKernelEntry> MachineCrcKernels() {
  if (Armv8CrcSupported()) return {{CrcKernel::kArmv8, CrcUpdateArmv8}};
  return {};
}

}  // namespace vorl
