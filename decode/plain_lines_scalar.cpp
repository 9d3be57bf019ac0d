/*
 * Tests and decodes one line at a time, moving both counters only once a line has passed every
 * check, so a stop leaves them at the end of the last accepted line.
 */
#include <algorithm>
#include <cstring>

#include "decode/line_kernel.h"
#include "decode/plain_lines.h"

namespace vorl {

PlainLinesResult DecodePlainLinesLineByLine(LineDecoder decodeLine, const char* text,
                                            std::size_t length, std::uint8_t* out,
                                            std::size_t room) {
  PlainLinesResult result;
  while (result.consumed < length) {
    const char* line = text + result.consumed;
    const std::size_t span = std::min(length - result.consumed, kLongestPlainLine);
    const void* lineFeed = std::memchr(line, '\n', span);
    if (lineFeed == nullptr) break;
    const auto pieceLength =
        static_cast<std::size_t>(static_cast<const char*>(lineFeed) - line) + 1;
    std::size_t characters = pieceLength - 1;
    if (characters > 0 && line[characters - 1] == '\r') --characters;
    // Escapes only shrink a line, so its character count bounds the output, and produced never
    // passes room, so the subtraction cannot wrap.
    if (characters > room - result.produced) break;
    if (characters >= 2 && line[0] == '=' && line[1] == 'y') break;
    // Just one carriage return was trimmed above: "ab\r\r\n" still has 3 characters, the last a
    // carriage return, and ends the run.
    if (std::memchr(line, '\r', characters) != nullptr) break;
    if (std::memchr(line, '\0', pieceLength - 1) != nullptr) break;
    const LineDecodeResult decoded = decodeLine(line, characters, out + result.produced);
    // The decoder may already have written to out; with produced unchanged, those bytes count as
    // scratch.
    if (decoded.endedOnEscape) break;
    result.produced += decoded.produced;
    result.consumed += pieceLength;
  }
  return result;
}

PlainLinesResult DecodePlainLinesScalar(const char* text, std::size_t length, std::uint8_t* out,
                                        std::size_t room) {
  return DecodePlainLinesLineByLine(DecodeLineScalar, text, length, out, room);
}

}  // namespace vorl
