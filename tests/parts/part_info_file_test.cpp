#include "parts/part_info_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::AsLiteral;
using test::Exists;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

TEST(FormatRangeLineTest, WritesFirstCommaLastAndCrLf) {
  struct Row {
    long long first;
    long long last;
    const char* line;
  };
  const Row rows[] = {
      {1, 750, "1,750\r\n"},
      {601, 900, "601,900\r\n"},
      {5, 0, "5,0\r\n"},
      {2147483648LL, 4294967296LL, "2147483648,4294967296\r\n"},
      {LLONG_MIN, LLONG_MAX, "-9223372036854775808,9223372036854775807\r\n"},
  };
  for (const Row& row : rows) {
    // Exactly the promised room, so that a write past it shows under the
    // address sanitizer.
    auto out = std::make_unique<char[]>(kRangeLineCapacity);
    std::size_t length = FormatRangeLine(out.get(), row.first, row.last);
    std::string written(out.get(), length);
    EXPECT_EQ(written, row.line) << AsLiteral(written);
    EXPECT_EQ(out[length], '\0');
  }
}

// Only lines that read back as they were written pass; everything else is
// left to the rules.
TEST(ReadPlainRangeLineTest, TakesOnlyLinesAsTheyAreWritten) {
  struct Row {
    std::string text;
    std::size_t length;  // 0: not a plain line
    long long first;
    long long last;
  };
  const Row rows[] = {
      {"1,750\r\n", 7, 1, 750},
      {"601,900\r\n601,", 9, 601, 900},
      {"5,0\r\n", 5, 5, 0},
      {"123456789012345678,999999999999999999\r\n", 39, 123456789012345678LL, 999999999999999999LL},
      {"1234567890123456789,5\r\n", 0, 0, 0},  // 19 digits may need clamping
      {"5,9999999999999999999\r\n", 0, 0, 0},
      {"0,5\r\n", 0, 0, 0},
      {"05,9\r\n", 0, 0, 0},
      {"5,09\r\n", 0, 0, 0},
      {"5,00\r\n", 0, 0, 0},
      {" 5,9\r\n", 0, 0, 0},
      {"+5,9\r\n", 0, 0, 0},
      {"5,-9\r\n", 0, 0, 0},
      {"5;9\r\n", 0, 0, 0},
      {"5,\r\n", 0, 0, 0},
      {",9\r\n", 0, 0, 0},
      {"5,9\n", 0, 0, 0},
      {"5,9 \r\n", 0, 0, 0},
      {"5,9:\r\n", 0, 0, 0},
      {"5/,9\r\n", 0, 0, 0},
      {"5,9\r", 0, 0, 0},  // the line end lies beyond the bytes
      {"5,9", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Row& row : rows) {
    // Exactly the bytes of the row, so that a read past them shows under the
    // address sanitizer; and with bytes after them, which the search may read
    // a word at a time.
    for (const std::string& bytes : {row.text, row.text + std::string(32, 'x')}) {
      auto text = std::make_unique<char[]>(bytes.size());
      std::memcpy(text.get(), bytes.data(), bytes.size());
      long long first = -1;
      long long last = -1;
      const std::size_t length = ReadPlainRangeLine(text.get(), bytes.size(), first, last);
      EXPECT_EQ(length, row.length) << AsLiteral(bytes);
      if (row.length != 0) {
        EXPECT_EQ(first, row.first) << AsLiteral(bytes);
        EXPECT_EQ(last, row.last) << AsLiteral(bytes);
      } else {
        EXPECT_EQ(first, -1) << AsLiteral(bytes);
      }
    }
  }
}

// The run of lines that read and written again stay as they are, against a
// line-by-line count: random bytes of the few kinds that matter, at every
// alignment to the words that the search takes at a time.
TEST(MeasureVerbatimLinesTest, MatchesALineByLineCount) {
  auto model = [](const std::string& text, int& lines) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t lineFeed = text.find('\n', start);
      if (lineFeed == std::string::npos || lineFeed == start) return start;
      const std::size_t length = lineFeed + 1 - start;
      if (length > 999 || text[lineFeed - 1] != '\r' || text.find('\0', start) < lineFeed) {
        return start;
      }
      ++lines;
      start = lineFeed + 1;
    }
  };
  std::mt19937 rng(12345);
  const char kinds[] = {'1', ',', '\r', '\n', '\0', 'x'};
  for (int round = 0; round < 20000; ++round) {
    // Mostly well-formed lines, with now and then an odd byte or a long line.
    std::string text;
    const int lineCount = static_cast<int>(rng() % 12);
    for (int line = 0; line < lineCount; ++line) {
      // Long lines are digits only, so that their length alone decides.
      const bool longLine = rng() % 50 == 0;
      const std::size_t length = longLine ? 990 + rng() % 20 : rng() % 20;
      for (std::size_t i = 0; i < length; ++i) {
        text +=
            !longLine && rng() % 8 == 0 ? kinds[rng() % 6] : static_cast<char>('0' + rng() % 10);
      }
      if (rng() % 16 != 0) text += "\r\n";
    }
    const std::size_t offset = rng() % 8;
    auto buffer = std::make_unique<char[]>(offset + text.size());
    std::memcpy(buffer.get() + offset, text.data(), text.size());

    int lines = 3;
    int expectedLines = 3;
    const std::size_t run = MeasureVerbatimLines(buffer.get() + offset, text.size(), lines);
    ASSERT_EQ(run, model(text, expectedLines)) << "round " << round << ": " << AsLiteral(text);
    ASSERT_EQ(lines, expectedLines) << "round " << round << ": " << AsLiteral(text);
  }
}

