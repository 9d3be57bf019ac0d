#include "decode/line_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl {
namespace {

struct Decoded {
  std::vector<std::uint8_t> bytes;
  bool endedOnEscape = false;
};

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

// The bytes of `data` as a vector, to compare with what a line decodes to.
std::vector<std::uint8_t> BytesOf(std::string_view data) { return {data.begin(), data.end()}; }

// Encodes `data` as one line with the test encoder (escaping the bytes that
// `escapeAlso` marks as well), decodes it, and checks that the data come back;
// then the same line with a lone "=" added, which must end on the escape.
testing::AssertionResult RoundTrips(std::string_view data, std::string_view escapeAlso = {}) {
  const std::string line = test::EncodeLine(data, escapeAlso);
  for (const bool loneEscape : {false, true}) {
    const Decoded decoded = Decode(loneEscape ? line + "=" : line);
    if (decoded.bytes != BytesOf(data) || decoded.endedOnEscape != loneEscape) {
      return testing::AssertionFailure()
             << "line " << test::AsLiteral(line) << (loneEscape ? " with a lone = added" : "")
             << " decodes to " << decoded.bytes.size() << " bytes, endedOnEscape "
             << decoded.endedOnEscape << "; the data are " << test::AsLiteral(data);
    }
  }
  return testing::AssertionSuccess();
}

TEST(DecodeLineScalar, EveryByteValue) {
  // Each character alone, plain and escaped; then every byte value in one line
  // long enough for every vector width, plain where it may be and all escaped.
  for (int c = 0; c < 256; ++c) {
    if (c != '=') {
      const Decoded plain = Decode(std::string(1, static_cast<char>(c)));
      ASSERT_EQ(plain.bytes.size(), 1u) << "character " << c;
      EXPECT_EQ(plain.bytes[0], static_cast<std::uint8_t>(c - 42)) << "character " << c;
      EXPECT_FALSE(plain.endedOnEscape);
    }
    const Decoded escaped = Decode(std::string{'=', static_cast<char>(c)});
    ASSERT_EQ(escaped.bytes.size(), 1u) << "escaped character " << c;
    EXPECT_EQ(escaped.bytes[0], static_cast<std::uint8_t>(c - 106)) << "escaped character " << c;
    EXPECT_FALSE(escaped.endedOnEscape);
  }
  std::string all;
  for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  EXPECT_TRUE(RoundTrips(all));
  EXPECT_TRUE(RoundTrips(all, std::string(all.size(), '\1')));
}

TEST(DecodeLineScalar, EscapeAtEveryPositionOfEveryLength) {
  const std::string data = test::SeededBytes(300, 99);
  for (std::size_t length = 0; length <= 300; ++length) {
    const std::string_view piece(data.data(), length);
    ASSERT_TRUE(RoundTrips(piece)) << "seed 99, length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string escapeAlso(length, '\0');
      escapeAlso[at] = '\1';
      ASSERT_TRUE(RoundTrips(piece, escapeAlso))
          << "seed 99, length " << length << ", escape at " << at;
    }
  }
}

TEST(DecodeLineScalar, DenseEscapesAndRunsOfEqualsSigns) {
  // About every third byte escaped, and every fifth byte 0xD3, which is
  // written "==": escaped ones stand in runs of "=".
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::string data = test::SeededBytes(seed * 3, seed);
    std::string escapeAlso = test::SeededBytes(data.size(), seed + 1000);
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (i % 5 == 0) data[i] = static_cast<char>(0xD3);
      escapeAlso[i] = static_cast<char>(static_cast<std::uint8_t>(escapeAlso[i]) % 3 == 0);
    }
    EXPECT_TRUE(RoundTrips(data, escapeAlso)) << "seed " << seed << ", length " << data.size();
  }
}

}  // namespace
}  // namespace vorl
