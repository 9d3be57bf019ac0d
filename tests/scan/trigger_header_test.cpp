/*
 * Checks how a =ybegin line is recognised and how its name, size, line and part values reach the
 * global decodeState. The header tests send each text through Parse, which returns the verdict,
 * the printed output and the line as the parser left it, and then compare decodeState too. That
 * state outlives a call, so the fixture resets it before a test and the table loops reset it again
 * for each row. One test parses several lines without a reset, to show what a later line
 * overwrites.
 */
#include "scan/trigger_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/decode_state.h"
#include "platform/console.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::AsLiteral;

// The keyword must stand at the very start with a blank, not a tab, after it. Keys are not asked
// for: "=ybegin " alone is a trigger, although ParseTriggerHeader would refuse it.
TEST(IsTriggerLine, OnlyTheExactLowerCaseKeywordWithItsBlank) {
  struct Case {
    const char* line;
    bool trigger;
  };
  const Case cases[] = {
      {"=ybegin ", true},
      {"=ybegin line=128 size=900 name=file.bin", true},
      {"=ybegin  name=x", true},
      {"=ybegin", false},
      {" =ybegin ", false},
      {"=YBEGIN ", false},
      {"=yBegin ", false},
      {"=ybegin\t", false},
      {"=ybeginx", false},
      {"=ybegi", false},
      {"", false},
      {"ybegin ", false},
      {"==ybegin ", false},
      {"=ypart begin=1 end=2", false},
      {"=yend size=9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTriggerLine(c.line), c.trigger) << '"' << c.line << '"';
  }
}

struct Parsed {
  bool accepted = false;
  std::string out;
  std::string line;  // the line as the call left it
};

Parsed Parse(const std::string& text) {
  // The parser writes into the line it is given, so it gets a copy with its own terminating zero
  // and the caller's text stays whole.
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  testing::internal::CaptureStdout();
  Parsed parsed;
  parsed.accepted = ParseTriggerHeader(line.data());
  // Flushed while the capture still runs; output left in a buffer until later would be missing
  // from parsed.out.
  FlushOutput();
  parsed.out = testing::internal::GetCapturedStdout();
  parsed.line = line.data();
  return parsed;
}

class ParseTriggerHeaderTest : public testing::Test {
 protected:
  void SetUp() override { decodeState = DecodeState{}; }
};

TEST_F(ParseTriggerHeaderTest, TakesTheKeys) {
  struct Case {
    std::string line;
    const char* baseName;
    const char* extension;
    long long fileSize;
    std::int32_t lineLength;
    std::int32_t partNumber;
    // Where Windows stores the name otherwise (FormStoredName, platform/os.h).
    const char* windowsBaseName = nullptr;
    // Counts only when windowsBaseName is set too. The name "file." becomes "file_" there, which
    // has no dot left, so the extension turns from "." into an empty one.
    const char* windowsExtension = nullptr;
  };
  // The last dot splits the name and stays with the extension: "my file.tar.gz" gives "my
  // file.tar" and ".gz", while ".profile" is all extension. For part= and line=, 99999999999 is
  // clamped to 2147483647.
  const Case cases[] = {
      {"=ybegin part=1 line=128 size=5000 name=my file.tar.gz", "my file.tar", ".gz", 5000, 128, 1},
      {"=ybegin line=128 size=900 name=README", "README", "", 900, 128, 0},
      {"=ybegin line=128 size=900 name=.profile", "", ".profile", 900, 128, 0},
      {"=ybegin line=128 size=900 name=file.", "file", ".", 900, 128, 0, "file_", ""},
      // Trailing blanks belong to the name.
      {"=ybegin line=128 size=900 name=a.bin  ", "a", ".bin  ", 900, 128, 0, "a", ".bin__"},
      {"=ybegin line=128 size=900 name=README  ", "README  ", "", 900, 128, 0, "README__", ""},
      // Blanks, quotes and further "=" signs belong to the name as well.
      {"=ybegin line=1 size=2 name=\"a=b.txt\"", "\"a=b", ".txt\"", 2, 1, 0, "_a=b", ".txt_"},
      {"=ybegin line=1 size=2 name=a name=b.c", "a name=b", ".c", 2, 1, 0},
      {"=ybegin line=1 size=2 name=", "", "", 2, 1, 0},
      // Directory and drive parts are dropped.
      {"=ybegin line=128 size=900 name=..\\x.bin", "x", ".bin", 900, 128, 0},
      {"=ybegin line=128 size=900 name=C:\\x.bin", "x", ".bin", 900, 128, 0},
      {"=ybegin line=128 size=900 name=a/b/x.bin", "x", ".bin", 900, 128, 0},
      {"=ybegin line=128 size=900 name=C:x.bin", "x", ".bin", 900, 128, 0},
      {"=ybegin line=128 size=900 name=a.d/b\\c:x", "x", "", 900, 128, 0},
      // part=: absent or 0 is a single part, any other value a part.
      {"=ybegin part=0 line=128 size=900 name=f.bin", "f", ".bin", 900, 128, 0},
      {"=ybegin part=-3 line=128 size=900 name=f.bin", "f", ".bin", 900, 128, -3},
      {"=ybegin part=12 total=20 line=128 size=900 name=f.bin", "f", ".bin", 900, 128, 12},
      // Decimal values: white space skipped, no digits give 0.
      {"=ybegin line=128 size=abc name=f.bin", "f", ".bin", 0, 128, 0},
      {"=ybegin line=128 size= 42 name=f.bin", "f", ".bin", 42, 128, 0},
      {"=ybegin line=+7 size=-1 name=f.bin", "f", ".bin", -1, 7, 0},
      // A key is found anywhere, also inside a longer word; the first one counts.
      {"=ybegin filesize=77 baseline=5 name=f.bin", "f", ".bin", 77, 5, 0},
      {"=ybegin size=1 size=2 line=3 line=4 name=f", "f", "", 1, 3, 0},
      {"=ybegin line=1 size=2 filename=x.y", "x", ".y", 2, 1, 0},
      // Sizes are 64-bit; line= and part= stay 32-bit and are clamped.
      {"=ybegin line=128 size=5000000000 name=big.iso", "big", ".iso", 5000000000LL, 128, 0},
      {"=ybegin part=99999999999 line=99999999999 size=1 name=f", "f", "", 1,
       std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
  };
  for (const Case& c : cases) {
    decodeState = DecodeState{};
    const Parsed parsed = Parse(c.line);
    EXPECT_TRUE(parsed.accepted) << c.line;
    EXPECT_EQ(parsed.out, "") << c.line << "\nprinted " << AsLiteral(parsed.out);
    const bool windows = test::BuiltForWindows() && c.windowsBaseName != nullptr;
    EXPECT_STREQ(decodeState.baseName, windows ? c.windowsBaseName : c.baseName) << c.line;
    EXPECT_STREQ(decodeState.extension, windows ? c.windowsExtension : c.extension) << c.line;
    EXPECT_EQ(decodeState.fileSize, c.fileSize) << c.line;
    EXPECT_EQ(decodeState.lineLength, c.lineLength) << c.line;
    EXPECT_EQ(decodeState.partNumber, c.partNumber) << c.line;
    EXPECT_EQ(decodeState.errorCount, 0) << c.line;
    // The cut falls at the first "name=", even inside a longer word: "filename=x.y" leaves a line
    // that ends in "file".
    EXPECT_EQ(parsed.line, c.line.substr(0, c.line.find("name="))) << "line cut at name=";
  }
}

// Nothing is reset between the calls: the second line has no part=, so the 4 from the first must
// turn into 0. Likewise the ".b" of the third line must not survive the fourth.
TEST_F(ParseTriggerHeaderTest, PartNumberIsSetAgainForEveryLine) {
  ASSERT_TRUE(Parse("=ybegin part=4 line=1 size=2 name=a").accepted);
  EXPECT_EQ(decodeState.partNumber, 4);
  ASSERT_TRUE(Parse("=ybegin line=1 size=2 name=a").accepted);
  EXPECT_EQ(decodeState.partNumber, 0);
  ASSERT_TRUE(Parse("=ybegin line=1 size=2 name=a.b").accepted);
  ASSERT_TRUE(Parse("=ybegin line=1 size=2 name=c").accepted);
  EXPECT_STREQ(decodeState.extension, "") << "a name without a dot empties the extension";
}

TEST_F(ParseTriggerHeaderTest, MissingKeysAreReportedAndCounted) {
  struct Case {
    std::string line;
    std::string message;
  };
  // The message quotes the line as it stands at that moment. Once name= is found the line is cut
  // there, so "=ybegin name=a.bin size=100 line=128" shows only "=ybegin " and its size= is out of
  // reach. Without name= the whole line is shown.
  const Case cases[] = {
      {"=ybegin line=128 size=900",
       "'name=' not found in =ybegin line. (=ybegin line=128 size=900)\r\n"},
      {"=ybegin line=128 size=900 Name=x.bin",
       "'name=' not found in =ybegin line. (=ybegin line=128 size=900 Name=x.bin)\r\n"},
      // Keys written after name= belong to the name.
      {"=ybegin name=a.bin size=100 line=128", "'size=' not found in =ybegin line. (=ybegin )\r\n"},
      {"=ybegin size=100 name=a.bin line=128",
       "'line=' not found in =ybegin line. (=ybegin size=100 )\r\n"},
      {"=ybegin line=128 name=a.bin", "'size=' not found in =ybegin line. (=ybegin line=128 )\r\n"},
      // size= is looked for first.
      {"=ybegin part=2 name=a.bin", "'size=' not found in =ybegin line. (=ybegin part=2 )\r\n"},
      {"=ybegin SIZE=1 line=2 name=a",
       "'size=' not found in =ybegin line. (=ybegin SIZE=1 line=2 )\r\n"},
  };
  for (const Case& c : cases) {
    decodeState = DecodeState{};
    // Starts at 3 so that 4 proves an addition; from 0, a parser that merely set the count to 1
    // would pass as well.
    decodeState.errorCount = 3;
    const Parsed parsed = Parse(c.line);
    EXPECT_FALSE(parsed.accepted) << c.line;
    EXPECT_EQ(parsed.out, c.message) << c.line << "\nprinted " << AsLiteral(parsed.out);
    EXPECT_EQ(decodeState.errorCount, 4) << c.line;
  }
}

TEST_F(ParseTriggerHeaderTest, NameLongerThan259IsRefused) {
  // 250 + 10 + 40 = 300 characters, of which the message shows the first 259, up to ".extensio".
  const std::string name = std::string(250, 'n') + ".extension" + std::string(40, 'e');
  for (const char* prefix : {"=ybegin line=128 size=900 name=", "=ybegin name="}) {
    decodeState = DecodeState{};
    const Parsed parsed = Parse(prefix + name);
    EXPECT_FALSE(parsed.accepted);
    // The name is measured when it is copied, before size= and line= are looked for.
    EXPECT_EQ(parsed.out, "Name too long in =ybegin line. (" + name.substr(0, 259) + ")\r\n")
        << "printed " << AsLiteral(parsed.out);
    EXPECT_EQ(decodeState.errorCount, 1);
  }
}

TEST_F(ParseTriggerHeaderTest, NameLengthLimit) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // The limit covers base name, dot and extension together: 255 + 4 = 259 passes, 256 + 4 = 260
  // does not. The last row has 100 + 1 + 259 = 360 characters and still passes, as its directory
  // part is dropped first.
  const Case cases[] = {
      {std::string(255, 'n') + ".bin", true},
      {std::string(256, 'n') + ".bin", false},
      {std::string(259, 'n'), true},
      {std::string(260, 'n'), false},
      // Only the name left after its directory part is measured.
      {std::string(100, 'd') + "/" + std::string(255, 'n') + ".bin", true},
      {std::string(100, 'd') + "\\" + std::string(259, 'n'), true},
  };
  for (const Case& c : cases) {
    decodeState = DecodeState{};
    const Parsed parsed = Parse("=ybegin line=128 size=900 name=" + c.name);
    EXPECT_EQ(parsed.accepted, c.accepted) << "name of " << c.name.size() << " characters";
    EXPECT_EQ(decodeState.errorCount, c.accepted ? 0 : 1);
    if (c.accepted) {
      EXPECT_EQ(parsed.out, "") << AsLiteral(parsed.out);
      // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
      // kept.
      const std::string bare = c.name.substr(c.name.find_last_of("/\\") + 1);
      EXPECT_EQ(std::string(decodeState.baseName) + decodeState.extension, bare);
    } else {
      // This works on c.name directly because the refused rows have no directory part; a row with
      // one would need the bare name here.
      EXPECT_EQ(parsed.out, "Name too long in =ybegin line. (" + c.name.substr(0, 259) + ")\r\n")
          << AsLiteral(parsed.out);
    }
  }
}

}  // namespace
}  // namespace vorl
