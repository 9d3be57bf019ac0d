// The kernel registry: which line kernel and which block CRC kernel run. Each
// family is listed once (the portable forms, then what the build and the
// processor add, the fastest last), the fastest is chosen at the first call,
// and a test or benchmark may force another. Nothing else picks a kernel.
#include "decode/kernel_table.h"

namespace vorl {
namespace {

// The local static is filled once, on the first call, so the list from MachineKernels must not be
// empty. Returning a reference lets ForceKernel overwrite the stored entry; that later write has
// no lock, so force a kernel before other threads decode.
KernelEntry& Choice() {
  static KernelEntry choice = MachineKernels().back();
  return choice;
}

// The order decides the default, because CrcChoice takes the last entry. With libdeflate linked
// and no processor kernels, the list is byte_table, slice_by_8, libdeflate, and libdeflate runs.
// The two table forms keep the list from ever being empty.
std::vector<CrcKernelEntry> CrcKernels() {
  std::vector<CrcKernelEntry> kernels = {{CrcKernel::kByteTable, CrcUpdateByTable},
                                         {CrcKernel::kSliceBy8, CrcUpdateSliceBy8}};
  for (const CrcKernelEntry& entry : LibraryCrcKernels()) kernels.push_back(entry);
  for (const CrcKernelEntry& entry : MachineCrcKernels()) kernels.push_back(entry);
  return kernels;
}

CrcKernelEntry& CrcChoice() {
  static CrcKernelEntry choice = CrcKernels().back();
  return choice;
}

}  // namespace

LineDecodeResult DecodeLine(const char* line, std::size_t length, std::uint8_t* out) {
  return Choice().decode(line, length, out);
}

PlainLinesResult DecodePlainLines(const char* text, std::size_t length, std::uint8_t* out,
                                  std::size_t room) {
  const KernelEntry& kernel = Choice();
  // A null pointer means the entry has no kernel for whole runs. The fallback passes on the same
  // entry's line decoder, so a forced kernel governs runs as well as single lines.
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
      // Copies the whole entry, so both decoders change together and nothing refers to the
      // temporary list afterwards. If this is the first use, Choice first picks its default and is
      // then overwritten, so the forced kernel stays.
      Choice() = entry;
      return true;
    }
  }
  return false;
}

LineKernel ActiveKernel() { return Choice().kernel; }

const char* KernelName(LineKernel kernel) {
  switch (kernel) {
    case LineKernel::kScalar:
      return "scalar";
    case LineKernel::kSse2:
      return "sse2";
    case LineKernel::kAvx2:
      return "avx2";
    case LineKernel::kAvx512:
      return "avx512";
    case LineKernel::kNeon:
      return "neon";
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers can warn
  // when a new kernel has no name here.
  return "unknown";
}

std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return CrcChoice().update(crc, data, length);
}

std::vector<CrcKernel> SupportedCrcKernels() {
  std::vector<CrcKernel> kernels;
  for (const CrcKernelEntry& entry : CrcKernels()) kernels.push_back(entry.kernel);
  return kernels;
}

// The parameter type selects this overload; the line kernel choice stays untouched.
bool ForceKernel(CrcKernel kernel) {
  for (const CrcKernelEntry& entry : CrcKernels()) {
    if (entry.kernel == kernel) {
      CrcChoice() = entry;
      return true;
    }
  }
  return false;
}

CrcKernel ActiveCrcKernel() { return CrcChoice().kernel; }

const char* KernelName(CrcKernel kernel) {
  switch (kernel) {
    case CrcKernel::kByteTable:
      return "byte_table";
    case CrcKernel::kSliceBy8:
      return "slice_by_8";
    case CrcKernel::kLibdeflate:
      return "libdeflate";
    case CrcKernel::kVpclmul:
      return "vpclmulqdq";
    case CrcKernel::kVpclmul512:
      return "vpclmulqdq512";
    case CrcKernel::kArmv8:
      return "armv8_crc32";
  }
  return "unknown";
}

}  // namespace vorl
