// Runs of plain lines with many "=", 64 characters at a time with AVX2, every
// block taken the same way with no regard for where lines end.
//
// In yEnc as encoders write it an "=" is never escaped itself and never ends
// a line, a carriage return stands only before a line feed, and no escaped
// character is a "y" (which after an "=" that begins a line makes a keyword
// line). Where a block holds none of those exceptions, nor a zero byte, the
// escaped characters are exactly those after an "=", and a second read of
// the block one character earlier says which they are; the block is then
// decoded with no branch on what it holds: every character less 42, every
// escaped one 64 more, and the "=", CR and LF characters squeezed out with
// the byte shuffle, eight characters at a time through the table of 256
// shuffles (SqueezeStore). The exceptions are tested on whole vectors at once,
// so that the common block costs one branch that is almost never taken.
//
// A block with any exception (and the first block of a text, before which
// nothing may be read) takes the rules one by one on bit masks (TakeExactly):
// the pairing of runs of "=" (EscapeCharacters), an escape before a line end,
// a carriage return before anything but a line feed, an "=" that begins a line
// followed by "y". A block that breaks one of them, or that holds a zero byte,
// is not taken, even where the line that breaks it would not have been
// reached. A block that ends on an "=" escaped itself makes the next block go
// the same exact way, as the second read would take that "=" for an escape.
//
// The other two rules bound a line's length: it must fit the room that is left
// where it begins, and be no longer than kLongestPlainLine. The blocks are
// taken up to a bound, where every line that ends before it is within both (no
// character decodes to more than one byte). After each block the run reaches
// the block's last line feed, worked out without a branch, since whether a
// block holds a line feed changes from block to block; where a block is not
// taken, or the bound is reached, the line-by-line form decodes on from the
// start of the line in hand and finds the exact end.
#include "decode/x86/plain_lines_avx2_compact.h"

#include <immintrin.h>

#include <algorithm>

#include "decode/block_kernels.h"
#include "decode/x86/avx2_squeeze.h"
#include "decode/x86/line_kernels_x86.h"

