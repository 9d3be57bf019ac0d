// Runs of plain lines decode exactly as the decoder's own line-by-line reading
// would decode them, and a run stops only where a line is not plain or does not
// fit: checked for every kernel against rules written out here independently.
#include "decode/plain_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decode/line_kernel.h"
#include "tests/support/kernels.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

// The characters of the line that starts `text` without its end, and the
// length of its piece; false when no line feed comes within a piece.
bool SplitLine(std::string_view text, std::string_view& characters, std::size_t& pieceLength) {
  const std::size_t lineFeed = text.substr(0, kLongestPlainLine).find('\n');
  if (lineFeed == std::string_view::npos) return false;
  pieceLength = lineFeed + 1;
  characters = text.substr(0, lineFeed);
  if (!characters.empty() && characters.back() == '\r') characters.remove_suffix(1);
  return true;
}

bool EndsWithLoneEscape(std::string_view characters) {
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] == '=' && ++i == characters.size()) return true;
  }
  return false;
}

bool IsPlain(std::string_view characters) {
  return characters.find('\r') == std::string_view::npos &&
         characters.find('\0') == std::string_view::npos && characters.substr(0, 2) != "=y" &&
         !EndsWithLoneEscape(characters);
}

// Text dense with what makes a line not plain: escapes at line ends, stray
// carriage returns, "=y" at line starts, long lines.
std::string Text(std::uint32_t seed, std::size_t length) {
  std::string text = test::SeededBytes(length, seed);
  const std::string bytes = test::SeededBytes(length, seed + 1000);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto pick = static_cast<unsigned char>(bytes[i]);
    if (text[i] == '\0' && seed % 2 == 1) text[i] = 'z';
    if (pick < 6)
      text[i] = '\n';
    else if (pick < 9)
      text[i] = '=';
    else if (pick == 9 && seed % 3 == 0)
      text[i] = '\r';
    else if (pick == 10 && i + 2 < text.size())
      text.replace(i, 2, "\r\n");
    else if (pick == 11 && i + 3 < text.size())
      text.replace(i, 3, "\n=y");
  }
  if (seed % 4 == 0) text.replace(text.size() / 2, 1, std::string(kLongestPlainLine + 5, 'a'));
  return text;
}

using PlainLinesTest = test::KernelTest<LineKernel>;

TEST_P(PlainLinesTest, RunsDecodeAsSingleLinesAndStopWhereTheyMust) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const std::string text = Text(seed, 3000 + seed * 211);
    for (const std::size_t room :
         {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{4096}, text.size()}) {
      std::vector<std::uint8_t> out(room + 1, 0xAB);
      const PlainLinesResult run = DecodePlainLines(text.data(), text.size(), out.data(), room);
      ASSERT_EQ(out[room], 0xAB) << "seed " << seed << ": wrote past the room";

      // Decode the same lines one at a time with the reference kernel.
      std::string_view rest(text);
      std::size_t consumed = 0;
      std::vector<std::uint8_t> expected;
      std::string_view characters;
      std::size_t pieceLength = 0;
      while (SplitLine(rest, characters, pieceLength) && IsPlain(characters) &&
             characters.size() <= room - expected.size()) {
        std::vector<std::uint8_t> line(characters.size());
        const LineDecodeResult decoded =
            DecodeLineScalar(characters.data(), characters.size(), line.data());
        expected.insert(expected.end(), line.begin(), line.begin() + decoded.produced);
        consumed += pieceLength;
        rest.remove_prefix(pieceLength);
      }
      ASSERT_EQ(run.consumed, consumed) << "seed " << seed << ", room " << room;
      ASSERT_EQ(run.produced, expected.size()) << "seed " << seed << ", room " << room;
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
          << "seed " << seed << ", room " << room;
    }
  }
}

TEST_P(PlainLinesTest, KeywordLinesAndLoneEscapesEndARun) {
  struct Case {
    std::string text;
    std::size_t consumed;
  };
  const Case cases[] = {
      {"abc\r\ndef\n", 9},  {"abc\r\n=yend size=3\r\n", 5},
      {"ab=\r\ncd\r\n", 0}, {"ab==\r\ncd\r\n", 10},
      {"a\rb\r\nc\r\n", 0}, {"abc", 0},
      {"abc\r\nde", 5},     {"\r\n\n\r\n", 5},
      {"=ybegin x\r\n", 0}, {"=Yend\r\n", 7},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(c.text.size() + 1);
    EXPECT_EQ(DecodePlainLines(c.text.data(), c.text.size(), out.data(), c.text.size()).consumed,
              c.consumed)
        << test::AsLiteral(c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PlainLinesTest, testing::ValuesIn(SupportedKernels()),
                         test::KernelParamName());

}  // namespace
}  // namespace vorl
