// The folding CRC kernels of VPCLMULQDQ, on 256-bit and on 512-bit
// registers, against the table form, on a processor that the emulator gives
// AVX-512 and VPCLMULQDQ: every length up to past the widest form's shortest
// run, each ending at its own distance from the last mapped byte of memory
// (so that a kernel that reads past its data faults, and the run ends
// without its closing line), long blocks, and the published check value.
// Prints the count of cases and failures, and the closing line
// "N passed, M failed".
//
// The decoding kernels of AVX-512 are not checked here: the emulator's byte
// compress (VPCOMPRESSB) gives a wrong vector for a mask of all 64 bits,
// which those kernels use for every block from which nothing is removed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/crc32.h"
#include "decode/x86/crc32_x86.h"
#include "driver/decode_state.h"
#include "tests/emulated_x86/runtime.h"

namespace vorl {

DecodeState decodeState{};

// The block CRC that the program selects, which crc32.cpp calls: the table
// form here, as nothing selects a kernel.
std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return CrcUpdateByTable(crc, data, length);
}

}  // namespace vorl

namespace {

// The end of the memory that boot.S maps: a read past it faults.
std::uint8_t* const kMappedEnd = reinterpret_cast<std::uint8_t*>(std::uintptr_t{1} << 30);
constexpr std::size_t kLargestBlock = 1 << 20;

struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

unsigned long long cases = 0;
unsigned long long failures = 0;

// Counts one case: both kernels against the table, from `crc`.
void Check(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  const std::uint32_t want = vorl::CrcUpdateByTable(crc, data, length);
  for (const std::uint32_t got :
       {vorl::CrcUpdateVpclmul(crc, data, length), vorl::CrcUpdateVpclmul512(crc, data, length)}) {
    ++cases;
    if (got == want) continue;
    if (++failures <= 5) {
      WriteText("  failed: length ");
      WriteNumber(length);
      WriteText("\n");
    }
  }
}

// Whether the processor has what the kernels need, as the program asks.
bool ProcessorHasTheKernels() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0 &&
         __builtin_cpu_supports("vpclmulqdq") != 0 && __builtin_cpu_supports("pclmul") != 0;
}

}  // namespace

extern "C" int RunChecks() {
  if (!ProcessorHasTheKernels()) {
    WriteText("the processor lacks AVX-512 or VPCLMULQDQ\n0 passed, 1 failed\n");
    return 1;
  }
  Random random{0xA0761D6478BD642Fu};
  std::uint8_t* const data = kMappedEnd - kLargestBlock;
  for (std::size_t i = 0; i < kLargestBlock; ++i) {
    data[i] = static_cast<std::uint8_t>(random.Next());
  }
  for (std::size_t length = 0; length <= 2100; ++length) {
    Check(static_cast<std::uint32_t>(random.Next()), kMappedEnd - length - length % 64, length);
  }
  for (const std::size_t length : {std::size_t{4096}, std::size_t{65536} + 17, kLargestBlock}) {
    Check(0xFFFFFFFFu, kMappedEnd - length, length);
  }
  // The check value of "123456789".
  std::uint8_t* const digits = kMappedEnd - 9;
  std::memcpy(digits, "123456789", 9);
  ++cases;
  if (~vorl::CrcUpdateVpclmul512(0xFFFFFFFFu, digits, 9) != 0xCBF43926u ||
      ~vorl::CrcUpdateVpclmul(0xFFFFFFFFu, digits, 9) != 0xCBF43926u) {
    ++failures;
    WriteText("  failed: the check value\n");
  }
  WriteNumber(cases - failures);
  WriteText(" passed, ");
  WriteNumber(failures);
  WriteText(" failed\n");
  return failures == 0 ? 0 : 1;
}
