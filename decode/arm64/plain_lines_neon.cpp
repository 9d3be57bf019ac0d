// The NEON kernel for runs of plain lines, 64 characters at a time in four
// vectors. Every character less 42, every escaped one 64 more, and every
// escape character, line feed and the carriage return before it squeezed out
// with the table lookup, eight characters at a time.
//
// A block with none of "=", CR, LF and zero bytes, where the character before
// it escapes nothing, is a subtraction and four stores. Otherwise, in the
// common case every "=" escapes the character after it, and that
// character is no "=", no line end and no "y" (a line may begin with "=y");
// and every carriage return stands before a line feed. That is tested on
// whole vectors, and then the escaped characters are those after an "=". Any
// other block goes to GeneralBlock, which applies the rules one by one on bit
// masks, with the pairing of runs of "=".
//
// A block is taken only where every line that could end in it fits the room
// left where it begins and kLongestPlainLine: a line that begins in the block
// cannot outgrow it while 64 bytes of room are left after the output so far,
// as no character decodes to more than one byte. After each good block the
// run reaches the block's last line feed. A block that breaks a rule or might
// not fit is not taken; the line-by-line form decodes on from the start of the
// line in hand and finds the exact end.
#include <arm_neon.h>

#include <algorithm>

#include "decode/arm64/kernels_arm64.h"
#include "decode/arm64/neon_blocks.h"

