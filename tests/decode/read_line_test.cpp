#include "decode/read_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/io_buffer.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::AsLiteral;
using test::ScratchDir;
using test::WriteFile;

// Every line ReadLine gives for `content` with `bound`, until it reports the end.
std::vector<std::string> ReadAllLines(const std::string& content, int bound) {
  ScratchDir scratch;
  const std::string path = scratch / "lines.txt";
  WriteFile(path, content);
  File file;
  EXPECT_EQ(File::OpenRead(path.c_str(), file), 0);
  std::vector<char> buffer(static_cast<std::size_t>(bound));
  std::vector<std::string> lines;
  // A generous cap keeps a reader that never reports the end from hanging the suite.
  for (int i = 0; i < 100000; ++i) {
    char* line = ReadLine(buffer.data(), bound, file);
    if (line == nullptr) return lines;
    EXPECT_EQ(line, buffer.data());
    lines.emplace_back(line);
  }
  ADD_FAILURE() << "no end of input reported";
  return lines;
}

using Pieces = std::vector<std::string>;

// Every piece ReadPiece gives with pieces of at most `maxLength` bytes, until
// it reports the end; each piece's text length must match its first zero.
Pieces ReadAllPieces(File& file, std::size_t maxLength) {
  Pieces pieces;
  Piece piece;
  while (ReadPiece(maxLength, file, piece)) {
    pieces.emplace_back(piece.data, piece.length);
    const std::size_t zero = pieces.back().find('\0');
    EXPECT_EQ(piece.textLength, zero == std::string::npos ? piece.length : zero)
        << "piece " << pieces.size() - 1;
  }
  return pieces;
}

Pieces PiecesOf(const std::string& content, std::size_t maxLength) {
  ScratchDir scratch;
  const std::string path = scratch / "pieces.txt";
  WriteFile(path, content);
  File file;
  EXPECT_EQ(File::OpenRead(path.c_str(), file), 0);
  Pieces pieces = ReadAllPieces(file, maxLength);
  EXPECT_EQ(file.ReadErrno(), 0);
  Piece piece;
  EXPECT_FALSE(ReadPiece(maxLength, file, piece)) << "the end stays the end";
  return pieces;
}

// Pieces keep their line ends and zero bytes: they are what fgets stores.
TEST(ReadPiece, CutsAfterALineFeedOrAtTheBound) {
  struct Case {
    const char* label;
    std::string content;
    std::size_t maxLength;
    Pieces expected;
  };
  const Case cases[] = {
      {"KeepsLineEnds", "ab\ncd\r\n\n\r\nlast", 99, {"ab\n", "cd\r\n", "\n", "\r\n", "last"}},
      {"SplitsAtTheBound", "abcdefg\nabc\nxy", 3, {"abc", "def", "g\n", "abc", "\n", "xy"}},
      {"SmallestBound", "a\nb", 1, {"a", "\n", "b"}},
      {"EmptyFile", "", 15, {}},
      {"ReadsPastZeroBytes", std::string("a\0b\nc", 5), 15, {std::string("a\0b\n", 4), "c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PiecesOf(c.content, c.maxLength), c.expected) << c.label;
  }
}

TEST(ReadPiece, ReportsAFailedRead) {
  ScratchDir scratch;
  const std::string path = scratch / "out.txt";
  File file;
  ASSERT_EQ(File::CreateWrite(path.c_str(), file), 0);
  ASSERT_EQ(file.Write("data\n", 5), 0);
  Piece piece;

  EXPECT_FALSE(ReadPiece(15, file, piece));
  EXPECT_EQ(file.ReadErrno(), EBADF);
}

// The pieces of fgets: up to `bound` - 1 bytes, ending early after a line feed.
Pieces ExpectedPieces(const std::string& content, int bound) {
  Pieces pieces;
  std::size_t position = 0;
  while (position < content.size()) {
    std::size_t length = std::min<std::size_t>(bound - 1, content.size() - position);
    std::size_t lineFeed = content.find('\n', position);
    if (lineFeed != std::string::npos && lineFeed < position + length) {
      length = lineFeed + 1 - position;
    }
    pieces.push_back(content.substr(position, length));
    position += length;
  }
  return pieces;
}

// Lines span the refills of the read buffer, with lines longer than any
// buffer of reasonable size: in a few hundred kilobytes, read in one go, and
// in megabytes, read ahead while the pieces before are taken.
TEST(ReadPiece, AcrossRefills) {
  struct Case {
    std::size_t size;
    std::uint32_t seed;
    std::size_t longLineAt;
    std::size_t longLineLength;
    std::vector<int> bounds;
  };
  const int kLargest = static_cast<int>(kIoBufferSize) + 1;
  const Case cases[] = {
      {300000, 20240601, 120000, 150000, {2, 100, 4097, 8192, 200001}},
      {4 * kIoBufferSize + 777,
       20261222,
       kIoBufferSize - 5,
       3 * kIoBufferSize / 2,
       {4097, 65537, kLargest - 1, kLargest}},
  };
  ScratchDir scratch;
  const std::string path = scratch / "in";
  for (const Case& c : cases) {
    std::string content = test::SeededBytes(c.size, c.seed);
    std::replace(content.begin(), content.end(), '\0', 'z');
    content.insert(c.longLineAt, std::string(c.longLineLength, 'L'));
    WriteFile(path, content);

    for (int bound : c.bounds) {
      File file;
      ASSERT_EQ(File::OpenRead(path.c_str(), file), 0);
      Pieces pieces = ReadAllPieces(file, static_cast<std::size_t>(bound) - 1);
      Pieces expected = ExpectedPieces(content, bound);
      ASSERT_EQ(pieces.size(), expected.size()) << "seed " << c.seed << ", bound " << bound;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_TRUE(pieces[i] == expected[i])
            << "seed " << c.seed << ", bound " << bound << ", piece " << i;
      }
      EXPECT_EQ(file.ReadErrno(), 0);
    }
  }
}

struct LineCase {
  const char* label;
  std::string content;
  int bound;
  std::vector<std::string> expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

std::string CaseName(const testing::TestParamInfo<LineCase>& info) { return info.param.label; }

class ReadLineCases : public testing::TestWithParam<LineCase> {};

TEST_P(ReadLineCases, GivesTheseLines) {
  const LineCase& c = GetParam();
  const std::vector<std::string> lines = ReadAllLines(c.content, c.bound);
  ASSERT_EQ(lines.size(), c.expected.size()) << "input " << AsLiteral(c.content);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], c.expected[i])
        << "line " << i << " of " << AsLiteral(c.content) << ": got " << AsLiteral(lines[i]);
  }
}