namespace vorl {
namespace {

constexpr std::size_t kStep = 64;

// Bit i of the result: byte i of the 64 in `low` and `high` has its top bit.
[[gnu::target("avx2")]] inline std::uint64_t Bits(__m256i low, __m256i high) {
  const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
  const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
  return lowBits | (std::uint64_t{highBits} << 32);
}

// Bit i of the result: character i of the 64 in `low` and `high` is `wanted`.
[[gnu::target("avx2")]] inline std::uint64_t Matches(__m256i low, __m256i high, char wanted) {
  const __m256i pattern = _mm256_set1_epi8(wanted);
  return Bits(_mm256_cmpeq_epi8(low, pattern), _mm256_cmpeq_epi8(high, pattern));
}

// Stores the 64 characters of `low` and `high` decoded, those in `removed`
// (bit i: character i) left out, the `escaped` ones (0xFF bytes) 64 less;
// returns the byte after them. Writes 64 bytes from `to` at most.
[[gnu::target("avx2")]] inline std::uint8_t* StoreDecoded(__m256i low, __m256i high,
                                                          __m256i escapedLow, __m256i escapedHigh,
                                                          std::uint64_t removed, std::uint8_t* to) {
  const __m256i offset = _mm256_set1_epi8(42);
  const __m256i escapeOffset = _mm256_set1_epi8(64);
  const __m256i decodedLow =
      _mm256_sub_epi8(_mm256_sub_epi8(low, offset), _mm256_and_si256(escapedLow, escapeOffset));
  const __m256i decodedHigh =
      _mm256_sub_epi8(_mm256_sub_epi8(high, offset), _mm256_and_si256(escapedHigh, escapeOffset));
  return SqueezeStore(decodedHigh, static_cast<std::uint32_t>(removed >> 32),
                      SqueezeStore(decodedLow, static_cast<std::uint32_t>(removed), to));
}

// What a block taken by TakeExactly left.
struct ExactBlock {
  std::uint8_t* next = nullptr;  // the byte after its output; null: the block is not taken
  std::uint64_t lineFeeds = 0;   // bit i: character i is a line feed
  std::uint64_t removed = 0;     // bit i: character i has no output byte
  bool escapedEquals = false;    // its last character is an "=" escaped itself
};

// Takes the 64 characters at `block` of the text from `text` to `textEnd`
// with the rules applied one by one, and stores their output at `to`.
// `escapedEquals` says that the character before the block is an "=" escaped
// itself. Reads the text only between `text` and `textEnd`.
[[gnu::target("avx2,popcnt")]] [[gnu::noinline]] ExactBlock TakeExactly(const char* text,
                                                                        const char* block,
                                                                        const char* textEnd,
                                                                        std::uint8_t* to,
                                                                        bool escapedEquals) {
  // Before the text stands, as it were, the line feed that ended a line.
  const char previous = block == text ? '\n' : block[-1];
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  const std::uint64_t equals = Matches(low, high, '=');
  const std::uint64_t carriageReturns = Matches(low, high, '\r');
  const std::uint64_t lineFeeds = Matches(low, high, '\n');
  const std::uint64_t lineEnds = carriageReturns | lineFeeds;
  const bool escapedFirst = previous == '=' && !escapedEquals;
  const std::uint64_t escapes = EscapeCharacters(equals, escapedFirst);
  const std::uint64_t escapedChars = (escapes << 1) | static_cast<std::uint64_t>(escapedFirst);
  // An escape before a line end; a carriage return before anything else.
  const std::uint64_t strays =
      ((carriageReturns << 1) | static_cast<std::uint64_t>(previous == '\r')) & ~lineFeeds;
  // A zero byte ends the line where it stands: no line that holds one is plain.
  const std::uint64_t zeros = Matches(low, high, '\0');
  if (((escapedChars & lineEnds) | strays | zeros) != 0) return {};
  // A line that begins with "=y", also where the "=" ends the block before.
  if (escapedFirst && block[0] == 'y' && (block - 1 == text || block[-2] == '\n')) return {};
  std::uint64_t starts = equals & ((lineFeeds << 1) | static_cast<std::uint64_t>(previous == '\n'));
  for (; starts != 0; starts &= starts - 1) {
    const char* next = block + __builtin_ctzll(starts) + 1;
    if (next < textEnd && *next == 'y') return {};
  }
  ExactBlock result;
  result.removed = escapes | lineEnds;
  result.next = StoreDecoded(low, high, BytesFromBits(static_cast<std::uint32_t>(escapedChars)),
                             BytesFromBits(static_cast<std::uint32_t>(escapedChars >> 32)),
                             result.removed, to);
  result.lineFeeds = lineFeeds;
  result.escapedEquals = (equals >> 63) != 0 && (escapes >> 63) == 0;
  return result;
}

// Where in the 32 characters `chars` the common case does not hold (0xFF
// bytes): an escaped character that is removed itself or is a "y", a carriage
// return before anything but a line feed. `before` holds the characters one
// place earlier, `removed` the "=", CR and LF characters, `feeds` the LF ones.
[[gnu::target("avx2")]] inline __m256i Unusual(__m256i chars, __m256i before, __m256i removed,
                                               __m256i feeds) {
  const __m256i escaped = _mm256_cmpeq_epi8(before, _mm256_set1_epi8('='));
  const __m256i ys = _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('y'));
  const __m256i afterCarriageReturn = _mm256_cmpeq_epi8(before, _mm256_set1_epi8('\r'));
  return _mm256_or_si256(_mm256_and_si256(escaped, _mm256_or_si256(removed, ys)),
                         _mm256_andnot_si256(feeds, afterCarriageReturn));
}

}  // namespace

