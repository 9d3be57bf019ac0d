// The test encoder and the helpers around it: every other test trusts them, so
// their output is checked here against a decoder written separately from the
// program's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/vorl_process.h"
#include "tests/support/yenc_encoder.h"

namespace {

using vorl::test::AsLiteral;
using vorl::test::EncodeLines;
using vorl::test::EncodeMultipart;
using vorl::test::EncodeOptions;
using vorl::test::EncodePart;
using vorl::test::EncodeSinglePart;
using vorl::test::ReferenceCrc32;
using vorl::test::SeededBytes;

// Cuts `text` at each `lineEnd` and drops the line ends: "ab\r\nc\r\n" gives "ab" and "c". A tail
// without a line end fails the test and is left out of the result; empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text, std::string_view lineEnd) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(lineEnd, start);
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "text does not end with its line end: " << AsLiteral(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + lineEnd.size();
  }
  return lines;
}

// Decodes data lines; fails the test on an escape with nothing after it.
std::string DecodeDataLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '=') {
        if (i + 1 == line.size()) {
          ADD_FAILURE() << "line ends with a lone escape: " << AsLiteral(line);
          break;
        }
        // ++i consumes the escaped byte, so the loop does not decode it a second time. Both
        // subtractions are cut back to a byte and so wrap: "=@" gives 64 - 64 = 0, then 0 - 42
        // becomes 214.
        c = static_cast<unsigned char>(static_cast<unsigned char>(line[++i]) - 64);
      }
      out += static_cast<char>(static_cast<unsigned char>(c - 42));
    }
  }
  return out;
}

// Other tests here compute their expected checksums with ReferenceCrc32, so it is itself held to
// fixed CRC-32 values. Empty input must give 0, the 00000000 that an empty block carries in its
// =yend line.
TEST(ReferenceCrc32, KnownValues) {
  EXPECT_EQ(ReferenceCrc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(ReferenceCrc32(""), 0u);
  EXPECT_EQ(ReferenceCrc32("a"), 0xE8B7BE43u);
  EXPECT_EQ(ReferenceCrc32(std::string(32, '\0')), 0x190A55ADu);
}

// One row of options for EncodeLinesTest. Only the pointer `lineEnd` is kept, so it must name text
// that outlives the test, such as a literal.
struct LinesCase {
  int lineLength;
  const char* lineEnd;
  bool escapeWhitespace;
  bool escapeDot;
};

// GoogleTest finds this overload through the argument's namespace and prints a failing case with
// it instead of the raw bytes of the struct. The first character of `lineEnd` is enough to tell
// CRLF from LF.
void PrintTo(const LinesCase& c, std::ostream* os) {
  *os << "line=" << c.lineLength << (c.lineEnd[0] == '\r' ? " CRLF" : " LF")
      << (c.escapeWhitespace ? " edges" : "") << (c.escapeDot ? " dot" : "");
}

class EncodeLinesTest : public testing::TestWithParam<LinesCase> {};

// Every byte value at every column, then random bytes, must come back unchanged,
// and the lines must obey the rules a decoder relies on.
TEST_P(EncodeLinesTest, DecodesBackAndKeepsLineRules) {
  const LinesCase& c = GetParam();
  std::string data;
  for (int round = 0; round < 3; ++round) {
    // The counter is an int because an unsigned char would wrap at 255 and the loop would not end.
    for (int b = 0; b < 256; ++b) data += static_cast<char>(b);
  }
  data += SeededBytes(5000, 7);
  EncodeOptions options;
  options.lineLength = c.lineLength;
  options.lineEnd = c.lineEnd;
  options.escapeWhitespaceAtEdges = c.escapeWhitespace;
  options.escapeLeadingDot = c.escapeDot;

  const std::string encoded = EncodeLines(data, options);
  const std::vector<std::string> lines = SplitLines(encoded, c.lineEnd);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(DecodeDataLines(lines), data);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    SCOPED_TRACE("line " + std::to_string(i) + ": " + AsLiteral(line));
    ASSERT_FALSE(line.empty());
    // A line may run one byte over, because an escape pair that starts in the last column stays
    // whole: a length of 128 allows 129 bytes.
    EXPECT_LE(line.size(), static_cast<std::size_t>(c.lineLength) + 1);
    if (i + 1 < lines.size()) {
      // Only the last line may be short, so an encoder that breaks a line too early fails here.
      EXPECT_GE(line.size(), static_cast<std::size_t>(c.lineLength));
    }
    // The length 3 is spelled out because the NUL in front would otherwise end the literal and
    // leave an empty set that matches nothing.
    EXPECT_EQ(line.find_first_of(std::string("\0\r\n", 3)), std::string::npos);
    if (c.escapeWhitespace) {
      EXPECT_NE(line.front(), ' ');
      EXPECT_NE(line.front(), '\t');
      EXPECT_NE(line.back(), ' ');
      EXPECT_NE(line.back(), '\t');
    }
    if (c.escapeDot) {
      EXPECT_NE(line.front(), '.');
    }
  }
}

