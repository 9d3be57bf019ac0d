// Processors without kernels of their own, and the scalar-only build.
#include "decode/kernel_table.h"

namespace vorl {

std::vector<KernelEntry> MachineKernels() { return {{LineKernel::kScalar, DecodeLineScalar}}; }

std::vector<CrcKernelEntry> MachineCrcKernels() { return {}; }

}  // namespace vorl
