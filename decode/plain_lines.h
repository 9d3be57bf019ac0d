// Decoding many ordinary data lines in one call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "decode/line_kernel.h"

namespace vorl {

// The longest plain line, its line feed included: the longest piece that the
// decoder's line reader gives whole.
constexpr std::size_t kLongestPlainLine = 4096;

// How far into a text of `length` characters, for an output of `room` bytes,
// a kernel that works in blocks may take them when its run so far ends at
// `start` of the text and `startOut` of the output: every line that ends
// before it fits the output, since a line decodes to no more bytes than it
// has characters and none is longer than kLongestPlainLine. It only grows as
// the run goes on, so a kernel brings it up to date only where its blocks
// reach it.
[[nodiscard]] constexpr std::size_t PlainLinesBound(std::size_t length, std::size_t room,
                                                    std::size_t start, std::size_t startOut) {
  const std::size_t roomLeft = room - startOut;
  return std::min(length, start + std::min(roomLeft, kLongestPlainLine));
}

struct PlainLinesResult {
  std::size_t consumed = 0;  // bytes of text taken: whole lines, line ends included
  std::size_t produced = 0;  // decoded bytes stored in the output
};

// Decodes the run of plain lines at the start of `text` (`length` bytes) into
// `out`, and stops before the first line that is not plain or whose
// characters would not fit the `room` bytes left in `out`. A plain line
// decodes the same in this run as read and decoded on its own: it ends with a
// line feed within `text` and at most kLongestPlainLine bytes from its start,
// holds no zero byte and no carriage return but one just before the line
// feed, does not begin with "=y" (the keyword lines do) and does not end with
// a lone "=". Its decoded bytes are those of DecodeLineScalar on its characters
// without the line end. This is the plain reference form; every other kernel
// gives the same result and the same bytes in out[0, produced), and may write
// out[produced, room) as scratch.
[[nodiscard]] PlainLinesResult DecodePlainLinesScalar(const char* text, std::size_t length,
                                                      std::uint8_t* out, std::size_t room);

// The same, each line decoded by `decodeLine`.
[[nodiscard]] PlainLinesResult DecodePlainLinesLineByLine(LineDecoder decodeLine, const char* text,
                                                          std::size_t length, std::uint8_t* out,
                                                          std::size_t room);

// Ends the run of a kernel whose blocks reach the line that begins at
// `start` of the text and `startOut` of the output: the line-by-line form,
// with `decodeLine`, decodes on from there and finds the exact end.
[[nodiscard]] inline PlainLinesResult FinishPlainLines(LineDecoder decodeLine, const char* text,
                                                       std::size_t length, std::uint8_t* out,
                                                       std::size_t room, std::size_t start,
                                                       std::size_t startOut) {
  const PlainLinesResult rest = DecodePlainLinesLineByLine(decodeLine, text + start, length - start,
                                                           out + startOut, room - startOut);
  return {start + rest.consumed, startOut + rest.produced};
}

// PlainLinesBound for a kernel that keeps places in the text and the output
// as pointers: the place in the text.
[[nodiscard]] inline const char* PlainLinesBoundAt(const char* text, std::size_t length,
                                                   const std::uint8_t* out, std::size_t room,
                                                   const char* start,
                                                   const std::uint8_t* startOut) {
  return text + PlainLinesBound(length, room, static_cast<std::size_t>(start - text),
                                static_cast<std::size_t>(startOut - out));
}

// The same with the kernel selected for this machine (see line_kernel.h).
[[nodiscard]] PlainLinesResult DecodePlainLines(const char* text, std::size_t length,
                                                std::uint8_t* out, std::size_t room);

}  // namespace vorl
