// The line kernels of this build, as the kernel selection sees them.
#pragma once

#include <vector>

#include "decode/line_kernel.h"
#include "decode/plain_lines.h"

namespace vorl {

using LineDecoder = LineDecodeResult (*)(const char* line, std::size_t length, std::uint8_t* out);

using PlainLinesDecoder = PlainLinesResult (*)(const char* text, std::size_t length,
                                               std::uint8_t* out, std::size_t room);

struct KernelEntry {
  LineKernel kernel;
  LineDecoder decode;
  // A kernel of its own for runs of plain lines; without one, the runs are
  // decoded line by line with `decode`.
  PlainLinesDecoder decodePlainLines = nullptr;
};

// The kernels of this build that this machine can run: the scalar reference
// first, the fastest last. Each build of the program has one definition,
// chosen by the build for the target processor.
[[nodiscard]] std::vector<KernelEntry> MachineKernels();

}  // namespace vorl
