#include "decode/line_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace vorl {
namespace {

struct Decoded {
  std::vector<std::uint8_t> bytes;
  bool endedOnEscape = false;
};

// The rule written out once more, as plainly as possible.
Decoded Reference(const std::string& line) {
  Decoded decoded;
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto c = static_cast<std::uint8_t>(line[i]);
    if (c == '=') {
      if (i + 1 == line.size()) {
        decoded.endedOnEscape = true;
        break;
      }
      c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(line[++i]) - 64);
    }
    decoded.bytes.push_back(static_cast<std::uint8_t>(c - 42));
  }
  return decoded;
}

// Decodes a copy of `line` held in a buffer of exactly its length into an output
// of exactly that room, so that AddressSanitizer reports any access beyond either.
Decoded Decode(const std::string& line) {
  auto in = std::make_unique<char[]>(line.size());
  if (!line.empty()) std::memcpy(in.get(), line.data(), line.size());
  auto out = std::make_unique<std::uint8_t[]>(line.size());
  const LineDecodeResult result = DecodeLineScalar(in.get(), line.size(), out.get());
  EXPECT_LE(result.produced, line.size());
  Decoded decoded;
  decoded.bytes.assign(out.get(), out.get() + std::min(result.produced, line.size()));
  decoded.endedOnEscape = result.endedOnEscape;
  return decoded;
}

TEST(DecodeLineScalar, Cases) {
  struct Case {
    std::string line;
    std::vector<std::uint8_t> bytes;
    bool endedOnEscape;
  };
  const Case cases[] = {
      {"==", {0xD3}, false},
      {"=J", {224}, false},
      {"*", {0}, false},
      {" ", {246}, false},
      {"", {}, false},
      {"[\\]^_`abc", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, false},
      {"=@", {214}, false},
      {"=}", {19}, false},
      {"=", {}, true},
      {"ab=", {'a' - 42, 'b' - 42}, true},
      {"a==", {'a' - 42, 0xD3}, false},
      {"a===", {'a' - 42, 0xD3}, true},
      {"=J=", {224}, true},
      // Only "=" is special: "." at the start, tabs and blanks decode plainly.
      {".\t =n", {4, 223, 246, 4}, false},
  };
  for (const Case& c : cases) {
    const Decoded decoded = Decode(c.line);
    EXPECT_EQ(decoded.bytes, c.bytes) << test::AsLiteral(c.line);
    EXPECT_EQ(decoded.endedOnEscape, c.endedOnEscape) << test::AsLiteral(c.line);
  }
}

TEST(DecodeLineScalar, EveryByteValue) {
  // Each value alone, and all of them in one line long enough for every vector width.
  std::string all;
  for (int c = 0; c < 256; ++c) {
    if (c == '=') continue;
    all += static_cast<char>(c);
    const Decoded plain = Decode(std::string(1, static_cast<char>(c)));
    ASSERT_EQ(plain.bytes.size(), 1u) << "character " << c;
    EXPECT_EQ(plain.bytes[0], static_cast<std::uint8_t>(c - 42)) << "character " << c;
    EXPECT_FALSE(plain.endedOnEscape);
  }
  std::string allEscaped;
  for (int e = 0; e < 256; ++e) {
    allEscaped += '=';
    allEscaped += static_cast<char>(e);
    const Decoded escaped = Decode(std::string{'=', static_cast<char>(e)});
    ASSERT_EQ(escaped.bytes.size(), 1u) << "escaped character " << e;
    EXPECT_EQ(escaped.bytes[0], static_cast<std::uint8_t>(e - 106)) << "escaped character " << e;
    EXPECT_FALSE(escaped.endedOnEscape);
  }
  EXPECT_EQ(Decode(all).bytes, Reference(all).bytes);
  EXPECT_EQ(Decode(allEscaped).bytes, Reference(allEscaped).bytes);
}

TEST(DecodeLineScalar, EscapeAtEveryPositionOfEveryLength) {
  const std::string data = test::SeededBytes(400, 99);
  for (std::size_t length = 1; length <= 300; ++length) {
    std::string base = data.substr(0, length);
    for (char& c : base) {
      if (c == '=') c = 'q';
    }
    ASSERT_EQ(Decode(base).bytes, Reference(base).bytes) << "seed 99, length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string line = base;
      line[at] = '=';
      const Decoded decoded = Decode(line);
      const Decoded expected = Reference(line);
      ASSERT_EQ(decoded.bytes, expected.bytes)
          << "seed 99, length " << length << ", escape at " << at;
      ASSERT_EQ(decoded.endedOnEscape, expected.endedOnEscape)
          << "seed 99, length " << length << ", escape at " << at;
    }
  }
}

TEST(DecodeLineScalar, DenseEscapes) {
  // Seeded lines in which about every third character is "=", runs of them included.
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::string line = test::SeededBytes(seed * 3, seed);
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (static_cast<std::uint8_t>(line[i]) % 3 == 0) line[i] = '=';
    }
    const Decoded decoded = Decode(line);
    const Decoded expected = Reference(line);
    EXPECT_EQ(decoded.bytes, expected.bytes) << "seed " << seed << ", length " << line.size();
    EXPECT_EQ(decoded.endedOnEscape, expected.endedOnEscape)
        << "seed " << seed << ", length " << line.size();
  }
}

}  // namespace
}  // namespace vorl
