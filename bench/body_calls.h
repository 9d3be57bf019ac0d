// What the kernel benchmarks share: a fixed sequence of random words, and the
// calls that the body decoder makes of the kernels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "decode/line_kernel.h"
#include "decode/plain_lines.h"

namespace vorl::bench {

// SplitMix64: a fixed sequence on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t word = state_ += 0x9E3779B97F4A7C15ull;
    word = (word ^ (word >> 30)) * 0xBF58476D1CE4E5B9ull;
    word = (word ^ (word >> 27)) * 0x94D049BB133111EBull;
    return word ^ (word >> 31);
  }

 private:
  std::uint64_t state_;
};

// Decodes the line at `at`, of the `length` characters left, on its own into
// `line`, as the body decoder does a line that does not fit its room: sets
// `piece` to its characters with its line end and `produced` to its decoded
// bytes, or returns false where it has no line feed.
inline bool DecodeLineAlone(const char* at, std::size_t length, std::uint8_t* line,
                            std::size_t& piece, std::size_t& produced) {
  const void* lineFeed = std::memchr(at, '\n', length);
  if (lineFeed == nullptr) return false;
  piece = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - at) + 1;
  const std::size_t characters = piece - (piece >= 2 && at[piece - 2] == '\r' ? 2 : 1);
  produced = DecodeLine(at, characters, line).produced;
  return true;
}

// Where the next step of decoding a body put its bytes.
enum class Step { kNoLineFeed, kRun, kLineAlone };

// The next step of decoding the text at `at` (`length` characters left), as
// the body decoder takes it: a run of plain lines decoded into the `room`
// bytes at `to`, or, where not one whole line fits there, the next line
// decoded on its own into `line` (DecodeLineAlone). Sets `consumed` to the
// characters taken and `produced` to the bytes decoded.
inline Step DecodeNextStep(const char* at, std::size_t length, std::uint8_t* to, std::size_t room,
                           std::uint8_t* line, std::size_t& consumed, std::size_t& produced) {
  const PlainLinesResult run = DecodePlainLines(at, length, to, room);
  if (run.consumed > 0) {
    consumed = run.consumed;
    produced = run.produced;
    return Step::kRun;
  }
  return DecodeLineAlone(at, length, line, consumed, produced) ? Step::kLineAlone
                                                               : Step::kNoLineFeed;
}

// Decodes `text` as the body decoder does: runs of plain lines into a block
// of 4096 bytes (`block`), each call with the room that the block has left,
// and the line that does not fit that room decoded on its own into `line`
// (room for the longest line of the text) and copied in. Calls `passOn()`
// each time the block is full. Returns the bytes decoded, or 0 where a line
// has no line feed.
template <typename PassOn>
std::size_t DecodeAsTheBodyDecoder(const std::string& text, std::uint8_t* block, std::uint8_t* line,
                                   PassOn&& passOn) {
  constexpr std::size_t kRoom = 4096;
  std::size_t done = 0;
  std::size_t decoded = 0;
  std::size_t pending = 0;
  while (done < text.size()) {
    std::size_t piece;
    std::size_t produced;
    const Step step = DecodeNextStep(text.data() + done, text.size() - done, block + pending,
                                     kRoom - pending, line, piece, produced);
    if (step == Step::kNoLineFeed) return 0;
    done += piece;
    if (step == Step::kRun) {
      pending += produced;
    } else {
      // The line that does not fit: to the end of the block, the rest after it.
      const std::size_t first = std::min(produced, kRoom - pending);
      std::memcpy(block + pending, line, first);
      if (pending + first == kRoom) {
        decoded += kRoom;
        passOn();
        pending = 0;
      } else {
        pending += first;
      }
      std::memcpy(block + pending, line + first, produced - first);
      pending += produced - first;
    }
    if (pending == kRoom) {
      decoded += kRoom;
      passOn();
      pending = 0;
    }
  }
  return decoded + pending;
}

// Decodes `text` in windows of `window` bytes (a multiple of 4096), as the
// body decoder calls the kernels now: each run of plain lines into the room
// that the window has left after the bytes pending, every whole block of 4096
// bytes then passed on (`passOn(block)`), and the next window where the last
// whole block ended, with the bytes left over at its start. The output goes
// on through `out` (`outSize` bytes, room for the whole text, which no window
// passes), as it does through the DesFile's buffer. The line that does not
// fit the window is decoded on its own into `line` and copied in. Returns the
// bytes decoded, or 0 where a line has no line feed.
template <typename PassOn>
std::size_t DecodeInWindows(const std::string& text, std::size_t window, std::uint8_t* out,
                            std::size_t outSize, std::uint8_t* line, PassOn&& passOn) {
  constexpr std::size_t kBlock = 4096;
  std::size_t done = 0;
  std::uint8_t* block = out;
  std::size_t pending = 0;
  const auto passFullBlocks = [&] {
    while (pending >= kBlock) {
      passOn(block);
      block += kBlock;
      pending -= kBlock;
    }
  };
  while (done < text.size()) {
    const std::size_t room = std::min(window, outSize - static_cast<std::size_t>(block - out));
    std::size_t piece;
    std::size_t produced;
    const Step step = DecodeNextStep(text.data() + done, text.size() - done, block + pending,
                                     room - pending, line, piece, produced);
    if (step == Step::kNoLineFeed) return 0;
    done += piece;
    // The output runs on in one piece, so the line alone's copy needs no split.
    if (step == Step::kLineAlone) std::memcpy(block + pending, line, produced);
    pending += produced;
    passFullBlocks();
  }
  return static_cast<std::size_t>(block - out) + pending;
}

}  // namespace vorl::bench
