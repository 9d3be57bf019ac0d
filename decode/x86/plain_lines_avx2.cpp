// The AVX2 kernel for runs of plain lines. It takes the text 64 characters at
// a time, in two vectors, with no regard for where lines end: every character
// less 42, every escaped one 64 more, and every escape character, line feed
// and the carriage return before it squeezed out with the byte shuffle,
// sixteen characters at a time through a table of 65536 shuffles
// (SqueezeBlockWide).
//
// A call takes one of two ways, chosen by the first 512 characters of its
// text (FewEscapes). Where they hold few "=" (DecodeSparseBlocks), one byte
// shuffle and two compares a vector find the characters that need more than a
// subtraction: "=", CR, LF and zero bytes (a shuffle by the low four bits
// picks the one of NUL, LF and CR that a character could be, and a compare
// says whether it is; "=" has a compare of its own, as its low four bits are
// those of CR). Two kinds of block then cost little. One that holds none of
// them, where the block before left nothing to carry over, is a subtraction
// and two stores. One whose only such characters are a CR LF (or two line
// feeds) is stored twice: its characters before the line end, and then the 64
// characters after the line end right behind them, each stored whole; the next
// block's store overwrites what lies past the block's own. Any other block has
// the rules that make a line plain applied to it whole, on bit masks, with
// what the block before left at its end carried over: the pairing of runs of
// "=" (EscapeCharacters), an escape before a line end, a carriage return
// before anything but a line feed, and an "=" that begins a line followed by
// "y" (looked at only where an "=" begins a line).
//
// Where "=" is more frequent, DecodePlainLinesAvx2Compact (in
// plain_lines_avx2_compact.cpp) takes every block the same way, and a block
// that holds a zero byte or breaks a rule anywhere is not taken there either.
//
// The other two rules bound a line's length: it must fit the room that is left
// where it begins, and be no longer than kLongestPlainLine. The blocks are
// taken up to a bound, where every line that ends before it is within both
// (no character decodes to more than one byte). After each block the run
// reaches the block's last line feed; where a block is not taken, or the bound
// is reached, the line-by-line form decodes on from the start of the line in
// hand and finds the exact end.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "decode/x86/avx2_squeeze.h"
#include "decode/x86/line_kernels_x86.h"
#include "decode/x86/plain_lines_avx2_compact.h"
#include "decode/x86/plain_lines_x86.h"

namespace vorl {
namespace {

constexpr std::size_t kStep = 64;
// How many characters at the start of the text FewEscapes looks at.
constexpr std::size_t kSample = 512;

// 0xFF in each byte of `chars` that is NUL, LF or CR. The shuffle gives, for a
// character below 0x80, the one of the three that has its low four bits, or
// 0xFF where none has (which no such character equals), and zero for one from
// 0x80 up (which no such character equals either).
[[gnu::target("avx2")]] inline __m256i ZerosAndLineEnds(__m256i chars) {
  const __m256i candidates =
      _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, '\r', -1, -1,  //
                       0, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, '\r', -1, -1);
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(candidates, chars), chars);
}

// Whether the first `length` characters at `text`, in whole groups of 32 (a
// shorter rest is not looked at), hold at most two "=". Where "=" is more
// frequent, as in yEnc of random bytes (one character in 64), the blocks that
// need neither squeeze nor rules come at random, and the branches that pick
// them out are mispredicted so often that they cost more than they save: in
// bench/body_bench, random bytes decoded 25% faster in the caches but 17%
// slower from memory. Such texts go to DecodePlainLinesAvx2Compact, where the
// only branch on what a block holds that goes both ways is whether it has a
// line feed, and that follows the length of the lines; taken the sparse way, which
// branches on whether an "=" begins a line, the escapes input of
// bench/body_bench (22% of the characters escaped) decoded 11-13% slower from
// memory.
// (Each byte of a sum counts the "=" at its place in the groups, at most 16 of
// them, and one sum of absolute differences adds the 32 counts.)
[[gnu::target("avx2,popcnt")]] inline bool FewEscapes(const char* text, std::size_t length) {
  static_assert(kSample / 32 < 256);
  const __m256i equalsSign = _mm256_set1_epi8('=');
  __m256i counts = _mm256_setzero_si256();
  for (std::size_t at = 0; at + 32 <= length; at += 32) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
    counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(chars, equalsSign));
  }
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  const __m128i halves =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return _mm_cvtsi128_si64(halves) + _mm_extract_epi64(halves, 1) <= 2;
}

