// The AVX-512 line kernel: the line in blocks of 64 characters, the last one
// shorter, so that no line needs the reference kernel for its end.
#include <algorithm>

#include "decode/block_kernels.h"
#include "decode/x86/avx512_block.h"
#include "decode/x86/line_kernels_x86.h"

namespace vorl {

[[gnu::target(VORL_AVX512_TARGET)]] LineDecodeResult DecodeLineAvx512(const char* line,
                                                                      std::size_t length,
                                                                      std::uint8_t* out) {
  std::size_t produced = 0;
  bool escaped = false;  // the next block's first character is escaped
  for (std::size_t done = 0; done < length; done += kAvx512Block) {
    const std::size_t count = std::min(length - done, kAvx512Block);
    const __m512i chars = LoadBlock(line + done, count);
    // The bytes past the line load as zeros, which match nothing.
    const std::uint64_t equals = Matches(chars, '=');
    // Mostly no "=" is escaped itself, and then every "=" escapes the
    // character after it; a run of them needs the pairing.
    std::uint64_t escapes = equals;
    std::uint64_t escapedChars = (equals << 1) | static_cast<std::uint64_t>(escaped);
    if ((equals & escapedChars) != 0) [[unlikely]] {
      escapes = EscapeCharacters(equals, escaped);
      escapedChars = (escapes << 1) | static_cast<std::uint64_t>(escaped);
    }
    escaped = ((escapes >> (count - 1)) & 1) != 0;
    // The output so far is no longer than the characters so far: a whole
    // block's 64 bytes still fit within `length`.
    produced += DecodeAndStore(chars, escapedChars, FirstCharacters(count) & ~escapes,
                               count == kAvx512Block, out + produced);
  }
  // An escape character that ends the last block has nothing to escape.
  return {produced, escaped};
}

}  // namespace vorl
