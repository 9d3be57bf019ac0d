// The CRC register as the decoder keeps it, byte by byte; the block kernels
// are pinned for every form in crc32_block_test.cpp.
#include "decode/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/decode_state.h"
#include "tests/support/test_files.h"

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
  struct Case {
    std::uint8_t byte;
    std::uint32_t entry;
  };
  // Entries of the published table: 128 is the polynomial itself.
  const Case cases[] = {{0, 0x00000000u},   {1, 0x77073096u},   {2, 0xEE0E612Cu},
                        {8, 0x0EDB8832u},   {128, 0xEDB88320u}, {170, 0x36034AF6u},
                        {254, 0x5A05DF1Bu}, {255, 0x2D02EF8Du}};
  for (const Case& c : cases) {
    EXPECT_EQ(TableEntry(c.byte), c.entry) << "entry " << int{c.byte};
    EXPECT_EQ(CrcUpdate(0, &c.byte, 1), c.entry) << "entry " << int{c.byte};
  }
}

}  // namespace
}  // namespace vorl