// With length 1 each encoded byte stands at both edges of its line, so the rules for the first and
// the last column meet. Length 4000 still needs more than one line for the 3 * 256 + 5000 = 5768
// input bytes.
INSTANTIATE_TEST_SUITE_P(
    Options, EncodeLinesTest,
    testing::Values(LinesCase{1, "\r\n", true, true}, LinesCase{2, "\n", true, true},
                    LinesCase{3, "\r\n", false, false}, LinesCase{61, "\n", true, false},
                    LinesCase{128, "\r\n", false, true}, LinesCase{4000, "\n", true, true}));

// Bytes whose encoded form would be NUL, LF, CR, "=", blank, TAB and ".".
constexpr char kNul = static_cast<char>(0 - 42 + 256);
// Adding 256 brings a negative difference back into byte range: 10 - 42 + 256 = 224, and encoding
// adds 42 again, 266, which wraps to 10.
constexpr char kLf = static_cast<char>(10 - 42 + 256);
constexpr char kCr = static_cast<char>(13 - 42 + 256);
constexpr char kEq = static_cast<char>(61 - 42);
constexpr char kBlank = static_cast<char>(32 - 42 + 256);
constexpr char kTab = static_cast<char>(9 - 42 + 256);
constexpr char kDot = static_cast<char>(46 - 42);
// Encodes to a plain "a", so kA + 1 shows as "b" and so on; expected lines stay readable.
constexpr char kA = static_cast<char>('a' - 42);

TEST(EncodeLines, ExactEscapesAndWrapping) {
  EncodeOptions lf;
  lf.lineEnd = "\n";
  lf.lineLength = 128;
  // The pointer comes with a length because a single char has no terminator after it.
  EXPECT_EQ(EncodeLines({&kNul, 1}, lf), "=@\n");
  // An escape is "=" and the encoded byte plus 64: 0 gives "@" (64), 10 gives "J" (74), 13 gives
  // "M" (77) and 61 gives "}" (125).
  EXPECT_EQ(EncodeLines(std::string{kNul, kLf, kCr, kEq}, lf), "=@=J=M=}\n");
  // Blank and TAB only at the edges of a line, "." only at its start.
  EXPECT_EQ(EncodeLines(std::string{kBlank, kTab, kBlank, kDot, kTab}, lf), "=`\t .=I\n");
  // The first dot becomes 46 + 64 = 110, "n"; the second is no longer at the start of the line and
  // stays as it is.
  EXPECT_EQ(EncodeLines(std::string{kDot, kDot}, lf), "=n.\n");
  lf.escapeWhitespaceAtEdges = false;
  lf.escapeLeadingDot = false;
  EXPECT_EQ(EncodeLines(std::string{kBlank, kDot, kTab}, lf), " .\t\n");

  // `lineEnd` is left at its default here, which the expected strings show to be CRLF.
  EncodeOptions narrow;
  narrow.lineLength = 3;
  const std::string letters = {kA, kA + 1, kA + 2, kA + 3, kA + 4, kA + 5, kA + 6};
  EXPECT_EQ(EncodeLines(letters, narrow), "abc\r\ndef\r\ng\r\n");
  // An escape pair that starts in the last column is never split.
  EXPECT_EQ(EncodeLines(std::string{kA, kA + 1, kEq, kA + 2}, narrow), "ab=}\r\nc\r\n");
  // A blank that falls in the last column is escaped, as it ends the line.
  EXPECT_EQ(EncodeLines(std::string{kA, kA + 1, kBlank, kA}, narrow), "ab=`\r\na\r\n");
  // No data gives no line at all, not an empty line.
  EXPECT_EQ(EncodeLines("", narrow), "");
}

TEST(EncodeSinglePart, WholeBlock) {
  EncodeOptions options;
  options.lineLength = 2;
  const std::string data = {kA, kEq, kA + 1};
  // Eight hexadecimal digits and the terminating NUL.
  char crc[9];
  // The checksum covers the data before encoding, so it does not depend on the line length or on
  // escapes.
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(ReferenceCrc32(data)));
  EXPECT_EQ(EncodeSinglePart(data, "my file.bin", options),
            "=ybegin line=2 size=3 name=my file.bin\r\n"
            "a=}\r\n"
            "b\r\n"
            "=yend size=3 crc32=" +
                std::string(crc) + "\r\n");
  // An empty file still gets its =ybegin and =yend lines, with no data line between them.
  EXPECT_EQ(EncodeSinglePart("", "empty", options),
            "=ybegin line=2 size=0 name=empty\r\n=yend size=0 crc32=00000000\r\n");
}

