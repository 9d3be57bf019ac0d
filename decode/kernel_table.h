// The line kernels of this build, as the kernel selection sees them.
#pragma once

#include <vector>

#include "decode/line_kernel.h"

namespace vorl {

using LineDecoder = LineDecodeResult (*)(const char* line, std::size_t length, std::uint8_t* out);

struct KernelEntry {
  LineKernel kernel;
  LineDecoder decode;
};

// The kernels of this build that this machine can run: the scalar reference
// first, the fastest last. Each build of the program has one definition,
// chosen by the build for the target processor.
[[nodiscard]] std::vector<KernelEntry> MachineKernels();

}  // namespace vorl