[[gnu::target("avx2,popcnt")]] PlainLinesResult DecodePlainLinesAvx2Compact(const char* text,
                                                                            std::size_t length,
                                                                            std::uint8_t* out,
                                                                            std::size_t room) {
  // The run so far ends at lineStart in the text, at lineOut in `out`; the
  // blocks taken reach `in` and `to`, into the line in hand.
  const char* lineStart = text;
  std::uint8_t* lineOut = out;
  const char* in = text;
  std::uint8_t* to = out;
  // A block is taken where it ends within `bound` (PlainLinesBound).
  const auto boundFor = [text, length, out, room](const char* start, const std::uint8_t* startOut) {
    return text + PlainLinesBound(length, room, static_cast<std::size_t>(start - text),
                                  static_cast<std::size_t>(startOut - out));
  };
  const char* bound = boundFor(text, out);
  const char* const textEnd = text + length;
  // The next block goes the exact way: the first one, and one after a block
  // that ended on an "=" escaped itself (escapedEquals).
  bool exact = true;
  bool escapedEquals = false;
  const __m256i equalsSign = _mm256_set1_epi8('=');
  const __m256i carriageReturn = _mm256_set1_epi8('\r');
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  for (;;) {
    if (bound - in < static_cast<std::ptrdiff_t>(kStep)) {
      bound = boundFor(lineStart, lineOut);
      if (bound - in < static_cast<std::ptrdiff_t>(kStep)) break;
    }
    PrefetchAhead(in);
    std::uint64_t lineFeeds = 0;
    std::uint64_t removed = 0;
    std::uint8_t* next = nullptr;
    if (!exact) {
      const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
      const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
      const __m256i beforeLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in - 1));
      const __m256i beforeHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 31));
      const __m256i feedsLow = _mm256_cmpeq_epi8(low, lineFeed);
      const __m256i feedsHigh = _mm256_cmpeq_epi8(high, lineFeed);
      const __m256i removedLow =
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(low, equalsSign),
                                          _mm256_cmpeq_epi8(low, carriageReturn)),
                          feedsLow);
      const __m256i removedHigh =
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(high, equalsSign),
                                          _mm256_cmpeq_epi8(high, carriageReturn)),
                          feedsHigh);
      const __m256i zeros = _mm256_cmpeq_epi8(_mm256_min_epu8(low, high), _mm256_setzero_si256());
      const __m256i unusual =
          _mm256_or_si256(_mm256_or_si256(Unusual(low, beforeLow, removedLow, feedsLow),
                                          Unusual(high, beforeHigh, removedHigh, feedsHigh)),
                          zeros);
      if (_mm256_testz_si256(unusual, unusual) != 0) [[likely]] {
        removed = Bits(removedLow, removedHigh);
        lineFeeds = Bits(feedsLow, feedsHigh);
        next = StoreDecoded(low, high, _mm256_cmpeq_epi8(beforeLow, equalsSign),
                            _mm256_cmpeq_epi8(beforeHigh, equalsSign), removed, to);
      }
    }
    if (next == nullptr) [[unlikely]] {
      const ExactBlock block = TakeExactly(text, in, textEnd, to, escapedEquals);
      if (block.next == nullptr) break;
      next = block.next;
      lineFeeds = block.lineFeeds;
      removed = block.removed;
      escapedEquals = block.escapedEquals;
      exact = escapedEquals;
    }
    // The run now reaches the block's last line feed, if it has one: what the
    // block keeps after it belongs to the line in hand.
    const auto afterFeed = static_cast<unsigned>(__builtin_clzll(lineFeeds | 1));
    const std::uint64_t pastFeed = ~(~std::uint64_t{0} >> afterFeed);
    const char* const feedEnd = in + kStep - afterFeed;
    std::uint8_t* const feedOut = next - __builtin_popcountll(pastFeed & ~removed);
    lineStart = lineFeeds != 0 ? feedEnd : lineStart;
    lineOut = lineFeeds != 0 ? feedOut : lineOut;
    to = next;
    in += kStep;
  }
  const auto start = static_cast<std::size_t>(lineStart - text);
  const auto startOut = static_cast<std::size_t>(lineOut - out);
  const PlainLinesResult rest = DecodePlainLinesLineByLine(
      DecodeLineAvx2, lineStart, length - start, lineOut, room - startOut);
  return {start + rest.consumed, startOut + rest.produced};
}

}  // namespace vorl
