#include "decode/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/decode_state.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl {
namespace {

const std::uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The CRC of `text` the way the decoder takes it: CrcInit, CrcAdd per byte, complement.
std::uint32_t CrcByteByByte(std::string_view text) {
  CrcInit();
  for (unsigned char c : text) CrcAdd(c);
  return ~decodeState.crcRegister;
}

class Crc32Test : public testing::Test {
 protected:
  void SetUp() override { decodeState = DecodeState{}; }
};

TEST_F(Crc32Test, InitSetsAllBitsSoNoBytesGiveZero) {
  decodeState.crcRegister = 0x12345678;
  CrcInit();
  EXPECT_EQ(decodeState.crcRegister, 0xFFFFFFFFu);
  EXPECT_EQ(~decodeState.crcRegister, 0u);
}

TEST_F(Crc32Test, KnownValues) {
  struct Case {
    std::string_view text;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"123456789", 0xCBF43926},
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"c", 0x06B9DF6F},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      {std::string_view("\0", 1), 0xD202EF8D},
      {"\xff\xff\xff\xff", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CrcByteByByte(c.text), c.crc) << test::AsLiteral(c.text);
    CrcInit();
    CrcAddBlock(Bytes(c.text), c.text.size());
    EXPECT_EQ(~decodeState.crcRegister, c.crc) << test::AsLiteral(c.text);
    EXPECT_EQ(~CrcUpdate(0xFFFFFFFF, Bytes(c.text), c.text.size()), c.crc)
        << test::AsLiteral(c.text);
  }
}

// From a register of 0 one byte i leaves exactly table entry i in the register.
std::uint32_t TableEntry(std::uint8_t i) {
  decodeState.crcRegister = 0;
  CrcAdd(i);
  return decodeState.crcRegister;
}

TEST_F(Crc32Test, TableEntriesFollowThePolynomial) {
  EXPECT_EQ(TableEntry(0), 0x00000000u);
  EXPECT_EQ(TableEntry(1), 0x77073096u);
  EXPECT_EQ(TableEntry(128), 0xEDB88320u);
  EXPECT_EQ(TableEntry(255), 0x2D02EF8Du);
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t expected = i;
    for (int bit = 0; bit < 8; ++bit) {
      expected = (expected & 1) != 0 ? (expected >> 1) ^ 0xEDB88320u : expected >> 1;
    }
    const auto byte = static_cast<std::uint8_t>(i);
    EXPECT_EQ(TableEntry(byte), expected) << "entry " << i;
    EXPECT_EQ(CrcUpdate(0, &byte, 1), expected) << "entry " << i;
  }
}

TEST_F(Crc32Test, BlockEqualsByteByByteForEveryLengthAndAlignment) {
  const std::string data = test::SeededBytes(300 + 16, 20240601);
  for (std::size_t offset = 0; offset < 16; offset += 5) {
    for (std::size_t length = 0; length <= 300; ++length) {
      const std::string_view piece(data.data() + offset, length);
      // Start from a register that is neither the initial value nor zero, as in the
      // middle of a block.
      const std::uint32_t start = 0x9E3779B9u ^ static_cast<std::uint32_t>(length);
      decodeState.crcRegister = start;
      for (unsigned char c : piece) CrcAdd(c);
      const std::uint32_t byByte = decodeState.crcRegister;

      decodeState.crcRegister = start;
      CrcAddBlock(Bytes(piece), piece.size());
      EXPECT_EQ(decodeState.crcRegister, byByte)
          << "seed 20240601, offset " << offset << ", length " << length;
      EXPECT_EQ(CrcUpdate(start, Bytes(piece), piece.size()), byByte)
          << "seed 20240601, offset " << offset << ", length " << length;
    }
  }
}

TEST_F(Crc32Test, LargeBlocksMatchAnIndependentCrc) {
  for (std::size_t length : {4096u, 8192u, 65537u, 1000003u}) {
    const std::string data = test::SeededBytes(length, 7);
    CrcInit();
    CrcAddBlock(Bytes(data), data.size());
    EXPECT_EQ(~decodeState.crcRegister, test::ReferenceCrc32(data)) << "seed 7, length " << length;
  }
  // Blocks split anywhere chain like one block.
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

}  // namespace
}  // namespace vorl