// Ten bytes in parts of four give 1-4, 5-8 and a shorter 9-10. Ranges count from 1 and include
// both ends, as the =ypart line states them.
TEST(EncodeMultipart, SplitsIntoNumberedParts) {
  EncodeOptions options;
  options.lineEnd = "\n";
  const std::string whole = SeededBytes(10, 3);
  const std::vector<std::string> parts = EncodeMultipart(whole, "w.bin", 4, options);
  // Must stop the test on a mismatch, since the loop below indexes three parts.
  ASSERT_EQ(parts.size(), 3u);
  const long long ranges[3][2] = {{1, 4}, {5, 8}, {9, 10}};
  std::string joined;
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE("part " + std::to_string(p + 1));
    EXPECT_EQ(parts[p], EncodePart(whole, "w.bin", p + 1, ranges[p][0], ranges[p][1], options));
    const std::vector<std::string> lines = SplitLines(parts[p], "\n");
    // The two header lines and the trailer must be there before they are indexed and before
    // begin() + 2 and end() - 1 are used as a range.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "=ybegin part=" + std::to_string(p + 1) + " line=128 size=10 name=w.bin");
    EXPECT_EQ(lines[1], "=ypart begin=" + std::to_string(ranges[p][0]) +
                            " end=" + std::to_string(ranges[p][1]));
    const std::string bytes = DecodeDataLines({lines.begin() + 2, lines.end() - 1});
    char crc[9];
    // pcrc32 is taken over the decoded bytes of this part alone, not over the whole file.
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(ReferenceCrc32(bytes)));
    EXPECT_EQ(lines.back(), "=yend size=" + std::to_string(bytes.size()) +
                                " part=" + std::to_string(p + 1) + " pcrc32=" + crc);
    joined += bytes;
  }
  EXPECT_EQ(joined, whole);
  // Unlike EncodeSinglePart, which writes a block for empty data, this gives no part for it.
  EXPECT_TRUE(EncodeMultipart("", "e", 4, options).empty());
}

// The range 0-5 does not fit three bytes that count from 1. The =ypart line must repeat it
// unchanged, while the data, the size and the checksum cover just the three bytes that exist.
TEST(EncodePart, RangeOutsideThePostingKeepsTheAnnouncedNumbers) {
  EncodeOptions options;
  options.lineEnd = "\n";
  const std::string whole = {kA, kA + 1, kA + 2};
  const std::string part = EncodePart(whole, "x", 2, 0, 5, options);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(ReferenceCrc32(whole)));
  EXPECT_EQ(part,
            "=ybegin part=2 line=128 size=3 name=x\n=ypart begin=0 end=5\nabc\n"
            "=yend size=3 part=2 pcrc32=" +
                std::string(crc) + "\n");
}

TEST(SeededBytes, RepeatsForASeedAndDiffersAcrossSeeds) {
  EXPECT_EQ(SeededBytes(1000, 1), SeededBytes(1000, 1));
  EXPECT_NE(SeededBytes(1000, 1), SeededBytes(1000, 2));
  // A shorter result is the start of a longer one. Ten is not a multiple of the eight bytes taken
  // from each generator step, so a step used in part is covered too.
  EXPECT_EQ(SeededBytes(10, 1), SeededBytes(1000, 1).substr(0, 10));
  EXPECT_EQ(SeededBytes(0, 1), "");
  // All byte values turn up in a modest sample, so round trips see every escape.
  const std::string sample = SeededBytes(20000, 5);
  bool seen[256] = {};
  // The unsigned loop variable keeps the index in 0 to 255; a signed char could index below the
  // array.
  for (unsigned char c : sample) seen[c] = true;
  for (int b = 0; b < 256; ++b) EXPECT_TRUE(seen[b]) << b;
}

TEST(AsLiteral, EscapesWhatIsNotPrintable) {
  // The CR LF pair stays in one literal, and the text after it begins a new one.
  EXPECT_EQ(AsLiteral("a\r\nb"), "\"a\\r\\n\"\n\"b\"");
  // The input literal is split after \0 so that the "1" is not read as part of the octal escape.
  // In the result the NUL takes three digits, so "\0001" is a NUL followed by "1".
  EXPECT_EQ(AsLiteral(std::string("\0"
                                  "1\t\"\\\xff",
                                  6)),
            "\"\\0001\\t\\\"\\\\\\377\"");
  // A line feed at the very end opens no empty literal after it.
  EXPECT_EQ(AsLiteral("x\n"), "\"x\\n\"");
}

