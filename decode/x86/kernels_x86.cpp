// x86-64: the SIMD kernels join the portable ones where the processor has them.
#include "decode/kernel_table.h"
#include "decode/x86/crc32_x86.h"
#include "decode/x86/line_kernels_x86.h"
#include "decode/x86/plain_lines_x86.h"

namespace vorl {

std::vector<KernelEntry> MachineKernels() {
  // The processor is asked directly, so that this also works when it runs
  // before the static constructors (a test may list the kernels that early).
  __builtin_cpu_init();
  std::vector<KernelEntry> kernels = {{LineKernel::kScalar, DecodeLineScalar}};
  // __builtin_cpu_supports answers with a bit mask, not with 1.
  if (__builtin_cpu_supports("sse2") != 0) kernels.push_back({LineKernel::kSse2, DecodeLineSse2});
  if (__builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0) {
    kernels.push_back({LineKernel::kAvx2, DecodeLineAvx2, DecodePlainLinesAvx2});
  }
  if (__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
      __builtin_cpu_supports("avx512vbmi2") != 0 && __builtin_cpu_supports("popcnt") != 0) {
    kernels.push_back({LineKernel::kAvx512, DecodeLineAvx512, DecodePlainLinesAvx512});
  }
  return kernels;
}

std::vector<CrcKernelEntry> MachineCrcKernels() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("vpclmulqdq") != 0 &&
      __builtin_cpu_supports("pclmul") != 0) {
    std::vector<CrcKernelEntry> kernels = {{CrcKernel::kVpclmul, CrcUpdateVpclmul}};
    if (__builtin_cpu_supports("avx512f") != 0) {
      kernels.push_back({CrcKernel::kVpclmul512, CrcUpdateVpclmul512});
    }
    return kernels;
  }
  return {};
}

}  // namespace vorl
