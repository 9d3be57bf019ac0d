// Every line kernel this machine runs, against the reference, bit for bit: on
// random lines of every length, every byte value, escapes at every place and in
// runs, lines that end on an escape, lines laid against an unmapped page, and
// long lines at several escape densities.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode/line_kernel.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/kernels.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

// Compares what the active kernel made of `line` (decoded into `out`, room for
// line.size() bytes) with what the reference makes of it.
testing::AssertionResult MatchesReference(std::string_view line, const LineDecodeResult& result,
                                          const std::uint8_t* out) {
  std::vector<std::uint8_t> expected(line.size() + 1);
  const LineDecodeResult reference = DecodeLineScalar(line.data(), line.size(), expected.data());
  const auto describe = [&]() {
    std::string text = "line of length " + std::to_string(line.size());
    if (line.size() <= 160) text.append(" ").append(test::AsLiteral(line));
    return text;
  };
  if (result.produced != reference.produced || result.endedOnEscape != reference.endedOnEscape) {
    return testing::AssertionFailure()
           << describe() << ": produced " << result.produced << ", endedOnEscape "
           << result.endedOnEscape << "; the reference " << reference.produced << ", "
           << reference.endedOnEscape;
  }
  for (std::size_t i = 0; i < reference.produced; ++i) {
    if (out[i] != expected[i]) {
      return testing::AssertionFailure() << describe() << ": output byte " << i << " is "
                                         << int{out[i]} << ", the reference " << int{expected[i]};
    }
  }
  return testing::AssertionSuccess();
}

// Runs the active kernel on a copy of `line` in a buffer of exactly its size
// (AddressSanitizer sees any read past it) into an output followed by canary
// bytes that must survive (any write past `length` shows).
testing::AssertionResult DecodesLikeReference(std::string_view line) {
  constexpr std::size_t kCanary = 64;
  constexpr std::uint8_t kCanaryByte = 0xA5;
  auto in = std::make_unique<char[]>(line.size());
  if (!line.empty()) std::memcpy(in.get(), line.data(), line.size());
  std::vector<std::uint8_t> out(line.size() + kCanary, kCanaryByte);
  const LineDecodeResult result = DecodeLine(in.get(), line.size(), out.data());
  for (std::size_t i = line.size(); i < out.size(); ++i) {
    if (out[i] != kCanaryByte) {
      return testing::AssertionFailure()
             << "line of length " << line.size() << ": the kernel wrote output byte " << i;
    }
  }
  return MatchesReference(line, result, out.data());
}

// Seeded characters with no "=" in them.
std::string PlainCharacters(std::size_t length, std::uint32_t seed) {
  std::string text = test::SeededBytes(length, seed);
  for (char& c : text) {
    if (c == '=') c = '>';
  }
  return text;
}

// A seeded line of `length` characters in which about `escapesIn256` of every
// 256 decoded bytes are written as "=" and a byte (any byte, "=" included);
// the last pair may be cut, leaving a lone "=" at the end.
std::string LineWithEscapes(std::size_t length, unsigned escapesIn256, std::uint32_t seed) {
  const std::string random = test::SeededBytes(2 * length, seed);
  std::string line;
  for (std::size_t i = 0; line.size() < length; ++i) {
    const auto choice = static_cast<std::uint8_t>(random[2 * i]);
    const char c = random[2 * i + 1];
    if (choice < escapesIn256) {
      line += '=';
      line += c;
    } else {
      line += c == '=' ? '>' : c;
    }
  }
  line.resize(length);
  return line;
}

using LineKernelDifferential = test::KernelTest<LineKernel>;

TEST_P(LineKernelDifferential, RandomLinesOfEveryLength) {
  // Raw seeded bytes hold "=" about once in 256; the escape-rich lines hold
  // escapes often enough to meet every block boundary.
  for (std::size_t length = 0; length <= 400; ++length) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      ASSERT_TRUE(DecodesLikeReference(test::SeededBytes(length, seed)))
          << "seeded bytes, seed " << seed;
      ASSERT_TRUE(DecodesLikeReference(LineWithEscapes(length, 40, seed)))
          << "escapes 40 in 256, seed " << seed;
    }
  }
}

TEST_P(LineKernelDifferential, EveryByteValuePlainAndEscaped) {
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    // Long enough for whole blocks of every kernel and a remainder.
    ASSERT_TRUE(DecodesLikeReference(std::string(77, c))) << "character " << value;
    std::string escaped;
    for (int i = 0; i < 40; ++i) escaped += std::string{'=', c};
    ASSERT_TRUE(DecodesLikeReference(escaped)) << "escaped character " << value;
    ASSERT_TRUE(DecodesLikeReference("x" + escaped)) << "escaped character " << value;
  }
  std::string all;
  for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  EXPECT_TRUE(DecodesLikeReference(all + all));
}

TEST_P(LineKernelDifferential, EscapeAtEveryPosition) {
  for (std::size_t length = 1; length <= 200; ++length) {
    const std::string base = PlainCharacters(length, 7);
    for (std::size_t at = 0; at < length; ++at) {
      std::string line = base;
      line[at] = '=';
      ASSERT_TRUE(DecodesLikeReference(line)) << "seed 7, escape at " << at;
    }
  }
}