const std::string k4096(4096, 'a');
const std::string k4095(4095, 'b');

INSTANTIATE_TEST_SUITE_P(
    LineEnds, ReadLineCases,
    testing::Values(
        LineCase{"CrLf", "abc\r\ndef\r\n", 8192, {"abc", "def"}},
        LineCase{"LfAlone", "abc\ndef\n", 8192, {"abc", "def"}},
        LineCase{"NoLineEndAtEof", "abc\r\nlast", 8192, {"abc", "last"}},
        LineCase{"CrAtEof", "abc\r", 8192, {"abc"}}, LineCase{"EmptyFile", "", 8192, {}},
        LineCase{"EmptyLinesAreNotEof", "\n\r\n\nx", 8192, {"", "", "", "x"}},
        LineCase{"InnerCrWithLfEndCutsAtLastCr", "ab\rcd\ref\nnext\n", 8192, {"ab\rcd", "next"}},
        LineCase{"CrLfKeepsInnerCr", "ab\rcd\r\n", 8192, {"ab\rcd"}},
        LineCase{"NulEndsTheString", std::string("ab\0cd\r\nx\n", 9), 8192, {"ab", "x"}},
        // The string ends at the NUL, so the search for CR sees only "a\rb".
        LineCase{"NulBeforeCrLf", std::string("a\rb\0c\r\n", 7), 8192, {"a"}},
        LineCase{"NulFirst", std::string("\0abc\n", 5), 8192, {""}},
        LineCase{"HighBytesPassThrough", "\x80\xff\x01\n", 8192, {"\x80\xff\x01"}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Pieces, ReadLineCases,
    testing::Values(
        // 4096 characters fill the buffer; the LF comes alone on the next call.
        LineCase{"Exact4096ThenLf", k4096 + "\n" + "z\n", 4097, {k4096, "", "z"}},
        LineCase{"Exact4096ThenCrLf", k4096 + "\r\n", 4097, {k4096, ""}},
        // The CR is the 4096th character: the piece is cut there, the LF follows alone.
        LineCase{"CrIsLastOfPiece", k4095 + "\r\n", 4097, {k4095, ""}},
        LineCase{"Line4095", k4095 + "\n", 4097, {k4095}},
        LineCase{"PiecesOfBoundMinusOne", "abcdefghij\n", 5, {"abcd", "efgh", "ij"}},
        LineCase{"PieceWithoutLfCutAtLastCr", "a\rbcdef\n", 5, {"a", "def"}},
        LineCase{"PieceWithTwoCrs", "\ra\rbXY\n", 5, {"\ra", "XY"}},
        LineCase{"BoundTwoOneByteAtATime", "ab\n", 2, {"a", "b", ""}},
        LineCase{
            "ScannerBound", std::string(8191, 'c') + "de\n", 8192, {std::string(8191, 'c'), "de"}},
        LineCase{
            "PartInfoBound", std::string(1000, '1') + "\r\n", 1000, {std::string(999, '1'), "1"}}),
    CaseName);

TEST(ReadLine, KeepsReportingTheEnd) {
  ScratchDir scratch;
  const std::string path = scratch / "one.txt";
  WriteFile(path, "only\r\n");
  File file;
  ASSERT_EQ(File::OpenRead(path.c_str(), file), 0);
  char buffer[16];
  ASSERT_NE(ReadLine(buffer, sizeof buffer, file), nullptr);
  EXPECT_STREQ(buffer, "only");
  EXPECT_EQ(ReadLine(buffer, sizeof buffer, file), nullptr);
  EXPECT_EQ(ReadLine(buffer, sizeof buffer, file), nullptr);
}

TEST(ReadLine, LongSeededLinesArriveWhole) {
  // Lines of every length around the buffer sizes of the reader and of the callers.
  std::string content;
  std::vector<std::string> expected;
  for (std::size_t length : {0, 1, 4095, 4096, 4097, 8191, 8192, 8193, 65536, 3}) {
    std::string line = test::SeededBytes(length, static_cast<std::uint32_t>(length));
    for (char& c : line) {
      // Bytes that end or cut a line would change what the test expects.
      if (c == '\n' || c == '\r' || c == '\0') c = 'x';
    }
    content += line + "\r\n";
    expected.push_back(line);
  }
  // A bound above every line length gives the lines whole.
  const std::vector<std::string> lines = ReadAllLines(content, 70000);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << "line " << i << " of length " << expected[i].size();
  }
}

}  // namespace
}  // namespace vorl
