// Pieces that the block-at-a-time line kernels of every processor share: the
// pairing of "=" characters into escapes, the end of a line after the blocks,
// and the tables that squeeze removed characters out of a group of eight.
// None of them needs a vector instruction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decode/line_kernel.h"

namespace vorl {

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

static_assert(EscapeCharacters(0b111, false) == 0b101);
static_assert(EscapeCharacters(0b111, true) == 0b010);
static_assert(EscapeCharacters(0b1111, false) == 0b0101);
static_assert(EscapeCharacters(0b1000'0001'0110, false) == 0b1000'0001'0010);
static_assert(EscapeCharacters(~std::uint64_t{0}, false) == 0x5555555555555555u);

// Where a block's characters are "=", CR, LF and zero bytes (bit i: the
// character at block + i, 64 of them).
struct BlockMasks {
  std::uint64_t equals;
  std::uint64_t carriageReturns;
  std::uint64_t lineFeeds;
  std::uint64_t zeros;
};

// The rules that make a line plain, applied one by one to a block of 64
// characters at `block` of the text from `text` to `textEnd`, with the masks
// `masks`: the pairing of runs of "=" (EscapeCharacters), an escape before a
// line end, a carriage return before anything but a line feed, a zero byte,
// an "=" that begins a line followed by "y". `escapedEquals` says that the
// character before the block is an "=" escaped itself. Returns false where
// the block breaks one of them; otherwise sets the escaped characters and the
// removed ones (escapes and line ends) as bit masks, and `escapedEquals` for
// the next block. Reads the text only between `text` and `textEnd`.
inline bool ExactBlockRules(const char* text, const char* block, const char* textEnd,
                            const BlockMasks& masks, std::uint64_t& escapedChars,
                            std::uint64_t& removed, bool& escapedEquals) {
  // Before the text stands, as it were, the line feed that ended a line.
  const char previous = block == text ? '\n' : block[-1];
  const std::uint64_t lineEnds = masks.carriageReturns | masks.lineFeeds;
  const bool escapedFirst = previous == '=' && !escapedEquals;
  const std::uint64_t escapes = EscapeCharacters(masks.equals, escapedFirst);
  escapedChars = (escapes << 1) | static_cast<std::uint64_t>(escapedFirst);
  // An escape before a line end; a carriage return before anything else.
  const std::uint64_t strays =
      ((masks.carriageReturns << 1) | static_cast<std::uint64_t>(previous == '\r')) &
      ~masks.lineFeeds;
  // A zero byte ends the line where it stands: no line that holds one is plain.
  if (((escapedChars & lineEnds) | strays | masks.zeros) != 0) return false;
  // A line that begins with "=y", also where the "=" ends the block before.
  if (escapedFirst && block[0] == 'y' && (block - 1 == text || block[-2] == '\n')) return false;
  std::uint64_t starts =
      masks.equals & ((masks.lineFeeds << 1) | static_cast<std::uint64_t>(previous == '\n'));
  for (; starts != 0; starts &= starts - 1) {
    const char* next = block + __builtin_ctzll(starts) + 1;
    if (next < textEnd && *next == 'y') return false;
  }
  removed = escapes | lineEnds;
  escapedEquals = (masks.equals >> 63) != 0 && (escapes >> 63) == 0;
  return true;
}

// Ends a line of which a kernel has decoded the first `done` characters into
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

// Asks for the text a kilobyte after `at` to be brought into the caches. The
// decoder's text has mostly just been read into its buffer by another thread,
// so little of it is in this core's caches, and the processor's own prefetching
// leaves the plain-lines kernels waiting for it: in profiles of whole runs the
// first use of each block's load took 40% of the kernel's time. A kilobyte
// ahead keeps them fed: in such profiles (a 512 MiB single part) the time in
// the kernel fell by about a fifth with AVX2 and a third with AVX-512; in
// bench/kernel_bench, decoder-from-memory, the AVX-512 kernel went from 7.4 to
// 9.1 GB/s (512 bytes ahead is too few, 2048 no better). A prefetch past the
// end of the text does not fault and costs little; its address is formed as a
// number, as no pointer may point there.
inline void PrefetchAhead(const char* at) {
  constexpr std::uintptr_t kAhead = 1024;
  __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(at) + kAhead));
}

// For the removed characters of a group of eight (bit i: character i), the
// byte shuffle that packs the group's other characters to its front, for a
// group at the start of a 16-byte vector (`first`) and for one in its second
// half (`second`), and how many characters the group keeps. The unused tail
// of a shuffle holds 0x80, which both the x86 byte shuffle and the ARM table
// lookup turn into a zero byte; it lies where the next group is stored.
struct SqueezeTables {
  std::array<std::uint64_t, 256> first{};
  std::array<std::uint64_t, 256> second{};
  std::array<std::uint8_t, 256> kept{};
};

constexpr SqueezeTables MakeSqueezeTables() {
  SqueezeTables tables;
  for (unsigned removed = 0; removed < 256; ++removed) {
    std::uint64_t shuffle = 0;
    unsigned kept = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((removed >> i) & 1) continue;
      shuffle |= std::uint64_t{i} << (8 * kept++);
    }
    tables.kept[removed] = static_cast<std::uint8_t>(kept);
    for (; kept < 8; ++kept) shuffle |= std::uint64_t{0x80} << (8 * kept);
    tables.first[removed] = shuffle;
    tables.second[removed] = shuffle + 0x0808080808080808u;
  }
  return tables;
}

inline constexpr SqueezeTables kSqueeze = MakeSqueezeTables();
static_assert(kSqueeze.first[0] == 0x0706050403020100u);
static_assert(kSqueeze.first[0x01] == 0x8007060504030201u);
static_assert(kSqueeze.first[0x81] == 0x8080060504030201u);
static_assert(kSqueeze.first[0xA5] == 0x8080808006040301u);
static_assert(kSqueeze.second[0] == 0x0F0E0D0C0B0A0908u);
static_assert(kSqueeze.second[0xFF] == 0x8888888888888888u);
static_assert(kSqueeze.kept[0x81] == 6 && kSqueeze.kept[0xFF] == 0 && kSqueeze.kept[0x10] == 7);

// The same for groups of sixteen: for the removed characters of a group (bit
// i: character i), the shuffle that packs the others to its front, 0x80 in
// its unused tail. One read of it packs what two reads of kSqueeze and a
// joining of their halves would. Its 65536 entries (1 MiB) are more than a
// compiler's constant evaluation will make, so they are built on the first
// call, from kSqueeze; a text touches few of them (a group of sixteen seldom
// has more than two characters removed), so those few stay in the caches.
// Null where the memory for them cannot be had: the kernels that use it then
// take the text line by line.
struct alignas(16) WideShuffle {
  std::array<std::uint8_t, 16> index;
};
[[nodiscard]] const WideShuffle* WideSqueeze();

}  // namespace vorl