namespace vorl {
namespace {

constexpr std::size_t kStep = 64;

// Bit i of the result: character i of the 64 is `wanted`.
std::uint64_t Matches(const uint8x16_t chars[4], std::uint8_t wanted) {
  const uint8x16_t pattern = vdupq_n_u8(wanted);
  const uint8x16_t masks[4] = {vceqq_u8(chars[0], pattern), vceqq_u8(chars[1], pattern),
                               vceqq_u8(chars[2], pattern), vceqq_u8(chars[3], pattern)};
  return Bits64(masks);
}

// 0xFF in byte i of vector k where bit 16k + i of `bits` is set, 0 elsewhere.
void BytesFromBits64(std::uint64_t bits, uint8x16_t bytes[4]) {
  for (int k = 0; k < 4; ++k)
    bytes[k] = BytesFromBits16(static_cast<std::uint32_t>(bits >> (16 * k)));
}

// A block of the text from `text` to `textEnd` that the common case does not
// cover, taken with the rules applied one by one on bit masks.
// `escapedEquals` says that the character before the block is an "=" that is
// itself escaped. Returns false where the block breaks a rule; otherwise sets
// the removed characters, the escaped ones as 0xFF bytes, and escapedEquals
// for the next block.
[[gnu::noinline]] bool GeneralBlock(const char* text, const char* block, const char* textEnd,
                                    const uint8x16_t chars[4], std::uint64_t& removed,
                                    uint8x16_t escaped[4], bool& escapedEquals) {
  const BlockMasks masks{Matches(chars, '='), Matches(chars, '\r'), Matches(chars, '\n'),
                         Matches(chars, '\0')};
  std::uint64_t escapedChars;
  if (!ExactBlockRules(text, block, textEnd, masks, escapedChars, removed, escapedEquals)) {
    return false;
  }
  BytesFromBits64(escapedChars, escaped);
  return true;
}

}  // namespace

PlainLinesResult DecodePlainLinesNeon(const char* text, std::size_t length, std::uint8_t* out,
                                      std::size_t room) {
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
    return PlainLinesBound(length, room, start, startOut);
  };
  std::size_t doneBound = boundFor(0, 0);
  // The character before the block is an "=" that is itself escaped; only
  // GeneralBlock leaves that, and then the next block goes there too.
  bool escapedEquals = false;
  const uint8x16_t equalsSign = vdupq_n_u8('=');
  const uint8x16_t carriageReturn = vdupq_n_u8('\r');
  const uint8x16_t lineFeed = vdupq_n_u8('\n');
  const uint8x16_t letterY = vdupq_n_u8('y');
  const uint8x16_t zero = vdupq_n_u8(0);
  const uint8x16_t offset = vdupq_n_u8(42);
  const uint8x16_t escapeOffset = vdupq_n_u8(64);
  // Before the text stands a line feed, as the text begins a line.
  uint8x16_t previous = vsetq_lane_u8('\n', zero, 15);
  const auto* chars = reinterpret_cast<const std::uint8_t*>(text);
  while (done + kStep <= doneBound) {
    uint8x16_t block[4];
    uint8x16_t feeds[4];
    uint8x16_t removed[4];
    uint8x16_t escaped[4];
    uint8x16_t unusual = zero;
    for (int k = 0; k < 4; ++k) {
      block[k] = vld1q_u8(chars + done + 16 * k);
      const uint8x16_t before = vextq_u8(k == 0 ? previous : block[k - 1], block[k], 15);
      feeds[k] = vceqq_u8(block[k], lineFeed);
      removed[k] = vorrq_u8(vorrq_u8(vceqq_u8(block[k], equalsSign), feeds[k]),
                            vceqq_u8(block[k], carriageReturn));
      escaped[k] = vceqq_u8(before, equalsSign);
      // The common case fails where an escaped character is removed itself
      // or is a "y", where a carriage return stands before anything but a
      // line feed, and at a zero byte.
      const uint8x16_t escapedOdd =
          vandq_u8(escaped[k], vorrq_u8(removed[k], vceqq_u8(block[k], letterY)));
      const uint8x16_t strayReturn = vbicq_u8(vceqq_u8(before, carriageReturn), feeds[k]);
      unusual =
          vorrq_u8(unusual, vorrq_u8(vorrq_u8(escapedOdd, strayReturn), vceqq_u8(block[k], zero)));
    }
    // A block with no "=", no line end and no zero byte, where the character
    // before it escapes nothing, is a subtraction and four stores.
    const uint8x16_t special =
        vorrq_u8(vorrq_u8(vorrq_u8(removed[0], removed[1]), vorrq_u8(removed[2], removed[3])),
                 vorrq_u8(escaped[0], unusual));
    if (!AnySet(special) && !escapedEquals) {
      for (int k = 0; k < 4; ++k) vst1q_u8(out + produced + 16 * k, vsubq_u8(block[k], offset));
      produced += kStep;
      done += kStep;
      previous = block[3];
      continue;
    }
    std::uint64_t removedBits = Bits64(removed);
    if ((AnySet(unusual) || escapedEquals) &&
        !GeneralBlock(text, text + done, text + length, block, removedBits, escaped, escapedEquals))
        [[unlikely]] {
      break;
    }

    std::uint8_t* next = out + produced;
    for (int k = 0; k < 4; ++k) {
      const uint8x16_t decoded =
          vsubq_u8(vsubq_u8(block[k], offset), vandq_u8(escaped[k], escapeOffset));
      next = SqueezeStore16(decoded, static_cast<std::uint32_t>(removedBits >> (16 * k)), next);
    }
    const auto kept = static_cast<std::size_t>(next - (out + produced));

    // The run now reaches the block's last line feed, if it has one.
    if (AnySet(vorrq_u8(vorrq_u8(feeds[0], feeds[1]), vorrq_u8(feeds[2], feeds[3])))) {
      const std::uint64_t lineFeeds = Bits64(feeds);
      const auto afterFeed = static_cast<unsigned>(__builtin_clzll(lineFeeds));
      const std::uint64_t pastFeed = ~(~std::uint64_t{0} >> afterFeed);
      lineStart = done + kStep - afterFeed;
      lineOut =
          produced + kept - static_cast<unsigned>(__builtin_popcountll(pastFeed & ~removedBits));
      doneBound = boundFor(lineStart, lineOut);
    }
    produced += kept;
    done += kStep;
    previous = block[3];
  }
  return FinishPlainLines(DecodeLineNeon, text, length, out, room, lineStart, lineOut);
}

}  // namespace vorl
