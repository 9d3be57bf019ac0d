#include "decode/hex_to_long.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vorl {
namespace {

TEST(HexToLong, Cases) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"cbf43926", 0xCBF43926},
      {"CBF43926", 0xCBF43926},
      {"AbCdEf09", 0xABCDEF09},
      {"0", 0},
      {"7", 7},
      {"0123abcd", 0x0123ABCD},
      {"ffffffff", 0xFFFFFFFF},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"", 0},
      // Nothing is skipped before the first digit.
      {" 12", 0},
      {"\t12", 0},
      {"+12", 0},
      {"-12", 0},
      {"0x12", 0},
      {"x12", 0},
      // The first other character ends the number.
      {"12 34", 0x12},
      {"12g4", 0x12},
      {"a5\r\n", 0xA5},
      {"dead-beef", 0xDEAD},
      // Only the last eight digits of a longer run count.
      {"100000000", 0},
      {"123456789", 0x23456789},
      {"1234567890abcdef", 0x90ABCDEF},
      {"fffffffff", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexToLong(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(HexToLong, NoTextGivesAllBitsSet) { EXPECT_EQ(HexToLong(nullptr), 0xFFFFFFFFu); }

TEST(HexToLong, EveryCharacterAfterADigit) {
  // "1" then the character: a hexadecimal digit is taken, any other byte stops.
  for (int c = 1; c < 256; ++c) {
    std::uint32_t digit = 16;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    const char text[] = {'1', static_cast<char>(c), '5', '\0'};
    const std::uint32_t expected = digit < 16 ? 0x100 + (digit << 4) + 5 : 1;
    EXPECT_EQ(HexToLong(text), expected) << "character " << c;
  }
}

}  // namespace
}  // namespace vorl
