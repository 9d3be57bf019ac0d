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
// the byte shuffle, sixteen characters at a time through the table of 65536
// shuffles (SqueezeBlockWide). The exceptions are tested on whole vectors at
// once, so that the common block costs one branch that is almost never taken.
//
// The text's first block, before which nothing may be read, has its second
// read made of its own characters behind a line feed: a text begins a line.
//
// A block with any exception takes the rules one by one on bit masks
// (TakeExactly): the pairing of runs of "=" (EscapeCharacters), an escape
// before a line end, a carriage return before anything but a line feed, an
// "=" that begins a line followed by "y". A block that breaks one of them, or
// that holds a zero byte, is not taken, even where the line that breaks it
// would not have been reached. A block that ends on an "=" escaped itself
// makes the next block go the same exact way, as the second read would take
// that "=" for an escape.
//
// The other two rules bound a line's length: it must fit the room that is left
// where it begins, and be no longer than kLongestPlainLine. The blocks are
// taken up to a bound, where every line that ends before it is within both (no
// character decodes to more than one byte). The blocks themselves do not note
// where lines end: only where the bound is reached, and where the blocks stop,
// the last line feed is looked for backwards from the blocks' end, and the
// output of the line in hand counted again from the text (LastLineEnd). The
// bound then moves on from that line's start; where the blocks stop, the
// line-by-line form decodes on from it and finds the exact end.
#include "decode/x86/plain_lines_avx2_compact.h"

#include <immintrin.h>

#include <algorithm>

#include "decode/block_kernels.h"
#include "decode/x86/avx2_squeeze.h"
#include "decode/x86/line_kernels_x86.h"

namespace vorl {
namespace {

constexpr std::size_t kStep = 64;

// Bit i of the result: character i of the 64 in `low` and `high` is `wanted`.
[[gnu::target("avx2")]] inline std::uint64_t Matches(__m256i low, __m256i high, char wanted) {
  const __m256i pattern = _mm256_set1_epi8(wanted);
  return Bits(_mm256_cmpeq_epi8(low, pattern), _mm256_cmpeq_epi8(high, pattern));
}

// Bit i of the result: character i of the 32 at `at` is `wanted`.
[[gnu::target("avx2")]] inline std::uint32_t Matches32(const char* at, char wanted) {
  const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(chars, _mm256_set1_epi8(wanted))));
}

// Takes the 64 characters at `block` of the text from `text` to `textEnd`
// with the rules applied one by one (ExactBlockRules), and stores their output at `to` (with
// the shuffles of `wide`).
// `escapedEquals` says that the character before the block is an "=" escaped
// itself, and is set to say whether the block's last character is one.
// Returns the byte after the output, or null where the block is not taken.
// Reads the text only between `text` and `textEnd`.
[[gnu::target("avx2,popcnt")]] [[gnu::noinline]] std::uint8_t* TakeExactly(
    const char* text, const char* block, const char* textEnd, const WideShuffle* wide,
    std::uint8_t* to, bool& escapedEquals) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  const BlockMasks masks{Matches(low, high, '='), Matches(low, high, '\r'),
                         Matches(low, high, '\n'), Matches(low, high, '\0')};
  std::uint64_t escapedChars;
  std::uint64_t removed;
  if (!ExactBlockRules(text, block, textEnd, masks, escapedChars, removed, escapedEquals)) {
    return nullptr;
  }
  const __m256i escapeOffset = _mm256_set1_epi8(64);
  const __m256i decodedLow = _mm256_sub_epi8(
      _mm256_sub_epi8(low, _mm256_set1_epi8(42)),
      _mm256_and_si256(BytesFromBits(static_cast<std::uint32_t>(escapedChars)), escapeOffset));
  const __m256i decodedHigh = _mm256_sub_epi8(
      _mm256_sub_epi8(high, _mm256_set1_epi8(42)),
      _mm256_and_si256(BytesFromBits(static_cast<std::uint32_t>(escapedChars >> 32)),
                       escapeOffset));
  return SqueezeBlockWide(decodedLow, decodedHigh, static_cast<std::uint32_t>(removed),
                          static_cast<std::uint32_t>(removed >> 32), wide, to);
}

// How many of the 32 characters at `chunk`, but its first `skip`, the blocks
// remove: the escape characters (where `escapedFirst` says that the first
// one counted is escaped; set to say whether the character after the chunk
// is) and the carriage returns.
[[gnu::target("avx2,popcnt")]] inline std::size_t RemovedOf32(const char* chunk, unsigned skip,
                                                              bool& escapedFirst) {
  const std::uint32_t equals = Matches32(chunk, '=') >> skip;
  const std::uint32_t carriageReturns = Matches32(chunk, '\r') >> skip;
  const std::uint64_t escapes = EscapeCharacters(equals, escapedFirst);
  escapedFirst = ((escapes >> (31 - skip)) & 1) != 0;
  return static_cast<std::size_t>(__builtin_popcountll(escapes | carriageReturns));
}