TEST(FormTemporaryPartPathTest, AppendsDes) {
  char out[260];
  ASSERT_TRUE(FormTemporaryPartPath(out, sizeof out, "x.bin(750).dec"));
  EXPECT_STREQ(out, "x.bin(750).dec.des");
}

TEST(FormTemporaryPartPathTest, RefusesAPathThatDoesNotFit) {
  constexpr std::size_t kCapacity = 260;
  auto out = std::make_unique<char[]>(kCapacity);

  std::string longest(kCapacity - 1 - 4, 'p');  // 255 + ".des" = 259 characters
  ASSERT_TRUE(FormTemporaryPartPath(out.get(), kCapacity, longest.c_str()));
  EXPECT_EQ(std::string(out.get()), longest + ".des");

  std::string tooLong(kCapacity - 4, 'p');  // would need 260 characters and the zero
  EXPECT_FALSE(FormTemporaryPartPath(out.get(), kCapacity, tooLong.c_str()));
}

class CreatePartInfoFileTest : public testing::Test {
 protected:
  ScratchDir scratch_;
  std::string info_ = scratch_ / "x.bin(750).dec";
  std::string temporary_ = info_ + ".des";
};

TEST_F(CreatePartInfoFileTest, WritesTheWholeRange) {
  ASSERT_EQ(CreatePartInfoFile(info_.c_str(), 750), 0);

  std::string content = ReadFile(info_);
  EXPECT_EQ(content, "1,750\r\n") << AsLiteral(content);
  EXPECT_FALSE(Exists(temporary_));
}

TEST_F(CreatePartInfoFileTest, SizeBeyond32Bits) {
  ASSERT_EQ(CreatePartInfoFile(info_.c_str(), 5000000000LL), 0);

  EXPECT_EQ(ReadFile(info_), "1,5000000000\r\n");
}

TEST_F(CreatePartInfoFileTest, ReplacesAnExistingFileAndAStaleTemporary) {
  WriteFile(info_, "");  // a finished posting of the same name and size
  WriteFile(temporary_, "1,100\r\n601,750\r\nleft over\r\n");

  ASSERT_EQ(CreatePartInfoFile(info_.c_str(), 750), 0);

  EXPECT_EQ(ReadFile(info_), "1,750\r\n");
  EXPECT_FALSE(Exists(temporary_));
  EXPECT_EQ(test::ListFiles(scratch_.path()).size(), 1u);
}

TEST_F(CreatePartInfoFileTest, MissingDirectory) {
  std::string info = scratch_ / "no such directory/x.dec";

  EXPECT_EQ(CreatePartInfoFile(info.c_str(), 750), ENOENT);
  EXPECT_TRUE(test::ListFiles(scratch_.path()).empty());
}

// A directory in the temporary file's place is neither written nor removed,
// and the old record stays.
TEST_F(CreatePartInfoFileTest, TemporaryPathIsADirectory) {
  WriteFile(info_, "1,300\r\n");
  ASSERT_EQ(::mkdir(temporary_.c_str(), 0755), 0);

  EXPECT_EQ(CreatePartInfoFile(info_.c_str(), 750), EISDIR);

  EXPECT_EQ(ReadFile(info_), "1,300\r\n");
  struct stat status;
  ASSERT_EQ(::lstat(temporary_.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
}

// The rename over the part-info path fails; the new line must not stay behind.
TEST_F(CreatePartInfoFileTest, RenameFailsAndTheTemporaryGoes) {
  ASSERT_EQ(::mkdir(info_.c_str(), 0755), 0);
  WriteFile(info_ + "/keep", "k");

  EXPECT_EQ(CreatePartInfoFile(info_.c_str(), 750), EISDIR);

  EXPECT_FALSE(Exists(temporary_));
  EXPECT_EQ(ReadFile(info_ + "/keep"), "k");
}

}  // namespace
}  // namespace vorl
