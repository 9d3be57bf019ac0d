// The kernels of AVX-512 and VPCLMULQDQ against the reference forms, on a
// processor that the emulator gives both: the line kernel and the
// plain-lines kernel of AVX-512 (VBMI2), and the folding CRC kernels on
// 256-bit and 512-bit registers. The inputs come from fixed seeds and lean
// on what the kernels treat apart: "=", CR, LF, zero bytes, "=y" at a line's
// start, runs of "=", lines at and past the longest plain line, rooms that
// end anywhere, every length of a CRC block. Every input ends at the last
// mapped byte of memory, so a kernel that reads past its end faults, and the
// run ends without its closing line. Prints each family's count of cases and
// failures, and the closing line "N passed, M failed".
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/crc32.h"
#include "decode/line_kernel.h"
#include "decode/plain_lines.h"
#include "decode/x86/crc32_x86.h"
#include "decode/x86/line_kernels_x86.h"
#include "decode/x86/plain_lines_x86.h"
#include "driver/decode_state.h"
#include "tests/emulated_x86/runtime.h"

namespace vorl {

DecodeState decodeState{};

// The block CRC that the program selects, which crc32.cpp calls: the table
// form here, as nothing selects a kernel.
std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return CrcUpdateByTable(crc, data, length);
}

}  // namespace vorl

namespace {

using vorl::LineDecodeResult;
using vorl::PlainLinesResult;

// The end of the memory that boot.S maps: a read past it faults.
std::uint8_t* const kMappedEnd = reinterpret_cast<std::uint8_t*>(std::uintptr_t{1} << 30);
constexpr std::size_t kLargest = 1 << 20;

// `length` bytes that end at kMappedEnd.
char* SpaceAtTheEnd(std::size_t length) { return reinterpret_cast<char*>(kMappedEnd - length); }

struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
  bool OneIn(std::size_t chances) { return Below(chances) == 0; }
};

struct Tally {
  const char* name;
  unsigned long long cases = 0;
  unsigned long long failures = 0;

  void Count(bool good) {
    ++cases;
    if (good) return;
    if (++failures <= 5) {
      WriteText("  failed: ");
      WriteText(name);
      WriteText(", case ");
      WriteNumber(cases);
      WriteText("\n");
    }
  }
};

// A character of a line: mostly any byte, one in `specialsIn` one of those
// that the kernels treat apart.
char LineCharacter(Random& random, std::size_t specialsIn) {
  static constexpr char kSpecials[] = {'=', '=', '=',  '\r',   '\n',   '\0',  'y',
                                       '.', ' ', '\t', '\x2A', '\x13', '\x16'};
  if (random.OneIn(specialsIn)) return kSpecials[random.Below(sizeof kSpecials)];
  return static_cast<char>(random.Next());
}

std::uint8_t expected[kLargest + 64];
std::uint8_t actual[kLargest + 64];

bool LineAgrees(const char* line, std::size_t length) {
  const LineDecodeResult want = vorl::DecodeLineScalar(line, length, expected);
  const LineDecodeResult got = vorl::DecodeLineAvx512(line, length, actual);
  return want.produced == got.produced && want.endedOnEscape == got.endedOnEscape &&
         std::memcmp(expected, actual, want.produced) == 0;
}

void CheckLines(Tally& tally) {
  Random random{0x9E3779B97F4A7C15u};
  // Lines of every length, at three densities of special characters.
  for (const std::size_t specialsIn : {4u, 16u, 64u}) {
    for (std::size_t length = 0; length <= 700; ++length) {
      char* line = SpaceAtTheEnd(length);
      for (std::size_t i = 0; i < length; ++i) line[i] = LineCharacter(random, specialsIn);
      tally.Count(LineAgrees(line, length));
    }
  }
  // One escape at every place of lines up to past three blocks, and two at
  // every pair of places of one that spans three.
  for (std::size_t length = 1; length <= 200; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      char* line = SpaceAtTheEnd(length);
      for (std::size_t i = 0; i < length; ++i) line[i] = static_cast<char>('a' + i % 26);
      line[at] = '=';
      tally.Count(LineAgrees(line, length));
    }
  }
  constexpr std::size_t kPairLength = 130;
  for (std::size_t first = 0; first < kPairLength; ++first) {
    for (std::size_t second = first + 1; second < kPairLength; ++second) {
      char* line = SpaceAtTheEnd(kPairLength);
      for (std::size_t i = 0; i < kPairLength; ++i) line[i] = static_cast<char>(0x80 + i);
      line[first] = '=';
      line[second] = '=';
      tally.Count(LineAgrees(line, kPairLength));
    }
  }
}

// A text of `length` bytes of yEnc-like lines at the end of memory: lines of
// random lengths (one in forty past the longest plain line), ended by CR LF
// or LF, with every exception to a plain line now and then. One character in
// `escapesIn` is an escape.
const char* MakeText(Random& random, std::size_t length, std::size_t escapesIn) {
  char* text = SpaceAtTheEnd(length);
  std::size_t at = 0;
  while (at < length) {
    const std::size_t lineLength =
        random.OneIn(40) ? 4000 + random.Below(200) : 1 + random.Below(300);
    for (std::size_t i = 0; i < lineLength && at < length; ++i) {
      if (random.OneIn(escapesIn)) {
        text[at++] = '=';
        // Mostly an ordinary escaped character; now and then whatever comes.
        if (at < length && !random.OneIn(8))
          text[at++] = static_cast<char>(0x40 + random.Below(64));
      } else {
        text[at++] = LineCharacter(random, 4 * escapesIn);
      }
    }
    if (at < length && random.OneIn(30)) text[at - 1] = '=';  // an escape before the line end
    if (at < length && random.OneIn(3)) text[at++] = '\r';
    if (at < length) text[at++] = '\n';
    if (at + 2 < length && random.OneIn(50)) {  // a keyword line's start
      text[at++] = '=';
      text[at++] = 'y';
    }
  }
  return text;
}