// Whether a line that begins with one of the "=" in `starts` (bit i: the
// character at block + i) goes on with "y": the keyword lines do.
inline bool KeywordLineStarts(const char* text, std::size_t length, std::size_t block,
                              std::uint64_t starts) {
  for (; starts != 0; starts &= starts - 1) {
    const std::size_t next = block + static_cast<std::size_t>(__builtin_ctzll(starts)) + 1;
    if (next < length && text[next] == 'y') return true;
  }
  return false;
}

// A text with few "=", where two kinds of block are taken the cheap way (see
// the top of the file).
[[gnu::target("avx2,popcnt")]] PlainLinesResult DecodeSparseBlocks(const char* text,
                                                                   std::size_t length,
                                                                   std::uint8_t* out,
                                                                   std::size_t room,
                                                                   const WideShuffle* wide) {
  // The run so far ends at lineStart in the text, at lineOut in `out`; the
  // blocks taken reach `in` and `to`, into the line in hand.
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
  const std::uint8_t* const outEnd = out + room;
  // What the last character before the block is, bit 0 for yes: an escape
  // character, a carriage return, the end of a line (the text begins a line).
  std::uint64_t escapedFirst = 0;
  std::uint64_t afterCarriageReturn = 0;
  std::uint64_t beginsLine = 1;
  // In its last byte, 0xFF where the last character before the block is an
  // escape character (all of it zero where that holds no "=").
  __m256i equalsBefore = _mm256_setzero_si256();
  const __m256i equalsSign = _mm256_set1_epi8('=');
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  const __m256i offset = _mm256_set1_epi8(42);
  const __m256i escapeOffset = _mm256_set1_epi8(64);
  for (;;) {
    if (bound - in < static_cast<std::ptrdiff_t>(kStep)) {
      bound = boundFor(lineStart, lineOut);
      if (bound - in < static_cast<std::ptrdiff_t>(kStep)) break;
    }
    PrefetchAhead(in);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
    const __m256i equalsLow = _mm256_cmpeq_epi8(low, equalsSign);
    const __m256i equalsHigh = _mm256_cmpeq_epi8(high, equalsSign);
    const __m256i endsLow = ZerosAndLineEnds(low);
    const __m256i endsHigh = ZerosAndLineEnds(high);
    const std::uint64_t equals = Bits(equalsLow, equalsHigh);
    const std::uint64_t lineEnds = Bits(endsLow, endsHigh);
    const std::uint64_t carried = escapedFirst | afterCarriageReturn;
    if ((equals | lineEnds | carried) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_sub_epi8(low, offset));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), _mm256_sub_epi8(high, offset));
      beginsLine = 0;
      to += kStep;
      in += kStep;
      continue;
    }
    // A block that holds nothing to decode but a line end of two characters
    // (CR LF, or two line feeds, where the second ends an empty line), and
    // nothing carried over: its characters before the line end, and then
    // the 64 after it, each stored whole where the text and the room have
    // that much. What lies past the block's own is scratch: the next block's
    // store overwrites it.
    if ((equals | carried) == 0) {
      const auto first = static_cast<unsigned>(__builtin_ctzll(lineEnds));
      const auto reach =
          static_cast<std::ptrdiff_t>(first) + 2 + static_cast<std::ptrdiff_t>(kStep);
      if ((lineEnds >> first) == 3 && in[first + 1] == '\n' &&
          (in[first] == '\r' || in[first] == '\n') && textEnd - in >= reach &&
          outEnd - to >= reach - 2) {
        const char* after = in + first + 2;
        const __m256i afterLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(after));
        const __m256i afterHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(after + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_sub_epi8(low, offset));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), _mm256_sub_epi8(high, offset));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + first),
                            _mm256_sub_epi8(afterLow, offset));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + first + 32),
                            _mm256_sub_epi8(afterHigh, offset));
        lineStart = after;
        lineOut = to + first;
        beginsLine = first == kStep - 2 ? 1 : 0;
        to += kStep - 2;
        in += kStep;
        continue;
      }
    }

    // A zero byte ends the line where it stands: the line-by-line form sees
    // to the line that holds one.
    const __m256i zeros = _mm256_cmpeq_epi8(_mm256_min_epu8(low, high), _mm256_setzero_si256());
    if (_mm256_testz_si256(zeros, zeros) == 0) [[unlikely]] {
      break;
    }
    const std::uint64_t lineFeeds =
        Bits(_mm256_cmpeq_epi8(low, lineFeed), _mm256_cmpeq_epi8(high, lineFeed));
    const std::uint64_t carriageReturns = lineEnds & ~lineFeeds;
    // Mostly no "=" is escaped itself, and then every "=" escapes the
    // character after it; a run of them needs the pairing.
    // The escaped characters as bytes, then, are the "=" bytes moved one
    // place on, the last one of the block before first.
    std::uint64_t escapes = equals;
    std::uint64_t escapedChars = (equals << 1) | escapedFirst;
    __m256i escapedLow = ShiftedIn(equalsBefore, equalsLow);
    __m256i escapedHigh = ShiftedIn(equalsLow, equalsHigh);
    equalsBefore = equalsHigh;
    if ((equals & escapedChars) != 0) [[unlikely]] {
      escapes = EscapeCharacters(equals, escapedFirst != 0);
      escapedChars = (escapes << 1) | escapedFirst;
      escapedLow = BytesFromBits(static_cast<std::uint32_t>(escapedChars));
      escapedHigh = BytesFromBits(static_cast<std::uint32_t>(escapedChars >> 32));
      // Only its last byte counts: whether the block ends on an escape.
      equalsBefore = _mm256_set1_epi8(static_cast<char>(0 - (escapes >> 63)));
    }
    const std::uint64_t strays = ((carriageReturns << 1) | afterCarriageReturn) & ~lineFeeds;
    if (((escapedChars & lineEnds) | strays) != 0) [[unlikely]] {
      break;
    }
    // An "=" at a line's start always escapes the character after it.
    const std::uint64_t lineStartEscapes = equals & ((lineFeeds << 1) | beginsLine);
    if (lineStartEscapes != 0 &&
        KeywordLineStarts(text, length, static_cast<std::size_t>(in - text), lineStartEscapes))
        [[unlikely]] {
      break;
    }

    const std::uint64_t removed = escapes | lineEnds;
    const __m256i decodedLow =
        _mm256_sub_epi8(_mm256_sub_epi8(low, offset), _mm256_and_si256(escapedLow, escapeOffset));
    const __m256i decodedHigh =
        _mm256_sub_epi8(_mm256_sub_epi8(high, offset), _mm256_and_si256(escapedHigh, escapeOffset));
    std::uint8_t* const next =
        SqueezeBlockWide(decodedLow, decodedHigh, static_cast<std::uint32_t>(removed),
                         static_cast<std::uint32_t>(removed >> 32), wide, to);
    {
      // The run now reaches the block's last line feed, if it has one: what
      // the block keeps after it belongs to the line in hand. (Worked out for
      // every block and then chosen: a branch here is often mispredicted,
      // which costs most where the text comes from memory.)
      const auto afterFeed = static_cast<unsigned>(__builtin_clzll(lineFeeds | 1));
      const std::uint64_t pastFeed = ~(~std::uint64_t{0} >> afterFeed);
      const char* const feedEnd = in + kStep - afterFeed;
      std::uint8_t* const feedOut = next - __builtin_popcountll(pastFeed & ~removed);
      lineStart = lineFeeds != 0 ? feedEnd : lineStart;
      lineOut = lineFeeds != 0 ? feedOut : lineOut;
    }
    escapedFirst = escapes >> 63;
    afterCarriageReturn = carriageReturns >> 63;
    beginsLine = lineFeeds >> 63;
    to = next;
    in += kStep;
  }
  return FinishPlainLines(DecodeLineAvx2, text, length, out, room,
                          static_cast<std::size_t>(lineStart - text),
                          static_cast<std::size_t>(lineOut - out));
}

}  // namespace

[[gnu::target("avx2,popcnt")]] PlainLinesResult DecodePlainLinesAvx2(const char* text,
                                                                     std::size_t length,
                                                                     std::uint8_t* out,
                                                                     std::size_t room) {
  // Where the room or the text holds less than two blocks, the blocks would
  // take one at most: the body decoder's call with what is left of its
  // block's room after a run, which mostly finds that the next line does not
  // fit, costs least line by line.
  const WideShuffle* const wide = room < 2 * kStep || length < 2 * kStep ? nullptr : WideSqueeze();
  if (wide == nullptr) {
    return DecodePlainLinesLineByLine(DecodeLineAvx2, text, length, out, room);
  }
  return FewEscapes(text, std::min(length, kSample))
             ? DecodeSparseBlocks(text, length, out, room, wide)
             : DecodePlainLinesAvx2Compact(text, length, out, room, wide);
}

}  // namespace vorl