// Moves `lineStart` and `lineOut` to the start of the line in hand, where the
// blocks taken reach `end` in the text and `to` in the output: past the last
// line feed between lineStart and end, if there is one, and to the output
// byte of that line's first character. The characters from there to `end`
// are counted by the rules of the blocks: all but the escape characters (the
// pairing of runs of "=" from the line's start, where nothing is escaped) and
// the carriage returns. Reads the text only before `end`, and no further
// back than lineStart or 32 characters (where `end` lies further than
// lineStart, it lies a whole block into the text).
[[gnu::target("avx2,popcnt")]] [[gnu::noinline]] void LastLineEnd(const char*& lineStart,
                                                                  std::uint8_t*& lineOut,
                                                                  const char* end,
                                                                  std::uint8_t* to) {
  // Backwards, 32 characters at a time while they lie after lineStart.
  const char* from = end;
  std::uint32_t feeds = 0;
  while (from - lineStart >= 32 && feeds == 0) {
    from -= 32;
    feeds = Matches32(from, '\n');
  }
  const char* feed = nullptr;
  if (feeds != 0) {
    feed = from + 31 - __builtin_clz(feeds);
  } else {
    for (const char* at = from; at > lineStart && feed == nullptr; --at) {
      if (at[-1] == '\n') feed = at - 1;
    }
  }
  if (feed == nullptr) return;
  // Forwards from the line's start, 32 characters at a time, then the last
  // 32 before `end`, of which only those not yet counted.
  const char* at = feed + 1;
  std::size_t removed = 0;
  bool escapedFirst = false;
  for (; end - at >= 32; at += 32) removed += RemovedOf32(at, 0, escapedFirst);
  if (at != end) {
    removed += RemovedOf32(end - 32, static_cast<unsigned>(32 - (end - at)), escapedFirst);
  }
  lineStart = feed + 1;
  lineOut = to - ((end - lineStart) - static_cast<std::ptrdiff_t>(removed));
}

// Takes the block of `low` and `high` the common way (see the top of the
// file), where `beforeLow` and `beforeHigh` are the 64 characters one place
// earlier, and stores its output at `to`. Returns the byte after the output,
// or null where the block has an exception.
[[gnu::target("avx2,popcnt")]] inline std::uint8_t* TakeCommonBlock(__m256i low, __m256i high,
                                                                    __m256i beforeLow,
                                                                    __m256i beforeHigh,
                                                                    const WideShuffle* wide,
                                                                    std::uint8_t* to) {
  const __m256i equalsSign = _mm256_set1_epi8('=');
  const __m256i carriageReturn = _mm256_set1_epi8('\r');
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  const __m256i letterY = _mm256_set1_epi8('y');
  const __m256i feedsLow = _mm256_cmpeq_epi8(low, lineFeed);
  const __m256i feedsHigh = _mm256_cmpeq_epi8(high, lineFeed);
  const __m256i removedLow = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(low, equalsSign), _mm256_cmpeq_epi8(low, carriageReturn)),
      feedsLow);
  const __m256i removedHigh = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(high, equalsSign), _mm256_cmpeq_epi8(high, carriageReturn)),
      feedsHigh);
  const __m256i escapedLow = _mm256_cmpeq_epi8(beforeLow, equalsSign);
  const __m256i escapedHigh = _mm256_cmpeq_epi8(beforeHigh, equalsSign);
  // Where the common case does not hold: an escaped character that is
  // removed itself or is a "y", a carriage return before anything but a
  // line feed, a zero byte.
  const __m256i unusualLow = _mm256_or_si256(
      _mm256_and_si256(escapedLow, _mm256_or_si256(removedLow, _mm256_cmpeq_epi8(low, letterY))),
      _mm256_andnot_si256(feedsLow, _mm256_cmpeq_epi8(beforeLow, carriageReturn)));
  const __m256i unusualHigh = _mm256_or_si256(
      _mm256_and_si256(escapedHigh, _mm256_or_si256(removedHigh, _mm256_cmpeq_epi8(high, letterY))),
      _mm256_andnot_si256(feedsHigh, _mm256_cmpeq_epi8(beforeHigh, carriageReturn)));
  const __m256i zeros = _mm256_cmpeq_epi8(_mm256_min_epu8(low, high), _mm256_setzero_si256());
  const __m256i unusual = _mm256_or_si256(_mm256_or_si256(unusualLow, unusualHigh), zeros);
  if (_mm256_testz_si256(unusual, unusual) == 0) [[unlikely]]
    return nullptr;
  const __m256i offset = _mm256_set1_epi8(42);
  const __m256i escapedOffset = _mm256_set1_epi8(42 + 64);
  const __m256i decodedLow =
      _mm256_sub_epi8(low, _mm256_blendv_epi8(offset, escapedOffset, escapedLow));
  const __m256i decodedHigh =
      _mm256_sub_epi8(high, _mm256_blendv_epi8(offset, escapedOffset, escapedHigh));
  return SqueezeBlockWide(decodedLow, decodedHigh,
                          static_cast<std::uint32_t>(_mm256_movemask_epi8(removedLow)),
                          static_cast<std::uint32_t>(_mm256_movemask_epi8(removedHigh)), wide, to);
}

