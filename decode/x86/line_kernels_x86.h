// The x86-64 line kernels, and the pieces they share.
//
// Both kernels take a line in blocks (16 characters for SSE2, 32 for AVX2).
// A block without "=" that does not begin with an escaped character is a single
// subtraction. Any other block is decoded whole without a branch per character:
// the positions of "=" become a bit mask, EscapeCharacters finds among them
// the ones that escape the next character (pairing runs left to right, and an
// escape may reach across from the previous block), every character has 42
// taken off and every escaped one 64 more, and the escape characters are
// squeezed out. The AVX2 kernel takes a block of 16 where fewer than 32 are
// left; what is left then, fewer than 16 characters, goes to the reference
// kernel. So no kernel reads a byte of the line or writes a byte of the output
// beyond `length`; bytes of the output past the decoded ones may be written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/line_kernel.h"

namespace vorl {

// DecodeLineScalar, 16 characters at a time with SSE2. Runs on every x86-64
// processor.
[[nodiscard]] LineDecodeResult DecodeLineSse2(const char* line, std::size_t length,
                                              std::uint8_t* out);

// DecodeLineScalar, 32 characters at a time with AVX2 (and the byte shuffle of
// SSSE3). Call it only where the processor reports AVX2.
[[nodiscard]] LineDecodeResult DecodeLineAvx2(const char* line, std::size_t length,
                                              std::uint8_t* out);

// Of the "=" characters of one block (bit i of `equals` stands for character i;
// at most 64 characters), the ones that act as escapes. `firstEscaped` says that
// the block's first character is escaped by an "=" that ended the previous
// block. In a run of "=" the first, third, fifth... escape the one after them, so
// "===" is "==" and then a lone "=". An escape character is never directly
// followed by another one: the result has no two neighbouring bits.
constexpr std::uint64_t EscapeCharacters(std::uint64_t equals, bool firstEscaped) {
  constexpr std::uint64_t kEvenPositions = 0x5555555555555555u;
  // An escaped first character is data, even when it is "=".
  const std::uint64_t candidates = equals & ~static_cast<std::uint64_t>(firstEscaped);
  const std::uint64_t runStarts = candidates & ~(candidates << 1);
  // Adding the lowest bit of a run carries through the whole run, so the sum
  // differs from the candidates on exactly the runs that were added (and the bit
  // after each, which is no candidate; a carry out of bit 63 is that bit too).
  const std::uint64_t evenStartRuns =
      ((candidates + (runStarts & kEvenPositions)) ^ candidates) & candidates;
  const std::uint64_t oddStartRuns = candidates & ~evenStartRuns;
  // Within a run the escapes stand an even distance from its start.
  return (evenStartRuns & kEvenPositions) | (oddStartRuns & ~kEvenPositions);
}

// Ends a line of which the kernel has decoded the first `done` characters into
// out[0 .. next - out): the rest, fewer characters than a block, goes to the
// reference kernel. `escaped` says that character `done` is escaped by the
// last character decoded so far; when there is no such character, the line
// ended on an escape.
inline LineDecodeResult FinishLine(const char* line, std::size_t done, std::size_t length,
                                   std::uint8_t* out, const std::uint8_t* next, bool escaped) {
  std::size_t produced = static_cast<std::size_t>(next - out);
  if (escaped) {
    if (done == length) return {produced, true};
    out[produced++] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(line[done++]) - 106);
  }
  if (done == length) return {produced, false};
  const LineDecodeResult rest = DecodeLineScalar(line + done, length - done, out + produced);
  return {produced + rest.produced, rest.endedOnEscape};
}

}  // namespace vorl
