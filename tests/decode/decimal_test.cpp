/*
 * One table of texts runs through both ReadDecimal and ReadDecimal32, with an expected value for
 * each width, so both are held to the same rules for leading blanks, sign and stopping point and
 * differ only where the narrower range clamps.
 */
#include "decode/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vorl {
namespace {

constexpr long long kMax64 = std::numeric_limits<long long>::max();
// Named because -9223372036854775808 can't be written as a plain literal: the minus applies to
// 9223372036854775808, which doesn't fit in long long.
constexpr long long kMin64 = std::numeric_limits<long long>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

struct Case {
  const char* text;
  long long value64;
  // Beyond 32 bits this is the nearer limit, not the low bits: "5000000000" expects 2147483647,
  // not 705032704.
  std::int32_t value32;
};

// Texts whose value lies in the 32-bit range read alike in both widths.
const Case kCases[] = {
    {"42", 42, 42},
    {"0", 0, 0},
    {"007", 7, 7},
    {"  42", 42, 42},
    {"\t\n\v\f\r 7", 7, 7},
    {"+5", 5, 5},
    {"-5", -5, -5},
    {"  -12 34", -12, -12},
    {"12abc", 12, 12},
    {"900\r\n", 900, 900},
    // No digit at all gives 0.
    {"", 0, 0},
    {"abc", 0, 0},
    {"-", 0, 0},
    {"+", 0, 0},
    {"   ", 0, 0},
    // One sign only, directly before the digits.
    {"+-5", 0, 0},
    {"--5", 0, 0},
    {"- 5", 0, 0},
    {"0x1A", 0, 0},
    // The edges of both ranges.
    {"2147483647", 2147483647, kMax32},
    {"2147483648", 2147483648LL, kMax32},
    {"-2147483648", -2147483648LL, kMin32},
    {"-2147483649", -2147483649LL, kMin32},
    {"4294967296", 4294967296LL, kMax32},
    {"5000000000", 5000000000LL, kMax32},
    {"-4294967297", -4294967297LL, kMin32},
    {"9223372036854775807", kMax64, kMax32},
    {"9223372036854775808", kMax64, kMax32},
    {"-9223372036854775808", kMin64, kMin32},
    {"-9223372036854775809", kMin64, kMin32},
    {"99999999999999999999999999999999", kMax64, kMax32},
    {"-99999999999999999999999999999999", kMin64, kMin32},
    {"000000000000000000000000000000001", 1, 1},
};

TEST(ReadDecimal, Cases) {
  for (const Case& c : kCases) {
    // The quotes in the message make empty and blank texts visible; EXPECT lets later rows run
    // after a mismatch.
    EXPECT_EQ(ReadDecimal(c.text), c.value64) << '"' << c.text << '"';
  }
}

TEST(ReadDecimal32, Cases) {
  for (const Case& c : kCases) {
    // "4294967296" and "-4294967297" tell clamping from truncation, which would give 0 and -1.
    EXPECT_EQ(ReadDecimal32(c.text), c.value32) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace vorl
