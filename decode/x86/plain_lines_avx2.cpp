// The AVX2 kernel for runs of plain lines. It takes the text 64 characters at
// a time, in two vectors, with no regard for where lines end: every character
// less 42, every escaped one 64 more, and every escape character, line feed
// and the carriage return before it squeezed out with the byte shuffle, eight
// characters at a time through a table of 256 shuffles.
//
// Each block is read a second time one character earlier, so that what stands
// before each character is a vector compare away. In the common case every
// "=" escapes the character after it, and that character is no "=" (the "="
// would then be data), no line end (the "=" would end its line alone) and no
// "y" (a line may begin with "=y"); and every carriage return stands before a
// line feed. That is tested on whole vectors, and then the escaped characters
// are those after an "=". Any other block goes to GeneralBlock, which applies
// the rules one by one on bit masks, with the pairing of runs of "=".
//
// The other two rules bound a line's length: it must fit the room that is left
// where it begins, and be no longer than kLongestPlainLine. A block is taken
// only where every line that could end in it is within both bounds: then the
// line in hand is checked against the block's end, and a line that begins in
// the block cannot outgrow it while 64 bytes of room are left after the output
// so far, as no character decodes to more than one byte.
//
// After each good block the run reaches the block's last line feed. A block
// that breaks a rule or might not fit is not taken; the line-by-line form
// decodes on from the start of the line in hand and finds the exact end.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "decode/x86/avx2_squeeze.h"
#include "decode/x86/line_kernels_x86.h"
#include "decode/x86/plain_lines_x86.h"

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

// Where in 32 characters the common case does not hold (0xFF bytes): an
// escaped character that is removed itself or is a "y" (a line may begin with
// "=y"), a carriage return before anything but a line feed, a zero byte.
// `before` holds the characters one place earlier.
[[gnu::target("avx2")]] inline __m256i Unusual(__m256i chars, __m256i removed, __m256i escaped,
                                               __m256i feeds, __m256i before) {
  const __m256i ys = _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('y'));
  const __m256i zeros = _mm256_cmpeq_epi8(chars, _mm256_setzero_si256());
  const __m256i afterCarriageReturn = _mm256_cmpeq_epi8(before, _mm256_set1_epi8('\r'));
  return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(escaped, _mm256_or_si256(removed, ys)),
                                         _mm256_andnot_si256(feeds, afterCarriageReturn)),
                         zeros);
}

// A block of the text from `text` to `textEnd` that the common case does not
// cover, taken with the rules applied one by one on bit masks.
// `escapedEquals` says that the character before the block is an "=" that is
// itself escaped. Returns false where the block breaks a rule; otherwise sets
// the removed characters, the escaped ones as 0xFF bytes, and escapedEquals
// for the next block.
[[gnu::target("avx2")]] [[gnu::noinline]] bool GeneralBlock(const char* text, const char* block,
                                                            const char* textEnd,
                                                            std::uint64_t& removed,
                                                            __m256i escaped[2],
                                                            bool& escapedEquals) {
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
  if (((escapedChars & lineEnds) | strays | zeros) != 0) return false;
  // A line that begins with "=y", also where the "=" ends the block before.
  if (escapedFirst && block[0] == 'y' && (block - 1 == text || block[-2] == '\n')) return false;
  std::uint64_t starts = equals & ((lineFeeds << 1) | static_cast<std::uint64_t>(previous == '\n'));
  for (; starts != 0; starts &= starts - 1) {
    const char* next = block + __builtin_ctzll(starts) + 1;
    if (next < textEnd && *next == 'y') return false;
  }
  removed = escapes | lineEnds;
  escaped[0] = BytesFromBits(static_cast<std::uint32_t>(escapedChars));
  escaped[1] = BytesFromBits(static_cast<std::uint32_t>(escapedChars >> 32));
  escapedEquals = (equals >> 63) != 0 && (escapes >> 63) == 0;
  return true;
}

}  // namespace

