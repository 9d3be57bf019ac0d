// The standard CRC-32 (reflected, polynomial 0xEDB88320) in decodeState.crcRegister,
// and the registry of its block kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorl {

// Sets decodeState.crcRegister to 0xFFFFFFFF.
void CrcInit();

// Folds one byte into decodeState.crcRegister.
void CrcAdd(std::uint8_t byte);

// Folds `length` bytes into decodeState.crcRegister with the selected block
// kernel, leaving it exactly as CrcAdd of each byte in turn would.
void CrcAddBlock(const std::uint8_t* data, std::size_t length);

// The CRC register after folding `length` bytes into `crc` (no complement at
// either end), with the selected block kernel.
[[nodiscard]] std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data,
                                      std::size_t length);

// The same by one table lookup per byte: the reference form.
[[nodiscard]] std::uint32_t CrcUpdateByTable(std::uint32_t crc, const std::uint8_t* data,
                                             std::size_t length);

// The same by eight table lookups per eight bytes: the portable fast form.
[[nodiscard]] std::uint32_t CrcUpdateSliceBy8(std::uint32_t crc, const std::uint8_t* data,
                                              std::size_t length);

// The block kernels this program can be built with: the two table forms
// above always, libdeflate's where the build found the library, the
// VPCLMULQDQ folding of decode/x86/ (on 256-bit registers, and on 512-bit
// ones with AVX-512) or the CRC32 instructions of decode/arm64/ where the
// processor has them.
enum class CrcKernel { kByteTable, kSliceBy8, kLibdeflate, kVpclmul, kVpclmul512, kArmv8 };

// A short name of `kernel` ("byte_table", "slice_by_8", "libdeflate",
// "vpclmulqdq", "vpclmulqdq512", "armv8_crc32"), as tests and benchmarks print
// it.
[[nodiscard]] const char* KernelName(CrcKernel kernel);

// The block kernels that this build runs on this machine, the byte table first
// and the fastest last; CrcUpdate starts with the last.
[[nodiscard]] std::vector<CrcKernel> SupportedCrcKernels();

// Makes CrcUpdate and CrcAddBlock use `kernel` from now on. Returns false, and
// changes nothing, when this build or machine cannot run it. For tests and
// benchmarks.
bool ForceKernel(CrcKernel kernel);

// The block kernel that CrcUpdate uses now.
[[nodiscard]] CrcKernel ActiveCrcKernel();

}  // namespace vorl
