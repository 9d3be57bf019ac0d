// The AVX-512 kernel for runs of plain lines. It takes the text 64 characters
// at a time, with no regard for where lines end: every character less 42,
// every escaped one 64 more, and every escape character, line feed and the
// carriage return before it packed out with the byte compress.
//
// Every rule that makes a line plain is applied to the whole block on bit
// masks, with what the block before left at its end carried over: the pairing
// of runs of "=" (EscapeCharacters), an escape before a line end, a carriage
// return before anything but a line feed, a zero byte, and an "=" that begins
// a line followed by "y". A block that breaks a rule anywhere is not taken,
// even where the line that breaks it would not have been reached.
//
// The other two rules bound a line's length: it must fit the room that is left
// where it begins, and be no longer than kLongestPlainLine. The blocks are
// taken up to `doneBound`, where every line that ends before it is within both
// (no character decodes to more than one byte); the last block before the
// bound is shorter and loaded with a mask. After each block the run reaches
// the block's last line feed. Where a block is not taken, or the bound is
// reached, the line-by-line form decodes on from the start of the line in hand
// and finds the exact end.
#include <algorithm>

#include "decode/block_kernels.h"
#include "decode/x86/avx512_block.h"
#include "decode/x86/line_kernels_x86.h"
#include "decode/x86/plain_lines_x86.h"

namespace vorl {
namespace {

// Where a run stands: it ends at lineStart in the text and at lineOut in the
// output; the blocks taken reach `done` and `produced`, into the line in hand.
// The carries say what the last character before the next block is, bit 0 for
// yes: an escape character, a carriage return, the end of a line (the text
// begins a line), an "=" that begins a line.
struct Run {
  std::size_t lineStart = 0;
  std::size_t lineOut = 0;
  std::size_t done = 0;
  std::size_t produced = 0;
  std::uint64_t escapesFirst = 0;
  std::uint64_t carriageReturnBefore = 0;
  std::uint64_t beginsLine = 1;
  std::uint64_t lineStartEscapeBefore = 0;
};

// Takes the block of `count` characters (at most 64) at run.done, where every
// line that ends in it fits, into the run. Returns false, and changes nothing,
// where it breaks a rule. Returns whether the block holds a line feed in
// `endsLine`. Inlined with a constant count for the whole blocks, so that
// their masks and shifts are constants too.
[[gnu::target(VORL_AVX512_TARGET)]] [[gnu::always_inline]] inline bool TakeBlock(
    const char* text, std::uint8_t* out, std::size_t count, Run& run, bool& endsLine) {
  const std::uint64_t valid = FirstCharacters(count);
  const __m512i chars = LoadBlock(text + run.done, count);
  // The bytes past `count` load as zeros: only the zero test sees them.
  const std::uint64_t equals = Matches(chars, '=');
  const std::uint64_t carriageReturns = Matches(chars, '\r');
  const std::uint64_t lineFeeds = Matches(chars, '\n');
  const std::uint64_t zeros = InGeneralRegister(_mm512_testn_epi8_mask(chars, chars)) & valid;
  const std::uint64_t ys = Matches(chars, 'y');

  // Mostly no "=" is escaped itself, and then every "=" escapes the
  // character after it; a run of them needs the pairing.
  std::uint64_t escapes = equals;
  std::uint64_t escapedChars = (equals << 1) | run.escapesFirst;
  if ((equals & escapedChars) != 0) [[unlikely]] {
    escapes = EscapeCharacters(equals, run.escapesFirst != 0);
    escapedChars = (escapes << 1) | run.escapesFirst;
  }
  const std::uint64_t lineEnds = carriageReturns | lineFeeds;
  // An "=" at a line's start always escapes the character after it.
  const std::uint64_t lineStartEscapes = equals & ((lineFeeds << 1) | run.beginsLine);
  const std::uint64_t strays = ((carriageReturns << 1) | run.carriageReturnBefore) & ~lineFeeds;
  const std::uint64_t keywords = ys & ((lineStartEscapes << 1) | run.lineStartEscapeBefore);
  const std::uint64_t broken = (((escapedChars & lineEnds) | strays | keywords) & valid) | zeros;
  if (broken != 0) [[unlikely]] {
    return false;
  }

  const std::uint64_t kept = valid & ~(escapes | lineEnds);
  // A whole block's 64 bytes fit the room: the line in hand has decoded to
  // no more bytes than it has characters, and the bound leaves room for all.
  const std::size_t keptCount =
      DecodeAndStore(chars, escapedChars, kept, count == kAvx512Block, out + run.produced);
  endsLine = lineFeeds != 0;
  if (endsLine) {
    const auto lastFeed = static_cast<unsigned>(63 - __builtin_clzll(lineFeeds));
    run.lineStart = run.done + lastFeed + 1;
    run.lineOut = run.produced + static_cast<std::size_t>(__builtin_popcountll(
                                     kept & (~std::uint64_t{0} >> (63 - lastFeed))));
  }
  const auto last = static_cast<unsigned>(count - 1);
  run.escapesFirst = (escapes >> last) & 1;
  run.carriageReturnBefore = (carriageReturns >> last) & 1;
  run.beginsLine = (lineFeeds >> last) & 1;
  run.lineStartEscapeBefore = (lineStartEscapes >> last) & 1;
  run.produced += keptCount;
  run.done += count;
  return true;
}

}  // namespace

[[gnu::target(VORL_AVX512_TARGET)]] PlainLinesResult DecodePlainLinesAvx512(const char* text,
                                                                            std::size_t length,
                                                                            std::uint8_t* out,
                                                                            std::size_t room) {
  Run run;
  const auto boundFor = [&](std::size_t start, std::size_t startOut) {
    return PlainLinesBound(length, room, start, startOut);
  };
  // The bound only grows as the run goes on (a line takes at least as many
  // characters as it gives bytes), so it is brought up to date only where the
  // blocks reach it.
  std::size_t doneBound = boundFor(0, 0);
  bool endsLine = false;
  bool good = true;
  for (;;) {
    if (run.done + kAvx512Block > doneBound) {
      doneBound = boundFor(run.lineStart, run.lineOut);
      if (run.done + kAvx512Block > doneBound) break;
    }
    PrefetchAhead(text + run.done);
    good = TakeBlock(text, out, kAvx512Block, run, endsLine);
    if (!good) break;
  }
  // The last piece before the bound, as one shorter block; what follows it
  // would not fit (or is past the text).
  if (good && run.done < doneBound) {
    static_cast<void>(TakeBlock(text, out, doneBound - run.done, run, endsLine));
  }
  return FinishPlainLines(DecodeLineAvx512, text, length, out, room, run.lineStart, run.lineOut);
}

}  // namespace vorl
