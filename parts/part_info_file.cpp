#include "parts/part_info_file.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "decode/read_line.h"
#include "driver/path_limits.h"
#include "platform/file.h"
#include "platform/names.h"

namespace vorl {
namespace {

// The longest line that ReadLine hands over whole, line end included.
constexpr std::size_t kLongestLine = kPartInfoLineBound - 1;
// 18 digits never overflow a 64-bit number; a longer one may be clamped.
constexpr std::size_t kMostPlainDigits = 18;

// Eight bytes at a time, the first of them in the lowest byte of a word.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr bool kWordsLittleEndian = std::endian::native == std::endian::little;

// A mask with the top bit of each byte of `word` that equals `c` (exact: no
// carries between bytes).
std::uint64_t BytesEqualTo(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (kEveryByte * c);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The bytes marked in a mask of BytesEqualTo: its top bits summed into the
// top byte (popcount may be a library call where the build does not assume it).
int CountMarkedBytes(std::uint64_t mask) {
  return static_cast<int>(((mask >> 7) * kEveryByte) >> 56);
}

std::uint64_t LoadWord(const char* text) {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return word;
}

// The value of eight digit values (0 to 9), one a byte, the first the most
// significant: pairs, then fours, then all eight, by multiplication.
std::uint64_t EightDigitsValue(std::uint64_t digits) {
  constexpr std::uint64_t kPairs = 0x000000FF000000FFULL;
  digits = digits * 10 + (digits >> 8);
  return (((digits & kPairs) * (100 + (1000000ULL << 32))) +
          (((digits >> 16) & kPairs) * (1 + (10000ULL << 32)))) >>
         32;
}

constexpr std::uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};

bool IsDigit(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0' <= 9u; }

// Reads a number of 1 to kMostPlainDigits digits at text[at], none of them a
// leading zero, and moves `at` past it. False when there is none, or a longer one.
bool ReadPlainNumber(const char* text, std::size_t size, std::size_t& at, long long& value) {
  const std::size_t start = at;
  std::uint64_t number = 0;  // wraps harmlessly past 18 digits, which are refused
  if (kWordsLittleEndian && size - start >= 3 * 8) {
    // A word at a time: its leading digits found without a branch per byte.
    for (int word = 0; word < 3; ++word) {
      // XORed with '0', a digit is a byte whose high half is 0 and whose low
      // half plus 6 stays below 16.
      const std::uint64_t digits = LoadWord(text + at) ^ (kEveryByte * '0');
      const std::uint64_t notDigits =
          (digits & 0xF0F0F0F0F0F0F0F0ULL) |
          (((digits & 0x0F0F0F0F0F0F0F0FULL) + 0x0606060606060606ULL) & 0x1010101010101010ULL);
      const auto count =
          notDigits == 0 ? 8u : static_cast<unsigned>(std::countr_zero(notDigits)) / 8;
      if (count == 0) break;
      number = number * kPowersOfTen[count] + EightDigitsValue(digits << (64 - 8 * count));
      at += count;
      if (count < 8) break;
    }
  } else {
    while (at < size && at - start <= kMostPlainDigits && IsDigit(text[at])) {
      number = number * 10 + static_cast<unsigned>(text[at++] - '0');
    }
  }
  const std::size_t digitCount = at - start;
  if (digitCount == 0 || digitCount > kMostPlainDigits) return false;
  if (text[start] == '0' && digitCount > 1) return false;
  value = static_cast<long long>(number);
  return true;
}

}  // namespace

std::size_t FormatRangeLine(char* out, long long first, long long last) {
  return static_cast<std::size_t>(
      std::snprintf(out, kRangeLineCapacity, "%lld,%lld\r\n", first, last));
}

std::size_t ReadPlainRangeLine(const char* text, std::size_t size, long long& first,
                               long long& last) {
  std::size_t at = 0;
  long long firstRead;
  long long lastRead;
  if (!ReadPlainNumber(text, size, at, firstRead) || firstRead == 0) return 0;
  if (at == size || text[at] != ',') return 0;
  ++at;
  if (!ReadPlainNumber(text, size, at, lastRead)) return 0;
  if (size - at < 2 || text[at] != '\r' || text[at + 1] != '\n') return 0;
  first = firstRead;
  last = lastRead;
  return at + 2;
}

std::size_t MeasureVerbatimLines(const char* text, std::size_t size, int& lineCount) {
  std::size_t lineStart = 0;
  bool afterCarriageReturn = false;
  std::size_t at = 0;
  // One byte; false where the run ends, at lineStart.
  auto take = [&](char c) {
    if (c == '\n') {
      if (!afterCarriageReturn || at + 1 - lineStart > kLongestLine) return false;
      ++lineCount;
      lineStart = at + 1;
      afterCarriageReturn = false;
      return true;
    }
    if (c == '\0') return false;
    afterCarriageReturn = c == '\r';
    return true;
  };
  // Mostly eight bytes at a time: they pass whole when they hold no zero
  // byte and every LF follows a CR. Anything else is looked at byte by byte.
  if constexpr (kWordsLittleEndian) {
    while (size - at >= 8) {
      const std::uint64_t word = LoadWord(text + at);
      const std::uint64_t carriageReturns = BytesEqualTo(word, '\r');
      const std::uint64_t lineFeeds = BytesEqualTo(word, '\n');
      const std::uint64_t pairedLineFeeds =
          (carriageReturns << 8) | (afterCarriageReturn ? 0x80 : 0);
      if ((BytesEqualTo(word, '\0') | (lineFeeds & ~pairedLineFeeds)) == 0) {
        if (lineFeeds != 0) {
          const std::size_t firstLineFeed =
              at + static_cast<std::size_t>(std::countr_zero(lineFeeds)) / 8;
          if (firstLineFeed + 1 - lineStart > kLongestLine) return lineStart;
          lineStart = at + static_cast<std::size_t>(63 - std::countl_zero(lineFeeds)) / 8 + 1;
          lineCount += CountMarkedBytes(lineFeeds);
        }
        afterCarriageReturn = (carriageReturns >> 63) != 0;
        at += 8;
        continue;
      }
      for (const std::size_t wordEnd = at + 8; at < wordEnd; ++at) {
        if (!take(text[at])) return lineStart;
      }
    }
  }
  for (; at < size; ++at) {
    if (!take(text[at])) return lineStart;
  }
  return lineStart;
}

bool FormTemporaryPartPath(char* out, std::size_t capacity, const char* partInfoPath) {
  const int length = std::snprintf(out, capacity, "%s.des", partInfoPath);
  return length >= 0 && static_cast<std::size_t>(length) < capacity;
}

int CreatePartInfoFile(const char* partInfoPath, long long fileSize) {
  char temporaryPath[2 * kPathCapacity];
  if (!FormTemporaryPartPath(temporaryPath, sizeof temporaryPath, partInfoPath)) {
    return ENAMETOOLONG;
  }
  File temporary;
  int error = File::CreateWrite(temporaryPath, temporary);
  if (error == 0) {
    char line[kRangeLineCapacity];
    error = temporary.Write(line, FormatRangeLine(line, 1, fileSize));
    if (const int closeError = temporary.Close(); error == 0) error = closeError;
    if (error == 0) error = RenameReplacing(temporaryPath, partInfoPath);
  }
  if (error != 0) RemoveUnlessDirectory(temporaryPath);
  return error;
}

}  // namespace vorl
