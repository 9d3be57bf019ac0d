// The parts of the test files' support that need no file system: the same on
// every system the tests build for.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/test_files.h"

namespace vorl::test {

std::string SeededBytes(std::size_t length, std::uint32_t seed) {
  // SplitMix64: tiny, fast and the same on every platform and standard library,
  // which std::uniform_int_distribution does not promise.
  std::uint64_t state = seed;
  std::string out(length, '\0');
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (i % 8 == 0) {
      state += 0x9E3779B97F4A7C15ull;
      word = state;
      word = (word ^ (word >> 30)) * 0xBF58476D1CE4E5B9ull;
      word = (word ^ (word >> 27)) * 0x94D049BB133111EBull;
      word ^= word >> 31;
    }
    out[i] = static_cast<char>(word & 0xFF);
    word >>= 8;
  }
  return out;
}

std::string AsLiteral(std::string_view bytes) {
  // Octal escapes always take three digits, so a following digit can never be
  // swallowed into them (a hex escape would swallow "a" to "f" as well). The
  // literal breaks after each line feed into adjacent literals, which C++ joins.
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\%03o", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
    if (c == '\n' && i + 1 < bytes.size()) out += "\"\n\"";
  }
  out += '"';
  return out;
}

}  // namespace vorl::test
