// Chooses the line kernel once, at the first call: the fastest that this
// machine runs, unless a test or benchmark forces another.
#include "decode/kernel_table.h"

namespace vorl {
namespace {

KernelEntry& Choice() {
  static KernelEntry choice = MachineKernels().back();
  return choice;
}

}  // namespace

LineDecodeResult DecodeLine(const char* line, std::size_t length, std::uint8_t* out) {
  return Choice().decode(line, length, out);
}

PlainLinesResult DecodePlainLines(const char* text, std::size_t length, std::uint8_t* out,
                                  std::size_t room) {
  const KernelEntry& kernel = Choice();
  if (kernel.decodePlainLines != nullptr) return kernel.decodePlainLines(text, length, out, room);
  return DecodePlainLinesLineByLine(kernel.decode, text, length, out, room);
}

std::vector<LineKernel> SupportedKernels() {
  std::vector<LineKernel> kernels;
  for (const KernelEntry& entry : MachineKernels()) kernels.push_back(entry.kernel);
  return kernels;
}

bool ForceKernel(LineKernel kernel) {
  for (const KernelEntry& entry : MachineKernels()) {
    if (entry.kernel == kernel) {
      Choice() = entry;
      return true;
    }
  }
  return false;
}

LineKernel ActiveKernel() { return Choice().kernel; }

}  // namespace vorl
