// The kernels of this build, as the kernel selection (kernel_select.cpp) sees
// them. Which files define the functions below is the build's choice: the
// processor's folder (decode/x86/, decode/arm64/) or kernels_generic.cpp, and
// crc32_libdeflate.cpp or crc32_without_libdeflate.cpp.
#pragma once

#include <vector>

#include "decode/crc32.h"
#include "decode/line_kernel.h"
#include "decode/plain_lines.h"

namespace vorl {

using PlainLinesDecoder = PlainLinesResult (*)(const char* text, std::size_t length,
                                               std::uint8_t* out, std::size_t room);

struct KernelEntry {
  LineKernel kernel;
  LineDecoder decode;
  // A kernel of its own for runs of plain lines; without one, the runs are
  // decoded line by line with `decode`.
  PlainLinesDecoder decodePlainLines = nullptr;
};

// The line kernels of this build that this machine can run: the scalar
// reference first, the fastest last.
[[nodiscard]] std::vector<KernelEntry> MachineKernels();

// A block CRC kernel: what CrcUpdate computes, for any length.
using BlockCrc = std::uint32_t (*)(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

struct CrcKernelEntry {
  CrcKernel kernel;
  BlockCrc update;
};

// The block CRC kernels of a library this build links (libdeflate's), none
// where it links none.
[[nodiscard]] std::vector<CrcKernelEntry> LibraryCrcKernels();

// The block CRC kernels of this processor's folder that this machine can run,
// slowest first; none on a processor without any.
[[nodiscard]] std::vector<CrcKernelEntry> MachineCrcKernels();

}  // namespace vorl