// The kernel against the reference, and no byte written past the room.
bool PlainLinesAgree(const char* text, std::size_t length, std::size_t room) {
  constexpr std::uint8_t kGuard = 0xA5;
  std::memset(actual, kGuard, room + 64);
  const PlainLinesResult want = vorl::DecodePlainLinesScalar(text, length, expected, room);
  const PlainLinesResult got = vorl::DecodePlainLinesAvx512(text, length, actual, room);
  bool guardKept = true;
  for (std::size_t i = room; i < room + 64; ++i) guardKept = guardKept && actual[i] == kGuard;
  return want.consumed == got.consumed && want.produced == got.produced &&
         std::memcmp(expected, actual, want.produced) == 0 && guardKept;
}

void CheckPlainLines(Tally& tally) {
  Random random{0xD1B54A32D192ED03u};
  for (int round = 0; round < 1500; ++round) {
    const std::size_t length = random.OneIn(10) ? 20000 + random.Below(40000) : random.Below(3000);
    const std::size_t escapesIn = round % 3 == 0 ? 5 : round % 3 == 1 ? 60 : 1000;
    const char* text = MakeText(random, length, escapesIn);
    // A room for all of it, and rooms that end anywhere, down to none.
    for (int call = 0; call < 4; ++call) {
      const std::size_t room = call == 0 ? length : random.Below(length + 1);
      tally.Count(PlainLinesAgree(text, length, room));
    }
    // Calls that begin where an earlier one might have stopped.
    for (int call = 0; call < 4 && length > 0; ++call) {
      const std::size_t start = random.Below(length);
      tally.Count(PlainLinesAgree(text + start, length - start, length - start));
    }
  }
  // A megabyte of ordinary lines, as the body decoder is given them.
  Random lines{0x2545F4914F6CDD1Du};
  const char* text = MakeText(lines, kLargest, 70);
  tally.Count(PlainLinesAgree(text, kLargest, kLargest));
}

// Both folding kernels against the table, from `crc`.
void CheckCrcOf(Tally& tally, std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  const std::uint32_t want = vorl::CrcUpdateByTable(crc, data, length);
  tally.Count(vorl::CrcUpdateVpclmul(crc, data, length) == want);
  tally.Count(vorl::CrcUpdateVpclmul512(crc, data, length) == want);
}

void CheckCrc(Tally& tally) {
  Random random{0xA0761D6478BD642Fu};
  std::uint8_t* const data = kMappedEnd - kLargest;
  for (std::size_t i = 0; i < kLargest; ++i) {
    data[i] = static_cast<std::uint8_t>(random.Next());
  }
  // Every length to past the wide form's shortest run, each ending at its
  // own distance from the end of memory, then long blocks.
  for (std::size_t length = 0; length <= 2100; ++length) {
    CheckCrcOf(tally, static_cast<std::uint32_t>(random.Next()), kMappedEnd - length - length % 64,
               length);
  }
  for (const std::size_t length : {std::size_t{4096}, std::size_t{65536} + 17, kLargest}) {
    CheckCrcOf(tally, 0xFFFFFFFFu, kMappedEnd - length, length);
  }
  // The check value of "123456789".
  std::uint8_t* const digits = kMappedEnd - 9;
  std::memcpy(digits, "123456789", 9);
  tally.Count(~vorl::CrcUpdateVpclmul(0xFFFFFFFFu, digits, 9) == 0xCBF43926u);
  tally.Count(~vorl::CrcUpdateVpclmul512(0xFFFFFFFFu, digits, 9) == 0xCBF43926u);
}

// Whether the processor has what the kernels need, as the program asks.
bool ProcessorHasTheKernels() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vbmi2") != 0 && __builtin_cpu_supports("popcnt") != 0 &&
         __builtin_cpu_supports("vpclmulqdq") != 0 && __builtin_cpu_supports("pclmul") != 0;
}

}  // namespace

extern "C" void RunChecks() {
  if (!ProcessorHasTheKernels()) {
    WriteText("the processor lacks AVX-512 (VBMI2) or VPCLMULQDQ\n0 passed, 1 failed\n");
    return;
  }
  Tally tallies[] = {{"line kernel"}, {"plain-lines kernel"}, {"CRC kernels"}};
  void (*const checks[])(Tally&) = {CheckLines, CheckPlainLines, CheckCrc};
  unsigned long long passed = 0;
  unsigned long long failed = 0;
  for (std::size_t i = 0; i < sizeof checks / sizeof checks[0]; ++i) {
    checks[i](tallies[i]);
    WriteText(tallies[i].name);
    WriteText(": ");
    WriteNumber(tallies[i].cases);
    WriteText(" cases, ");
    WriteNumber(tallies[i].failures);
    WriteText(" failed\n");
    passed += tallies[i].cases - tallies[i].failures;
    failed += tallies[i].failures;
  }
  WriteNumber(passed);
  WriteText(" passed, ");
  WriteNumber(failed);
  WriteText(" failed\n");
}