TEST(ScratchDir, FilesAndRemoval) {
  std::string kept;
  {
    // The inner block ends the life of `dir`, so the removal done by its destructor can be checked
    // afterwards through `kept`.
    vorl::test::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    kept = dir.path();
    vorl::test::WriteFile(dir / "a.txt", "one\r\n");
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    vorl::test::WriteFile(dir / "sub/b", std::string("\0z", 2));
    ASSERT_EQ(mkdir((dir / "empty").c_str(), 0700), 0);
    EXPECT_EQ(vorl::test::ReadFile(dir / "sub/b"), std::string("\0z", 2));
    EXPECT_TRUE(vorl::test::Exists(dir / "empty"));
    EXPECT_FALSE(vorl::test::Exists(dir / "none"));
    EXPECT_EQ(vorl::test::ReadFile(dir / "none"), "");
    // The directory "empty" does not appear, because ListFiles reports regular files only.
    const std::map<std::string, std::string> expected = {{"a.txt", "one\r\n"},
                                                         {"sub/b", std::string("\0z", 2)}};
    EXPECT_EQ(vorl::test::ListFiles(dir.path()), expected);
    // Removal must cope with directories that a test made read-only.
    ASSERT_EQ(chmod((dir / "sub").c_str(), 0500), 0);
  }
  // With this variable set the destructor leaves the directory in place, so its absence cannot be
  // expected.
  if (std::getenv("VORL_KEEP_SCRATCH") == nullptr) {
    EXPECT_FALSE(vorl::test::Exists(kept));
  }
}

}  // namespace

namespace vorl::test {
namespace {

// Each case feeds its bytes to a fresh screen of ten columns. In "CSI moves the cursor" the cursor
// goes from column 3 back to 1, "X" replaces "b", then column 1 of the sequence is index 0 and "Y"
// replaces "a". Literals are split where a hex escape would swallow the next character.
TEST(TerminalScreen, ShowsWhatTheBytesDoToAScreen) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
    std::string title;
    int clears;
  };
  const Case cases[] = {
      {"rows", "ab\r\ncd\rX", "ab\nXd", "", 0},
      {"a line feed keeps the column", "ab\ncd", "ab\n  cd", "", 0},
      {"wrapping at the width", "0123456789abc", "0123456789\nabc", "", 0},
      {"the last column wraps only with the next character", "0123456789\r", "0123456789", "", 0},
      {"wide characters take two cells", "012345678\xe4\xb8\x80", "012345678\n\xe4\xb8\x80", "", 0},
      {"OSC sets the title",
       "a\x1b]0;owned\x07"
       "b\x1b]2;x\x1b\\c",
       "abc", "x", 0},
      {"C1 OSC",
       "a\xc2\x9d"
       "0;t\xc2\x9c"
       "b",
       "ab", "t", 0},
      {"CSI 2J clears", "abc\r\n\x1b[2Jd", "\nd", "", 1},
      {"C1 CSI",
       "abc\xc2\x9b"
       "2Jd",
       "   d", "", 1},
      {"CSI moves the cursor",
       "abc\x1b[2D"
       "X\x1b[1G"
       "Y",
       "YXc", "", 0},
      {"a byte of invalid UTF-8, or a cut sequence, shows as one U+FFFD",
       "\xff\xe4\xb8"
       "a",
       "\xEF\xBF\xBD\xEF\xBF\xBD"
       "a",
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalScreen screen(10);
    screen.Feed(c.bytes);
    EXPECT_EQ(screen.Text(), c.text);
    EXPECT_EQ(screen.title(), c.title);
    EXPECT_EQ(screen.clears(), c.clears);
  }
}

// The wide character fills cells 5 and 6, so a cut to six columns halves it and leaves a blank,
// which Text() trims. The cursor is pulled back to column 5, where "a" lands; "b" then wraps, six
// letters fill the third row and "h" starts the fourth.
TEST(TerminalScreen, ANarrowerTerminalCutsItsRows) {
  TerminalScreen screen(10);
  screen.Feed("0123456789\r\n01234\xe4\xb8\x80");
  screen.Resize(6);
  EXPECT_EQ(screen.Text(), "012345\n01234");
  screen.Feed("abcdefgh");
  EXPECT_EQ(screen.Text(), "012345\n01234a\nbcdefg\nh");
  EXPECT_EQ(screen.RowCount(), 4u);
}

}  // namespace
}  // namespace vorl::test