// Takes the blocks at `in` of the text from `text` the common way while
// `left`, the characters to the bound, hold a whole block, and stores their
// output at `to`, which it moves on. Returns the first block not taken: one
// with an exception, or where the bound is reached. Reads none of the text
// past the bound.
[[gnu::target("avx2,popcnt")]] inline const char* TakeCommonBlocks(const char* text, const char* in,
                                                                   std::ptrdiff_t left,
                                                                   const WideShuffle* wide,
                                                                   std::uint8_t*& to) {
  // The first block of the text comes after the end of a line, as it were.
  if (in == text && left >= static_cast<std::ptrdiff_t>(kStep)) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
    const __m256i beforeLow = ShiftedIn(_mm256_set1_epi8('\n'), low);
    const __m256i beforeHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 31));
    std::uint8_t* const next = TakeCommonBlock(low, high, beforeLow, beforeHigh, wide, to);
    if (next == nullptr) return in;
    to = next;
    in += kStep;
    left -= kStep;
  }
  std::uint8_t* next = to;
  for (; left >= static_cast<std::ptrdiff_t>(kStep); left -= kStep) {
    PrefetchAhead(in);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
    const __m256i beforeLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in - 1));
    const __m256i beforeHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 31));
    std::uint8_t* const taken = TakeCommonBlock(low, high, beforeLow, beforeHigh, wide, next);
    if (taken == nullptr) [[unlikely]]
      break;
    next = taken;
    in += kStep;
  }
  to = next;
  return in;
}

}  // namespace

[[gnu::target("avx2,popcnt")]] PlainLinesResult DecodePlainLinesAvx2Compact(
    const char* text, std::size_t length, std::uint8_t* out, std::size_t room,
    const WideShuffle* wide) {
  // The run so far ends at lineStart in the text, at lineOut in `out` (as
  // LastLineEnd last found them); the blocks taken reach `in` and `to`.
  const char* lineStart = text;
  std::uint8_t* lineOut = out;
  const char* in = text;
  std::uint8_t* to = out;
  // A block is taken where it ends within `bound` (PlainLinesBound).
  const auto boundFor = [text, length, out, room](const char* start, const std::uint8_t* startOut) {
    return PlainLinesBoundAt(text, length, out, room, start, startOut);
  };
  const char* bound = boundFor(text, out);
  const char* const textEnd = text + length;
  // The next block goes the exact way: one after a block that ended on an
  // "=" escaped itself (escapedEquals), or one with an exception.
  bool exact = false;
  bool escapedEquals = false;
  // Whether lineStart and lineOut are up to date with `in` and `to`.
  bool settled = false;
  for (;;) {
    if (bound - in < static_cast<std::ptrdiff_t>(kStep)) {
      LastLineEnd(lineStart, lineOut, in, to);
      bound = boundFor(lineStart, lineOut);
      settled = bound - in < static_cast<std::ptrdiff_t>(kStep);
      if (settled) break;
    }
    if (!exact) {
      // No call may come between these blocks, so that the constants stay in
      // their registers.
      in = TakeCommonBlocks(text, in, bound - in, wide, to);
      if (bound - in < static_cast<std::ptrdiff_t>(kStep)) continue;
    }
    PrefetchAhead(in);
    std::uint8_t* const next = TakeExactly(text, in, textEnd, wide, to, escapedEquals);
    if (next == nullptr) break;
    exact = escapedEquals;
    to = next;
    in += kStep;
  }
  if (!settled) LastLineEnd(lineStart, lineOut, in, to);
  return FinishPlainLines(DecodeLineAvx2, text, length, out, room,
                          static_cast<std::size_t>(lineStart - text),
                          static_cast<std::size_t>(lineOut - out));
}

}  // namespace vorl
