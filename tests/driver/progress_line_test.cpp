#include "driver/progress_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal_text.h"

namespace vorl {
namespace {

ProgressView Decoding(std::string_view file, long long bytes, double seconds) {
  ProgressView view;
  view.filesDone = 2;
  view.filesInRun = 20;
  view.currentFile = file;
  view.decodedBytes = bytes;
  view.seconds = seconds;
  return view;
}

TEST(ProgressLine, ShowsFilesTheCurrentFileTheBytesAndTheRate) {
  struct Case {
    ProgressView view;
    int columns;
    std::string line;
  };
  ProgressView filling = Decoding("a.txt", 0, 3);
  filling.filling = true;
  filling.filled = 750'000'000;
  filling.fillSize = 3'000'000'000;
  filling.fillName = "big.bin";
  const Case cases[] = {
      {Decoding("a.txt", 0, 0), 80, "2/20 files  a.txt  0.0 MB"},
      // No rate before a fifth of a second has passed.
      {Decoding("a.txt", 5'000'000, 0.19), 80, "2/20 files  a.txt  5.0 MB"},
      {Decoding("a.txt", 5'000'000, 2), 80, "2/20 files  a.txt  5.0 MB  2.5 MB/s"},
      {filling, 80, "2/20 files  a.txt  filling big.bin: 25% of 3000.0 MB"},
      // Control bytes in a name cannot move the cursor.
      {Decoding("a\r\x1b[2J\x7f.txt", 0, 0), 80, "2/20 files  a??[2J?.txt  0.0 MB"},
      // Nor can C1 controls (CSI U+009B), and invalid UTF-8 shows as one "?" a byte.
      {Decoding("a\xc2\x9b"
                "2J\x9b\xff\xe4\xb8.txt",
                0, 0),
       80, "2/20 files  a?2J????.txt  0.0 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FormatProgressLine(c.view, c.columns), c.line);
  }
}

// A run of one source of known length tells the share read and the time left
// at the rate so far, once the rate is shown.
TEST(ProgressLine, OneSourceOfKnownLengthShowsTheShareReadAndTheTimeLeft) {
  const auto one = [](long long size, long long read, double seconds) {
    ProgressView view;
    view.filesInRun = 1;
    view.currentFile = "a.txt";
    view.decodedBytes = read;
    view.seconds = seconds;
    view.sourceSize = size;
    view.sourceRead = read;
    return FormatProgressLine(view, 80);
  };
  EXPECT_EQ(one(100'000'000, 25'000'000, 5), "0/1 files  a.txt  25.0 MB  5.0 MB/s  25%  0:15 left");
  EXPECT_EQ(one(100'000'000, 1'000'000, 40),
            "0/1 files  a.txt  1.0 MB  0.0 MB/s  1%  1:06:00 left");
  // Read to its end (or grown since): all of it, nothing left.
  EXPECT_EQ(one(100, 150, 1), "0/1 files  a.txt  0.0 MB  0.0 MB/s  100%  0:00 left");
  // Too early for a rate, nothing read, or a length not known: neither.
  EXPECT_EQ(one(100'000'000, 25'000'000, 0.1), "0/1 files  a.txt  25.0 MB");
  EXPECT_EQ(one(100'000'000, 0, 1), "0/1 files  a.txt  0.0 MB  0.0 MB/s");
  EXPECT_EQ(one(-1, 25'000'000, 5), "0/1 files  a.txt  25.0 MB  5.0 MB/s");
}

TEST(ProgressLine, LongNamesKeepTheirEndAndTheLineStaysBelowTheWidth) {
  const std::string name = "a-rather-long-name-of-a-source-file-0042.txt";
  // "2/20 files  " and "  1.0 MB" take 20 columns; 39 columns leave 19 for the name.
  EXPECT_EQ(FormatProgressLine(Decoding(name, 1'000'000, 0), 40),
            "2/20 files  ...ce-file-0042.txt  1.0 MB");
  for (int columns = 0; columns <= 90; ++columns) {
    SCOPED_TRACE(columns);
    const std::string line = FormatProgressLine(Decoding(name, 1'000'000, 1), columns);
    EXPECT_LE(TerminalColumns(line), static_cast<std::size_t>(std::max(columns - 1, 0)));
  }
  // Too narrow for any of the name: it goes, and the rest is cut.
  EXPECT_EQ(FormatProgressLine(Decoding(name, 1'000'000, 0), 23), "2/20 files    1.0 MB");
  EXPECT_EQ(FormatProgressLine(Decoding(name, 1'000'000, 0), 11), "2/20 files");
}

TEST(ProgressLine, NamesInUtf8AreCutBetweenCharacters) {
  // Each "ä" is two bytes and one column.
  const std::string name = "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4.txt";
  EXPECT_EQ(TerminalColumns(name), 10u);
  EXPECT_EQ(FormatProgressLine(Decoding(name, 0, 0), 80), "2/20 files  " + name + "  0.0 MB");
  // 30 columns: 29 usable, 20 fixed, 9 for the name: "..." and its last 6 columns.
  EXPECT_EQ(FormatProgressLine(Decoding(name, 0, 0), 30),
            "2/20 files  ...\xc3\xa4\xc3\xa4.txt  0.0 MB");
  EXPECT_EQ(FormatProgressLine(Decoding(name, 0, 0), 14), "2/20 files   ");
}

TEST(ProgressLine, WideCharactersTakeTwoColumnsAndAreNeverCutInHalf) {
  // Twelve CJK characters, each three bytes and two columns.
  std::string name;
  for (int i = 0; i < 12; ++i) name += "\xe4\xb8\x80";
  name += ".txt";
  EXPECT_EQ(FormatProgressLine(Decoding(name, 0, 0), 80), "2/20 files  " + name + "  0.0 MB");
  for (int columns = 0; columns <= 60; ++columns) {
    SCOPED_TRACE(columns);
    const std::string line = FormatProgressLine(Decoding(name, 0, 0), columns);
    EXPECT_LE(TerminalColumns(line), static_cast<std::size_t>(std::max(columns - 1, 0)));
    // Whole characters only: the name keeps an end that starts on one.
    const std::size_t tail = line.find("  0.0 MB");
    if (line.compare(0, 15, "2/20 files  ...") == 0 && tail != std::string::npos) {
      const std::string kept = line.substr(15, tail - 15);
      ASSERT_LE(kept.size(), name.size());
      EXPECT_EQ(name.substr(name.size() - kept.size()), kept);
      const std::size_t start = name.size() - kept.size();
      EXPECT_TRUE(start % 3 == 0 || start >= 36) << line;
    }
  }
  // 30 columns: 29 usable, 20 fixed, 9 for the name: "...", ".txt" and one
  // of the characters.
  EXPECT_EQ(FormatProgressLine(Decoding(name, 0, 0), 30),
            "2/20 files  ...\xe4\xb8\x80.txt  0.0 MB");
}

}  // namespace
}  // namespace vorl