[[gnu::target("avx2")]] PlainLinesResult DecodePlainLinesAvx2(const char* text, std::size_t length,
                                                              std::uint8_t* out, std::size_t room) {
  // The run so far ends at lineStart in the text, at lineOut in `out`; the
  // blocks taken reach `done` and `produced`, into the line in hand.
  std::size_t lineStart = 0;
  std::size_t lineOut = 0;
  std::size_t done = 0;
  std::size_t produced = 0;
  // A block is taken where it ends within `doneBound`: then every line that
  // ends in it fits (see the top of the file), and so does its output, since
  // the line in hand has decoded to no more bytes than it has characters.
  const auto boundFor = [&](std::size_t start, std::size_t startOut) {
    return std::min(length, start + std::min(room - startOut, kLongestPlainLine));
  };
  std::size_t doneBound = boundFor(0, 0);
  // Each block is read a second time one character earlier, to see what
  // stands before each character. Before the first one stands a line feed,
  // as the text begins a line.
  alignas(32) char head[64] = {};
  head[31] = '\n';
  if (doneBound >= kStep) std::memcpy(head + 32, text, 32);
  // The character before the block is an "=" that is itself escaped; only
  // GeneralBlock leaves that, and then the next block goes there too.
  bool escapedEquals = false;
  const __m256i equalsSign = _mm256_set1_epi8('=');
  const __m256i carriageReturn = _mm256_set1_epi8('\r');
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  const __m256i offset = _mm256_set1_epi8(42);
  const __m256i escapeOffset = _mm256_set1_epi8(64);
  while (done + kStep <= doneBound) {
    const char* block = text + done;
    PrefetchAhead(block);
    const char* before = done == 0 ? head + 31 : block - 1;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    const __m256i beforeLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(before));
    const __m256i beforeHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 31));
    const __m256i equalsLow = _mm256_cmpeq_epi8(low, equalsSign);
    const __m256i equalsHigh = _mm256_cmpeq_epi8(high, equalsSign);
    const __m256i feedsLow = _mm256_cmpeq_epi8(low, lineFeed);
    const __m256i feedsHigh = _mm256_cmpeq_epi8(high, lineFeed);
    const __m256i removedLow = _mm256_or_si256(
        _mm256_or_si256(equalsLow, _mm256_cmpeq_epi8(low, carriageReturn)), feedsLow);
    const __m256i removedHigh = _mm256_or_si256(
        _mm256_or_si256(equalsHigh, _mm256_cmpeq_epi8(high, carriageReturn)), feedsHigh);
    __m256i escaped[2] = {_mm256_cmpeq_epi8(beforeLow, equalsSign),
                          _mm256_cmpeq_epi8(beforeHigh, equalsSign)};
    // The common case, tested on whole vectors: every "=" escapes the
    // character after it, which is no other "=", no line end and no "y";
    // every carriage return stands before a line feed.
    const __m256i unusual =
        _mm256_or_si256(Unusual(low, removedLow, escaped[0], feedsLow, beforeLow),
                        Unusual(high, removedHigh, escaped[1], feedsHigh, beforeHigh));
    std::uint64_t removed = Bits(removedLow, removedHigh);
    if ((_mm256_testz_si256(unusual, unusual) == 0 || escapedEquals) &&
        !GeneralBlock(text, block, text + length, removed, escaped, escapedEquals)) [[unlikely]] {
      break;
    }

    const __m256i decodedLow =
        _mm256_sub_epi8(_mm256_sub_epi8(low, offset), _mm256_and_si256(escaped[0], escapeOffset));
    const __m256i decodedHigh =
        _mm256_sub_epi8(_mm256_sub_epi8(high, offset), _mm256_and_si256(escaped[1], escapeOffset));
    std::uint8_t* const next =
        SqueezeStore(decodedHigh, static_cast<std::uint32_t>(removed >> 32),
                     SqueezeStore(decodedLow, static_cast<std::uint32_t>(removed), out + produced));
    const auto kept = static_cast<std::size_t>(next - (out + produced));

    // The run now reaches the block's last line feed, if it has one.
    if (_mm256_testz_si256(_mm256_or_si256(feedsLow, feedsHigh),
                           _mm256_or_si256(feedsLow, feedsHigh)) == 0) {
      const std::uint64_t lineFeeds = Bits(feedsLow, feedsHigh);
      const auto afterFeed = static_cast<unsigned>(__builtin_clzll(lineFeeds));
      const std::uint64_t pastFeed = ~(~std::uint64_t{0} >> afterFeed);
      lineStart = done + kStep - afterFeed;
      lineOut = produced + kept - static_cast<unsigned>(__builtin_popcountll(pastFeed & ~removed));
      doneBound = boundFor(lineStart, lineOut);
    }
    produced += kept;
    done += kStep;
  }
  const PlainLinesResult rest = DecodePlainLinesLineByLine(
      DecodeLineAvx2, text + lineStart, length - lineStart, out + lineOut, room - lineOut);
  return {lineStart + rest.consumed, lineOut + rest.produced};
}

}  // namespace vorl