TEST_P(LineKernelDifferential, TwoEscapesAtEveryPairOfPositions) {
  constexpr std::size_t kLength = 70;
  const std::string base = PlainCharacters(kLength, 8);
  for (std::size_t first = 0; first < kLength; ++first) {
    for (std::size_t second = first + 1; second < kLength; ++second) {
      std::string line = base;
      line[first] = '=';
      line[second] = '=';
      ASSERT_TRUE(DecodesLikeReference(line))
          << "seed 8, escapes at " << first << " and " << second;
    }
  }
}

TEST_P(LineKernelDifferential, EverySetOfEscapesInSixteenCharacters) {
  // Escape characters never stand side by side, so within 16 characters there
  // are 2584 ways to place them; each goes at the start, across the middle and
  // at the end of a 32-character block and into the 16 after it.
  const std::string base = PlainCharacters(48, 12);
  for (std::uint32_t escapes = 0; escapes < (1u << 16); ++escapes) {
    if ((escapes & (escapes << 1)) != 0) continue;
    for (const std::size_t offset :
         {std::size_t{0}, std::size_t{8}, std::size_t{16}, std::size_t{32}}) {
      std::string line = base;
      for (std::size_t bit = 0; bit < 16; ++bit) {
        if ((escapes >> bit) & 1) line[offset + bit] = '=';
      }
      ASSERT_TRUE(DecodesLikeReference(line))
          << "seed 12, escapes 0x" << std::hex << escapes << " at " << std::dec << offset;
    }
  }
}

TEST_P(LineKernelDifferential, RunsOfEqualsSigns) {
  // A run pairs from its start, so its length and its end decide everything:
  // runs that end the line, and runs followed by one or five more characters.
  for (std::size_t run = 1; run <= 100; ++run) {
    for (std::size_t start = 0; start <= 40; ++start) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        const std::string line =
            PlainCharacters(start, 9) + std::string(run, '=') + PlainCharacters(after, 10);
        ASSERT_TRUE(DecodesLikeReference(line))
            << "run of " << run << " at " << start << ", " << after << " after";
      }
    }
  }
}

TEST_P(LineKernelDifferential, LoneEscapeAtTheEnd) {
  for (std::size_t length = 1; length <= 300; ++length) {
    std::string line = PlainCharacters(length, 11);
    line.back() = '=';
    ASSERT_TRUE(DecodesLikeReference(line));
    // The same end after an escaped character: "x=a=" stops, "x==" does not.
    if (length >= 3) {
      line[length - 3] = '=';
      ASSERT_TRUE(DecodesLikeReference(line));
      line[length - 2] = '=';
      ASSERT_TRUE(DecodesLikeReference(line));
    }
  }
}

TEST_P(LineKernelDifferential, LongLinesAtEscapeDensities) {
  struct Density {
    unsigned escapesIn256;
    const char* name;
  };
  const Density densities[] = {{0, "0%"}, {4, "1.6%"}, {128, "50%"}, {256, "100%"}};
  for (const Density& density : densities) {
    for (const std::size_t length :
         {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{100003}}) {
      for (std::uint32_t seed = 20; seed < 24; ++seed) {
        ASSERT_TRUE(DecodesLikeReference(LineWithEscapes(length, density.escapesIn256, seed)))
            << density.name << " escapes, seed " << seed;
      }
    }
  }
}

TEST_P(LineKernelDifferential, LinesAndOutputAgainstAnUnmappedPage) {
  // One page each.
  test::GuardedBuffer input(1);
  test::GuardedBuffer output(1);
  ASSERT_TRUE(input.ok() && output.ok());
  for (std::size_t length = 0; length <= 300; ++length) {
    std::vector<std::string> lines = {PlainCharacters(length, 30), LineWithEscapes(length, 40, 31),
                                      LineWithEscapes(length, 256, 32)};
    if (length > 0) {
      std::string endsOnEscape = PlainCharacters(length, 33);
      endsOnEscape.back() = '=';
      lines.push_back(endsOnEscape);
    }
    for (const std::string& line : lines) {
      char* in = reinterpret_cast<char*>(input.EndingAtGuard(length));
      if (length > 0) std::memcpy(in, line.data(), length);
      std::uint8_t* out = output.EndingAtGuard(length);
      const LineDecodeResult result = DecodeLine(in, length, out);
      ASSERT_TRUE(MatchesReference(line, result, out));
    }
  }
  // A line that fills the whole page.
  const std::string line = LineWithEscapes(input.capacity(), 4, 34);
  char* in = reinterpret_cast<char*>(input.EndingAtGuard(line.size()));
  std::memcpy(in, line.data(), line.size());
  std::uint8_t* out = output.EndingAtGuard(line.size());
  EXPECT_TRUE(MatchesReference(line, DecodeLine(in, line.size(), out), out));
}

INSTANTIATE_TEST_SUITE_P(Kernels, LineKernelDifferential, testing::ValuesIn(SupportedKernels()),
                         test::KernelParamName());

}  // namespace
}  // namespace vorl
