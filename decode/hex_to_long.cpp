#include "decode/hex_to_long.h"

namespace vorl {

std::uint32_t HexToLong(const char* text) {
  if (text == nullptr) return 0xFFFFFFFFu;
  std::uint32_t value = 0;
  for (;; ++text) {
    const char c = *text;
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return value;
    }
    // Earlier digits of a long run are shifted out: only the last eight count.
    value = (value << 4) | digit;
  }
}

}  // namespace vorl
