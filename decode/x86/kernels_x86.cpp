// x86-64: the SIMD kernels join the reference where the processor has them.
#include "decode/kernel_table.h"

namespace vorl {

std::vector<KernelEntry> MachineKernels() { return {{LineKernel::kScalar, DecodeLineScalar}}; }

}  // namespace vorl
