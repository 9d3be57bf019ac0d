// The AArch64 kernels that the shared tests reach only in part: the CRC32
// instruction form at every length (the build's CRC hands it long blocks
// only), and the kernel list, without which the differential tests would
// quietly compare the reference with itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decode/arm64/kernels_arm64.h"
#include "decode/crc32.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

TEST(Armv8Kernels, NeonIsListedAndChosen) {
  const std::vector<LineKernel> kernels = SupportedKernels();
  EXPECT_NE(std::find(kernels.begin(), kernels.end(), LineKernel::kNeon), kernels.end());
  EXPECT_EQ(kernels.back(), LineKernel::kNeon);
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

TEST(Armv8Crc, GivesTheStandardCheckValue) {
  if (!Armv8CrcSupported()) GTEST_SKIP() << "this processor has no CRC32 instructions";
  const std::string digits = "123456789";
  EXPECT_EQ(~CrcUpdateArmv8(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>(digits.data()), 9),
            0xCBF43926u);
}

}  // namespace
}  // namespace vorl
