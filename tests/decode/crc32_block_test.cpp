// The fast block forms of the CRC against the one-lookup-per-byte reference.
#include <gtest/gtest.h>

#include <string>

#include "decode/crc32.h"
#include "decode/crc32_forms.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using BlockCrc = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

class CrcBlockTest : public testing::TestWithParam<BlockCrc> {};

TEST_P(CrcBlockTest, MatchesTheByteTableAtEveryLengthAndAlignment) {
  const std::string data = test::SeededBytes(4096 + 64, 77);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length = 0; length <= 300; ++length) {
      const std::uint32_t start = 0xFFFFFFFFu ^ static_cast<std::uint32_t>(length * 2654435761u);
      ASSERT_EQ(GetParam()(start, bytes + offset, length),
                CrcUpdateByTable(start, bytes + offset, length))
          << "seed 77, offset " << offset << ", length " << length;
    }
  }
  EXPECT_EQ(GetParam()(0xFFFFFFFFu, bytes, 4096), CrcUpdateByTable(0xFFFFFFFFu, bytes, 4096));
}

TEST_P(CrcBlockTest, GivesTheStandardCheckValue) {
  const std::string digits = "123456789";
  EXPECT_EQ(~GetParam()(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>(digits.data()), 9),
            0xCBF43926u);
}

TEST(WideCrcKernel, MatchesTheByteTableOnLongBlocks) {
  const BlockCrc wide = WideCrcKernel();
  if (wide == nullptr) GTEST_SKIP() << "no wide CRC kernel on this machine";
  const std::string data = test::SeededBytes(70000, 78);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t length = kWideCrcMinimum; length < 1200; length += 7) {
    for (std::size_t offset : {0, 1, 31, 64}) {
      ASSERT_EQ(wide(0x12345678u, bytes + offset, length),
                CrcUpdateByTable(0x12345678u, bytes + offset, length))
          << "seed 78, offset " << offset << ", length " << length;
    }
  }
  EXPECT_EQ(wide(0xFFFFFFFFu, bytes, 69999), CrcUpdateByTable(0xFFFFFFFFu, bytes, 69999));
}

INSTANTIATE_TEST_SUITE_P(Forms, CrcBlockTest, testing::Values(&CrcUpdate, &CrcUpdateSliceBy8),
                         [](const testing::TestParamInfo<BlockCrc>& form) {
                           return form.index == 0 ? std::string("Build") : std::string("SliceBy8");
                         });

}  // namespace
}  // namespace vorl
