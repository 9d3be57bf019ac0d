// The AArch64 kernels beside the shared tests over every kernel: what the
// registry lists here, without which those tests would quietly leave the
// NEON kernels or the CRC32 instructions out, and the CRC32 form called
// directly at every length and alignment around its 8- and 4-byte steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/arm64/kernels_arm64.h"
#include "decode/crc32.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

TEST(Arm64Kernels, NeonIsListedAndChosen) {
  const std::vector<LineKernel> kernels = SupportedKernels();
  EXPECT_NE(std::find(kernels.begin(), kernels.end(), LineKernel::kNeon), kernels.end());
  EXPECT_EQ(kernels.back(), LineKernel::kNeon);
  EXPECT_EQ(ActiveKernel(), LineKernel::kNeon);
}

TEST(Arm64Kernels, TheCrcInstructionsAreListedAndChosenWhereTheProcessorHasThem) {
  const std::vector<CrcKernel> kernels = SupportedCrcKernels();
  const bool listed = std::find(kernels.begin(), kernels.end(), CrcKernel::kArmv8) != kernels.end();
  EXPECT_EQ(listed, Armv8CrcSupported());
  if (listed) {
    // The fastest form here, at every length: nothing is listed after it.
    EXPECT_EQ(kernels.back(), CrcKernel::kArmv8);
    EXPECT_EQ(ActiveCrcKernel(), CrcKernel::kArmv8);
  }
}

TEST(Armv8Crc, MatchesTheByteTableAtEveryLengthAndAlignment) {
  if (!Armv8CrcSupported()) GTEST_SKIP() << "this processor has no CRC32 instructions";
  const std::string data = test::SeededBytes(4096 + 64, 79);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length = 0; length <= 300; ++length) {
      const std::uint32_t start = 0xFFFFFFFFu ^ static_cast<std::uint32_t>(length * 2654435761u);
      ASSERT_EQ(CrcUpdateArmv8(start, bytes + offset, length),
                CrcUpdateByTable(start, bytes + offset, length))
          << "seed 79, offset " << offset << ", length " << length;
    }
  }
}

}  // namespace
}  // namespace vorl
