// Every block CRC kernel that this build runs on this machine, through
// CrcUpdate and CrcAddBlock as the decoder calls them: against byte-by-byte
// CrcAdd, which the decoder's register must match exactly, at every length and
// alignment around the kernels' block sizes; and against the test encoder's
// own CRC (a plainly different method) and published check values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "decode/crc32.h"
#include "driver/decode_state.h"
#include "tests/support/kernels.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl {
namespace {

const std::uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

class CrcKernelTest : public test::KernelTest<CrcKernel> {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    decodeState = DecodeState{};
  }
  void TearDown() override { decodeState = DecodeState{}; }
};

TEST_P(CrcKernelTest, MatchesByteByByteAtEveryLengthAndAlignment) {
  const std::string data = test::SeededBytes(600 + 16, 77);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length = 0; length <= 600; length += offset < 2 ? 1 : 3) {
      const std::string_view piece(data.data() + offset, length);
      // A register that is neither the initial value nor zero, as in the
      // middle of a block.
      const std::uint32_t start = 0x9E3779B9u ^ static_cast<std::uint32_t>(length * 2654435761u);
      decodeState.crcRegister = start;
      for (const unsigned char c : piece) CrcAdd(c);
      const std::uint32_t byByte = decodeState.crcRegister;
      decodeState.crcRegister = start;
      CrcAddBlock(Bytes(piece), piece.size());
      ASSERT_EQ(decodeState.crcRegister, byByte)
          << "seed 77, offset " << offset << ", length " << length;
      ASSERT_EQ(CrcUpdate(start, Bytes(piece), piece.size()), byByte)
          << "seed 77, offset " << offset << ", length " << length;
    }
  }
}

TEST_P(CrcKernelTest, LongBlocksMatchAnIndependentCrc) {
  // Lengths that end at every place of a 128-byte fold and of the 16-byte
  // tail, and blocks as the decoder hands them over.
  const std::string data = test::SeededBytes(1'000'003 + 64, 78);
  for (std::size_t length = 256; length < 1200; length += 7) {
    for (const std::size_t offset : {0, 1, 31, 64}) {
      const std::string_view piece(data.data() + offset, length);
      CrcInit();
      CrcAddBlock(Bytes(piece), piece.size());
      ASSERT_EQ(~decodeState.crcRegister, test::ReferenceCrc32(piece))
          << "seed 78, offset " << offset << ", length " << length;
    }
  }
  for (const std::size_t length : {4096u, 65537u, 1'000'003u}) {
    const std::string_view piece(data.data(), length);
    CrcInit();
    CrcAddBlock(Bytes(piece), piece.size());
    EXPECT_EQ(~decodeState.crcRegister, test::ReferenceCrc32(piece))
        << "seed 78, length " << length;
  }
}

TEST_P(CrcKernelTest, BlocksSplitAnywhereChainLikeOne) {
  const std::string data = test::SeededBytes(100000, 8);
  CrcInit();
  std::size_t at = 0;
  for (std::size_t step = 1; at < data.size(); step = step * 3 + 1) {
    const std::size_t n = std::min(step, data.size() - at);
    CrcAddBlock(Bytes(data) + at, n);
    at += n;
  }
  EXPECT_EQ(~decodeState.crcRegister, test::ReferenceCrc32(data)) << "seed 8, length 100000";
}

TEST_P(CrcKernelTest, GivesThePublishedCheckValues) {
  struct Case {
    std::string text;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"123456789", 0xCBF43926u},
      {"", 0u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      // 32 bytes of zeros and of 0xFF (the values zlib's crc32 gives).
      {std::string(32, '\0'), 0x190A55ADu},
      {std::string(32, '\xFF'), 0xFF6CAB0Bu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(~CrcUpdate(0xFFFFFFFFu, Bytes(c.text), c.text.size()), c.crc)
        << test::AsLiteral(c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CrcKernelTest, testing::ValuesIn(SupportedCrcKernels()),
                         test::KernelParamName());

TEST(CrcKernels, TheTableFormsAlwaysRunAndTheLastListedIsChosen) {
  const std::vector<CrcKernel> kernels = SupportedCrcKernels();
  ASSERT_GE(kernels.size(), 2u);
  EXPECT_EQ(kernels[0], CrcKernel::kByteTable);
  EXPECT_EQ(kernels[1], CrcKernel::kSliceBy8);
  EXPECT_EQ(ActiveCrcKernel(), kernels.back());
  for (const CrcKernel kernel : {CrcKernel::kByteTable, CrcKernel::kSliceBy8,
                                 CrcKernel::kLibdeflate, CrcKernel::kVpclmul, CrcKernel::kArmv8}) {
    if (std::find(kernels.begin(), kernels.end(), kernel) != kernels.end()) continue;
    // A kernel that this build or machine lacks cannot be forced.
    EXPECT_FALSE(ForceKernel(kernel)) << KernelName(kernel);
    EXPECT_EQ(ActiveCrcKernel(), kernels.back());
  }
}

}  // namespace
}  // namespace vorl
