/*
 * Runs Brannock on small source files written to a scratch directory and compares what it returns,
 * prints, stores and leaves unread with tables of expected results. The fixture's Run does the
 * file work for the tests and packs the results into an Outcome; the counters, the CRC and the
 * marked name are read from the global decodeState. As that state outlives a call, it has to be
 * reset before each further Run in the same test. The whole suite runs twice, once for each way in
 * which the DesFile can pass its writes on.
 */
#include "decode/brannock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/read_line.h"
#include "driver/decode_state.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/io_buffer.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl {
namespace {

using test::AsLiteral;

// "123456789" encoded: each digit plus 42, none of them critical. Its CRC is the
// standard check value cbf43926.
constexpr std::string_view kDigitsLine = "[\\]^_`abc";
// The first digit shows the encoding: '1' is 49, plus 42 gives 91, which is '['; the last, '9', is
// 57 and becomes 99, 'c'.
constexpr std::string_view kDigits = "123456789";

// A multipart posting of 20 bytes whose work file is still all 0xFF.
const std::string kUnfilled(20, '\xff');
// The same after the digits were written as the part begin=6 end=14.
const std::string kDigitsAt6 =
    std::string(5, '\xff') + std::string(kDigits) + std::string(6, '\xff');

// The lines that follow the trigger line of a block made by the test encoder.
std::string Body(const std::string& block) { return block.substr(block.find('\n') + 1); }

// Decodes a data line the plain way, for expected file contents.
std::string DecodeData(std::string_view line) {
  // Works on one line without its line end and keeps no state between calls, so an escape pair
  // must lie within `line`. It is kept apart from the decoder under test, so that both cannot be
  // wrong in the same way.
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // An escape takes 64 off the character after it, before the usual 42: in "=M", 77 becomes 13.
    // An '=' with nothing after it fails the bounds test and is decoded like a plain character, 61
    // - 42 = 19.
    if (c == '=' && i + 1 < line.size()) c = static_cast<unsigned char>(line[++i] - 64);
    // The difference may be negative and wraps modulo 256: 13 - 42 = -29 becomes 227 (0xE3).
    out += static_cast<char>(c - 42);
  }
  return out;
}

// What one call of Run left behind, apart from decodeState, which the tests read directly.
struct Outcome {
  // Starts at a value that none of the tests expects, so a result that was never set cannot pass
  // for success.
  int reason = -1;
  std::string out;                  // standard output of the call
  std::string written;              // the DesFile afterwards
  std::optional<std::string> next;  // the source line after the call, nothing at its end
};

// kReadOnly opens the file for reading alone, so that the system itself refuses the writes and the
// failure paths run without a full disk or a mock.
enum class DesFile { kReadWrite, kReadOnly };

// How the DesFile was told to pass its writes on: straight to the system (as
// the program opens it), or gathered (BufferWrites). Either way Brannock's own
// writes go through WriteSpace, which gathers them.
enum class DesWrites { kDirect, kGathered };

// Holds the scratch directory and the reset state of one test. GoogleTest builds a new fixture
// object for each test and parameter, but the cases looped over inside a test share it, and with
// it the two file names that Run uses.
class BrannockTest : public testing::TestWithParam<DesWrites> {
 protected:
  // Runs once per test, not once per case: loops over cases have to call ResetState themselves.
  void SetUp() override { ResetState(); }

  // Clears counters, CRC, part range and debug flag, which would otherwise leak from one case into
  // the next, and names the file "pic" + ".jpg". The name has to be restored too, because a failed
  // check writes its mark into baseName, as in "pic(size=9)".
  static void ResetState() {
    decodeState = DecodeState{};
    std::strcpy(decodeState.baseName, "pic");
    std::strcpy(decodeState.extension, ".jpg");
  }

  // Runs Brannock on a source file holding `source` (the lines after the trigger)
  // and a DesFile holding `prefill`, which passes its writes on as the test's
  // parameter says (a gathering DesFile gathers the prefill too, so that its
  // buffer does not begin with a block); a read-only DesFile makes every
  // write fail.
  Outcome Run(const std::string& source, std::int32_t lineLength, long long fileSize,
              std::int32_t partNumber, const std::string& prefill = "",
              DesFile desMode = DesFile::kReadWrite) {
    // Both names stay the same for all calls within a test, so each call replaces the files of the
    // one before.
    const std::string sourcePath = scratch_ / "source.txt";
    const std::string desPath = scratch_ / "decode.tmp";
    test::WriteFile(sourcePath, source);
    File sourceFile;
    EXPECT_EQ(File::OpenRead(sourcePath.c_str(), sourceFile), 0);
    File desFile;
    // The prefill must reach the disk through a separate writer here, as the handle given to
    // Brannock cannot write. The file then still shows afterwards whether anything was changed.
    if (desMode == DesFile::kReadOnly) {
      test::WriteFile(desPath, prefill);
      EXPECT_EQ(File::OpenRead(desPath.c_str(), desFile), 0);
    } else {
      EXPECT_EQ(File::CreateReadWrite(desPath.c_str(), desFile), 0);
    }
    // Has to come before the prefill is written; otherwise the prefill would go straight out and
    // the buffer would start empty, at a block edge.
    if (GetParam() == DesWrites::kGathered) {
      EXPECT_TRUE(desFile.BufferWrites());
    }
    // A read-only file already has its prefill. Writing it here leaves the file position behind
    // the prefill, which is where a single part's data then begins.
    if (desMode == DesFile::kReadWrite && !prefill.empty()) {
      EXPECT_EQ(desFile.Write(prefill.data(), prefill.size()), 0);
    }

    Outcome outcome;
    // The capture begins only after the files are set up, so `out` holds what the decoder prints
    // and nothing from the preparation.
    testing::internal::CaptureStdout();
    // For a single part (number 0) this call also writes the data. For a part, 0 only means that
    // its checks passed, and the result of WriteDecodedPart then replaces it, such as 12 for a
    // failed write. A part refused here keeps its own reason and is never written.
    outcome.reason = Brannock(desFile, sourceFile, lineLength, fileSize, partNumber);
    // A part that passed is written in a step of its own.
    if (outcome.reason == 0 && partNumber != 0) outcome.reason = WriteDecodedPart(desFile);
    // Must run before the capture ends, or text still held in the console's buffer would be
    // missing from `out` and turn up in a later case.
    FlushOutput();
    outcome.out = testing::internal::GetCapturedStdout();

    // Reads on from where the decoder left the source, which is how the tests see how many lines
    // it consumed. The buffer has to be larger than a body line, since an unread =ybegin line of
    // more than 5000 characters must come back in one piece. A null result leaves `next` without a
    // value, which means the end of the source.
    char line[kScanLineBound];
    if (ReadLine(line, sizeof line, sourceFile) != nullptr) outcome.next = line;
    // The file is closed before it is read back, so that gathered bytes are on disk by then. Zero
    // is expected even for a read-only file: the failed write must have been reported by the
    // decoder already, not left for Close.
    EXPECT_EQ(desFile.Close(), 0);
    outcome.written = test::ReadFile(desPath);
    return outcome;
  }

  // Belongs to the fixture object and so lasts for one test with all its cases.
  test::ScratchDir scratch_;
};

// Used in failure messages only. It keeps an empty line apart from no line at all, which would
// look the same if both were printed as an empty string.
std::string Show(const std::optional<std::string>& line) {
  return line ? AsLiteral(*line) : "(end of input)";
}

// Round trips through the test encoder. The decoder passes data on in blocks of 4096 bytes, so the
// sizes sit just below, at and just above one and two blocks, where a lost or doubled byte would
// show. The empty file is included, as are both line ends.
TEST_P(BrannockTest, SinglePartsOfEverySizeAroundTheBlock) {
  struct Case {
    std::size_t size;
    const char* lineEnd;
    int lineLength;
  };
  // Line lengths of 61, 997 and 4095 do not divide 4096, so lines and escape pairs fall across
  // block edges at changing places; 128 does divide it, yet escapes in the data shift those lines
  // too.
  const Case cases[] = {
      {0, "\r\n", 128},     {1, "\r\n", 128},    {4095, "\r\n", 128}, {4096, "\r\n", 128},
      {4097, "\r\n", 128},  {8192, "\n", 128},   {8193, "\n", 61},    {20000, "\r\n", 4095},
      {12288, "\r\n", 997}, {100000, "\n", 128},
  };
  for (const Case& c : cases) {
    ResetState();
    // Tied to the size, so each case has other data and a failure can be repeated from the printed
    // seed. The 1 added keeps the seed of the empty file from being 0.
    const std::uint32_t seed = static_cast<std::uint32_t>(c.size) + 1;
    const std::string data = test::SeededBytes(c.size, seed);
    test::EncodeOptions options;
    options.lineEnd = c.lineEnd;
    options.lineLength = c.lineLength;
    // Body drops the =ybegin line, since Brannock starts on the line below it. The extra "after"
    // line must still be unread at the end, which shows that the trailer was the last line taken.
    const std::string source = Body(test::EncodeSinglePart(data, "pic.jpg", options)) + "after\r\n";
    const Outcome o = Run(source, c.lineLength, static_cast<long long>(c.size), 0);
    const std::string what = "seed " + std::to_string(seed) + ", size " + std::to_string(c.size);
    EXPECT_EQ(o.reason, 0) << what;
    EXPECT_EQ(o.out, "") << what << "\nprinted " << AsLiteral(o.out);
    // Compared as a truth value, so that a failure does not print up to 100000 bytes of binary
    // data.
    EXPECT_TRUE(o.written == data) << what << ": the decoded file differs";
    EXPECT_EQ(o.next, "after") << what;
    // The CRC is left in decodeState after a good file as well; the reference is computed from the
    // original data, not from the decoded file.
    EXPECT_EQ(decodeState.crcValue, test::ReferenceCrc32(data)) << what;
    EXPECT_STREQ(decodeState.baseName, "pic") << what;
    EXPECT_EQ(decodeState.errorCount, 0) << what;
    EXPECT_EQ(decodeState.storedWithErrors, 0) << what;
  }
}

// The DesFile's buffer fills up a block at a time, however many blocks one
// kernel call decodes; where the buffer has a piece of a block left (after a
// prefill that the buffer gathered), the next block begins in the next buffer.
TEST_P(BrannockTest, SinglePartsAcrossTheDesFilesBuffers) {
  // The prefill is the number of bytes already in the DesFile when decoding starts.
  struct Case {
    std::size_t size;
    int lineLength;
    std::size_t prefill;
  };
  // The first two cases need more than two full buffers and differ in the prefill alone: 0 bytes
  // leave the buffer aligned to blocks, 1000 do not. A prefill of 4095 is one byte short of a
  // block, and the data then passes one buffer's size by 3 bytes. The prefill sits in the buffer
  // only in the gathered run; in the direct run it has gone out before.
  const Case cases[] = {
      {2 * kIoBufferSize + 5000, 128, 0},
      {2 * kIoBufferSize + 5000, 128, 1000},
      {kIoBufferSize + 3, 997, 4095},
  };
  for (const Case& c : cases) {
    ResetState();
    const std::uint32_t seed = static_cast<std::uint32_t>(c.prefill) + 77;
    const std::string data = test::SeededBytes(c.size, seed);
    const std::string prefill(c.prefill, 'p');
    test::EncodeOptions options;
    options.lineLength = c.lineLength;
    const std::string source = Body(test::EncodeSinglePart(data, "pic.jpg", options)) + "after\r\n";
    const Outcome o = Run(source, c.lineLength, static_cast<long long>(c.size), 0, prefill);
    const std::string what = "seed " + std::to_string(seed) + ", size " + std::to_string(c.size) +
                             ", prefill " + std::to_string(c.prefill);
    EXPECT_EQ(o.reason, 0) << what;
    EXPECT_EQ(o.out, "") << what << "\nprinted " << AsLiteral(o.out);
    // The size is compared on its own first because the content check below can only say that
    // something differs, while this one prints both numbers.
    EXPECT_EQ(o.written.size(), prefill.size() + data.size()) << what;
    EXPECT_TRUE(o.written == prefill + data) << what << ": the decoded file differs";
    EXPECT_EQ(decodeState.crcValue, test::ReferenceCrc32(data)) << what;
    EXPECT_EQ(o.next, "after") << what;
  }
}

// A body line is a trailer only if it starts with "=yend " in small letters and with the blank.
// Everything else here, near misses of keywords and empty lines included, has to come out as data,
// or as nothing when there are no characters.
TEST_P(BrannockTest, DataLinesDecodedAsData) {
  struct Case {
    const char* label;
    std::string source;  // data lines only; the test adds the trailer
    std::string decoded;
  };
  // Comes in as a piece of 4096 characters and one of 904, and must decode as if it had never been
  // split.
  const std::string longLine(5000, 'a');
  // The keyword lines begin with an escape: "=y" is 121 - 64 - 42 = 15, so "=yend" gives four
  // bytes. In "NulEndsTheLine" the length 11 is passed because a string built from the bare
  // literal would stop at the NUL; of "ab\0cd" only "ab" counts, and the next line goes on with
  // "ef". In "Escapes", "==" is an escaped '=': 61 - 64 wraps to 253, and 253 - 42 = 211.
  const Case cases[] = {
      {"EndWithoutBlank", "=yend\r\n", DecodeData("=yend")},
      {"EndInCapitals", "=YEND size=0\r\n", DecodeData("=YEND size=0")},
      {"PartLineOfASinglePart", "=ypart begin=1 end=9\r\n", DecodeData("=ypart begin=1 end=9")},
      {"BeginWithoutBlank", "=ybegin\r\n", DecodeData("=ybegin")},
      {"EmptyLines", "\r\n\n" + std::string(kDigitsLine) + "\r\n\r\n", std::string(kDigits)},
      {"NulEndsTheLine", std::string("ab\0cd\r\nef\r\n", 11), DecodeData("abef")},
      // A line longer than 4096 characters arrives in pieces, each a data line.
      {"LongLine", longLine + "\r\n", DecodeData(longLine)},
      {"Line4096ThenLf", std::string(4096, 'b') + "\n", DecodeData(std::string(4096, 'b'))},
      {"Escapes", "x=M=J=}==\r\n", DecodeData("x=M=J=}==")},
  };
  for (const Case& c : cases) {
    ResetState();
    // The trailer has its blank but no keys, so the decoded length against fileSize is the one
    // check left, and fileSize is set to agree with it.
    const Outcome o =
        Run(c.source + "=yend \r\nafter\r\n", 128, static_cast<long long>(c.decoded.size()), 0);
    EXPECT_EQ(o.reason, 0) << c.label;
    EXPECT_EQ(o.out, "") << c.label << "\nprinted " << AsLiteral(o.out);
    EXPECT_EQ(AsLiteral(o.written), AsLiteral(c.decoded)) << c.label;
    EXPECT_EQ(o.next, "after") << c.label;
  }
}

// The checks run in a fixed order: size= of the trailer, then the CRC, then the size from the
// =ybegin line. A key that is absent skips its check, but the last one is made regardless. A
// failure marks the name and prints a message, yet the call still returns 0 and the data stays in
// the file.
TEST_P(BrannockTest, SinglePartTrailerChecks) {
  struct Case {
    const char* label;
    // Defaults make a good nine-byte file, so each case names only what it changes.
    std::string dataLine = std::string(kDigitsLine);
    std::string trailer;
    long long fileSize = 9;
    std::string message = {};  // empty for a good file
    const char* baseName = "pic";
  };
  // The marks hold what was decoded, not what the trailer claimed: with size=8 for nine bytes the
  // name gets (size=9). "CrcWithLeadingZero" decodes 0x8d to 141 - 42 = 99, the letter c, whose
  // CRC 06b9df6f must keep its leading zero in the name. Numbers are compared by value, so "+9",
  // "009" and a ninth digit in front of the CRC are all accepted, and reading stops at "xyz".
  const Case cases[] = {
      {.label = "Good", .trailer = "=yend size=9 crc32=cbf43926"},
      {.label = "CrcInCapitals", .trailer = "=yend size=9 crc32=CBF43926"},
      {.label = "NineCrcDigits", .trailer = "=yend size=+9 crc32=0cbf43926"},
      {.label = "TextAfterTheValues", .trailer = "=yend  size=009 crc32=cbf43926xyz"},
      {.label = "OnlyPcrc32", .trailer = "=yend size=9 part=1 pcrc32=cbf43926"},
      {.label = "NoKeys", .trailer = "=yend "},
      {.label = "EndSize",
       .trailer = "=yend size=8 crc32=cbf43926",
       .message = "Corrupt yEnc binary - endsize mismatch (pic(size=9).jpg)\r\n",
       .baseName = "pic(size=9)"},
      {.label = "Crc",
       .trailer = "=yend size=9 crc32=00000001",
       .message = "Corrupt yEnc binary - CRC mismatch (pic(crc=cbf43926).jpg)\r\n",
       .baseName = "pic(crc=cbf43926)"},
      {.label = "CrcWithLeadingZero",
       .dataLine = "\x8d",
       .trailer = "=yend size=1 crc32=00000000",
       .fileSize = 1,
       .message = "Corrupt yEnc binary - CRC mismatch (pic(crc=06b9df6f).jpg)\r\n",
       .baseName = "pic(crc=06b9df6f)"},
      {.label = "Length",
       .trailer = "=yend size=9 crc32=cbf43926",
       .fileSize = 10,
       .message = "Corrupt yEnc binary - size mismatch (pic(len=9).jpg)\r\n",
       .baseName = "pic(len=9)"},
      {.label = "LengthWithoutKeys",
       .trailer = "=yend ",
       .fileSize = 8,
       .message = "Corrupt yEnc binary - size mismatch (pic(len=9).jpg)\r\n",
       .baseName = "pic(len=9)"},
      // The first failing check decides, and only one mark is made.
      {.label = "AllThreeFail",
       .trailer = "=yend size=8 crc32=00000001",
       .fileSize = 10,
       .message = "Corrupt yEnc binary - endsize mismatch (pic(size=9).jpg)\r\n",
       .baseName = "pic(size=9)"},
      {.label = "CrcAndLengthFail",
       .trailer = "=yend size=9 crc32=00000001",
       .fileSize = 10,
       .message = "Corrupt yEnc binary - CRC mismatch (pic(crc=cbf43926).jpg)\r\n",
       .baseName = "pic(crc=cbf43926)"},
      // The search for "crc32=" finds the one inside "pcrc32=" first.
      {.label = "Pcrc32BeforeCrc32",
       .trailer = "=yend size=9 pcrc32=00000000 crc32=cbf43926",
       .message = "Corrupt yEnc binary - CRC mismatch (pic(crc=cbf43926).jpg)\r\n",
       .baseName = "pic(crc=cbf43926)"},
      {.label = "BlankBeforeCrc",
       .trailer = "=yend size=9 crc32= cbf43926",
       .message = "Corrupt yEnc binary - CRC mismatch (pic(crc=cbf43926).jpg)\r\n",
       .baseName = "pic(crc=cbf43926)"},
      {.label = "EmptyFileCrcZero",
       .dataLine = "",
       .trailer = "=yend size=0 crc32=00000000",
       .fileSize = 0},
  };
  for (const Case& c : cases) {
    ResetState();
    const std::string source = c.dataLine + "\r\n" + c.trailer + "\r\nafter\r\n";
    const Outcome o = Run(source, 128, c.fileSize, 0);
    // One failed check raises both counters by exactly one, even when all three would fail.
    // corruptParts stays at 0, as it counts refused parts of multipart postings.
    const int failed = c.message.empty() ? 0 : 1;
    EXPECT_EQ(o.reason, 0) << c.label;
    EXPECT_EQ(o.out, c.message) << c.label << "\nprinted " << AsLiteral(o.out);
    EXPECT_STREQ(decodeState.baseName, c.baseName) << c.label;
    EXPECT_STREQ(decodeState.extension, ".jpg") << c.label;
    EXPECT_EQ(decodeState.errorCount, failed) << c.label;
    EXPECT_EQ(decodeState.storedWithErrors, failed) << c.label;
    EXPECT_EQ(decodeState.corruptParts, 0) << c.label;
    // A damaged file is stored all the same.
    EXPECT_EQ(o.written, DecodeData(c.dataLine)) << c.label;
    // The trailer has been consumed in good and bad files alike, so the caller goes on with the
    // line after it.
    EXPECT_EQ(o.next, "after") << c.label;
  }
}

// The unmarked name fits: 250 + 4 for ".jpg" is 254. The mark "(crc=cbf43926)" adds 14, which
// makes 268, so nine letters have to go: 241 + 14 + 4 = 259. The base name is cut, never the mark
// or the extension.
TEST_P(BrannockTest, LongNameKeepsItsMarkWithinThePathLimit) {
  std::strcpy(decodeState.baseName, std::string(250, 'b').c_str());
  const Outcome o =
      Run(std::string(kDigitsLine) + "\r\n=yend size=9 crc32=00000000\r\n", 128, 9, 0);
  EXPECT_EQ(o.reason, 0);
  const std::string marked = std::string(241, 'b') + "(crc=cbf43926)";
  EXPECT_EQ(std::string(decodeState.baseName), marked);
  EXPECT_EQ(o.out, "Corrupt yEnc binary - CRC mismatch (" + marked + ".jpg)\r\n")
      << AsLiteral(o.out);
}

// Bodies that end without a usable trailer. Reason 1 stands for the end of the source or a new
// =ybegin line, both with a message and one error; reason 2 for a line that ends in a lone '=',
// which is silent and leaves errorCount alone.
TEST_P(BrannockTest, SinglePartFailures) {
  struct Case {
    const char* label;
    std::string source;
    int reason;
    std::string message;
    int errors;
    // What is left in the DesFile. Only whole blocks of 4096 bytes get there before a trailer is
    // seen; a piece of a block is dropped when the body breaks off.
    std::string written = {};
    std::optional<std::string> next;
  };
  const std::string digits(kDigitsLine);
  // 5000 bytes are one block and 904 bytes over, so 4096 must be in the file.
  std::string fiftyLines;  // 5000 bytes of 0x37 in lines of 100 characters
  for (int i = 0; i < 50; ++i) fiftyLines += std::string(100, 'a') + "\r\n";
  // 15000 = 3 * 4096 + 2712; the last 2712 bytes must not appear.
  std::string lines15000;  // the same in 150 lines: three blocks and a piece
  for (int i = 0; i < 150; ++i) lines15000 += std::string(100, 'a') + "\r\n";
  const std::string eof = "Unexpected eof in yEncoded file\r\n";
  // The two cases around 4096 characters differ by one letter. 4095 letters and '=' fill a piece
  // exactly, so the escape fails before a block is complete and nothing is written; the rest of
  // that line, "J", is read next. With 4096 letters the block is complete and written, and the '='
  // arrives as a piece of its own.
  const Case cases[] = {
      {.label = "EofAfterTrigger",
       .source = "",
       .reason = 1,
       .message = eof,
       .errors = 1,
       .next = std::nullopt},
      {.label = "EofAfterData",
       .source = digits + "\r\n",
       .reason = 1,
       .message = eof,
       .errors = 1,
       .next = std::nullopt},
      // Whole blocks decoded before the end stay in the DesFile.
      {.label = "EofAfterABlock",
       .source = fiftyLines,
       .reason = 1,
       .message = eof,
       .errors = 1,
       .written = std::string(4096, '\x37'),
       .next = std::nullopt},
      // Lines that cross block edges, all decoded in one go: still whole
      // blocks alone.
      {.label = "EofAfterThreeBlocks",
       .source = lines15000,
       .reason = 1,
       .message = eof,
       .errors = 1,
       .written = std::string(3 * 4096, '\x37'),
       .next = std::nullopt},
      {.label = "EofAfterEndWithoutBlank",
       .source = digits + "\r\n=yend\r\n",
       .reason = 1,
       .message = eof,
       .errors = 1,
       .next = std::nullopt},
      // The =ybegin line is left unread: the caller finds the next block there.
      {.label = "BeginInsideTheBody",
       .source = digits + "\r\n=ybegin line=1 size=2 name=y\r\nafter\r\n",
       .reason = 1,
       .message = "Unexpected =ybegin in yEncoded file\r\n",
       .errors = 1,
       .next = "=ybegin line=1 size=2 name=y"},
      {.label = "BeginRightAway",
       .source = "=ybegin \r\nafter\r\n",
       .reason = 1,
       .message = "Unexpected =ybegin in yEncoded file\r\n",
       .errors = 1,
       .next = "=ybegin "},
      // A trigger line longer than a body line comes back whole.
      {.label = "LongBeginInsideTheBody",
       .source = digits + "\r\n=ybegin " + std::string(5000, 'n') + "\r\n",
       .reason = 1,
       .message = "Unexpected =ybegin in yEncoded file\r\n",
       .errors = 1,
       .next = "=ybegin " + std::string(5000, 'n')},
      // A data line that ends with the escape character: no message, not counted.
      {.label = "EscapeAtLineEnd",
       .source = "[\\]=\r\nafter\r\n",
       .reason = 2,
       .message = "",
       .errors = 0,
       .next = "after"},
      {.label = "EscapeAlone",
       .source = digits + "\r\n=\r\n=yend size=9\r\n",
       .reason = 2,
       .message = "",
       .errors = 0,
       .next = "=yend size=9"},
      // The escape is the 4096th character of a piece of a longer line.
      {.label = "EscapeEndsAPiece",
       .source = std::string(4095, 'a') + "=J\r\nafter\r\n",
       .reason = 2,
       .message = "",
       .errors = 0,
       .next = "J"},
      {.label = "EscapeAfterAFullBlock",
       .source = std::string(4096, 'a') + "=\r\nafter\r\n",
       .reason = 2,
       .message = "",
       .errors = 0,
       .written = std::string(4096, '\x37'),
       .next = "after"},
  };
  for (const Case& c : cases) {
    ResetState();
    // The file size of 9 has no effect, since no case gets as far as the checks of the trailer.
    const Outcome o = Run(c.source, 128, 9, 0);
    EXPECT_EQ(o.reason, c.reason) << c.label;
    EXPECT_EQ(o.out, c.message) << c.label << "\nprinted " << AsLiteral(o.out);
    EXPECT_EQ(decodeState.errorCount, c.errors) << c.label;
    EXPECT_EQ(decodeState.storedWithErrors, 0) << c.label;
    EXPECT_STREQ(decodeState.baseName, "pic") << c.label;
    // The contents may run to 12288 bytes, so a mismatch prints the two lengths instead of the
    // data.
    EXPECT_TRUE(o.written == c.written)
        << c.label << ": wrote " << o.written.size() << " bytes, expected " << c.written.size();
    EXPECT_EQ(o.next, c.next) << c.label << ": next line " << Show(o.next);
  }
}

TEST_P(BrannockTest, WriteFailuresOfASinglePart) {
  // A single part's blocks are gathered in the DesFile, whatever it was told:
  // a buffer's worth goes out (by the file's worker) when the next block finds
  // it full, the rest at the trailer, before the checks. A failure behind the
  // decoder's back is reported when the next buffer goes out, or at the
  // trailer: where the source stands afterwards tells which report it was.
  struct Case {
    const char* label;
    std::size_t size;
    // Characters in each line; every 'a' is one byte, as none of them is an escape.
    std::size_t lineChars;
    std::string next;
  };
  // A body that fits into one buffer fails only when the trailer sends it out, so the source then
  // stands at "after". More than two buffers of data make the failure known while the body is
  // still being read, and the next line is a full data line of 128 letters.
  const Case cases[] = {
      {"AtTheTrailer", 9, 128, "after"},
      {"AtTheTrailer4095", 4095, 128, "after"},
      {"FullBlockAtTheTrailer", 4096, 128, "after"},
      {"BlockFullWithinALine", 5000, 100, "after"},
      // The second buffer's worth finds the first one's write failed (or fails
      // itself where no thread can be had): data lines follow.
      {"SecondBuffer", 2 * kIoBufferSize + 1000, 128, std::string(128, 'a')},
  };
  // Writing through a file opened for reading gives EBADF, so the number in the message comes from
  // the system's header rather than being fixed here.
  const std::string message =
      "Error in writing decoded file (code=" + std::to_string(EBADF) + ")\r\n";
  for (const Case& c : cases) {
    ResetState();
    std::string source;
    // Cuts the size into lines, the last one taking the rest: 4095 bytes at 128 a line are 31 full
    // lines (3968 bytes) and one of 127.
    for (std::size_t left = c.size; left > 0;) {
      const std::size_t n = std::min(left, c.lineChars);
      source += std::string(n, 'a') + "\r\n";
      left -= n;
    }
    source += "=yend size=" + std::to_string(c.size) + "\r\nafter\r\n";
    const Outcome o = Run(source, 128, static_cast<long long>(c.size), 0, "", DesFile::kReadOnly);
    // A failed write is a failure of the call, unlike a failed check: reason 3, one error, and the
    // file is not counted as stored.
    EXPECT_EQ(o.reason, 3) << c.label;
    EXPECT_EQ(o.out, message) << c.label << "\nprinted " << AsLiteral(o.out);
    EXPECT_EQ(decodeState.errorCount, 1) << c.label;
    EXPECT_EQ(decodeState.storedWithErrors, 0) << c.label;
    EXPECT_EQ(o.written, "") << c.label;
    EXPECT_EQ(o.next, c.next) << c.label << ": next line " << Show(o.next);
  }
}

// A part is held in memory until its trailer has been checked, and only a good one is written to
// its place. Every refusal must therefore leave the prefilled work file exactly as it was, which
// the table checks with kUnfilled.
TEST_P(BrannockTest, PartsAndTheirChecks) {
  struct Case {
    const char* label;
    std::string source;
    std::int32_t partNumber;
    // Size of the whole posting from the =ybegin line, not of the part; the prefill has the same
    // 20 bytes except where the case tests a range beyond 2 GiB.
    long long fileSize = 20;
    int reason;
    std::string message = {};  // empty for none
    std::string written;
    int errors = 0;
    // Raised only for reasons 6 and 7, where the part was complete but its size or a trailer value
    // was wrong. A part that is too long, cut off or has a bad =ypart line counts in errorCount
    // alone.
    int corrupt = 0;
    const char* baseName = "pic";
    std::optional<std::string> next;
  };
  const std::string digits = std::string(kDigitsLine) + "\r\n";
  // Belongs to the digits at begin=6 end=14: 14 - 6 + 1 = 9 bytes.
  const std::string good = "=yend size=9 part=2 pcrc32=cbf43926\r\n";
  const std::string after = "after\r\n";
  const std::string eof = "Unexpected eof in yEncoded file\r\n";
  const std::string missingPart = "Missing =ypart line in yEncoded multipart message\r\n";
  const std::string tooLong = "Partial message corrupt: longer than (end-begin)!\r\n";
  const std::string sizeMismatch = "Brannock: Part size mismatch - file corrupt.\r\n";
  // begin= counts from 1 and end= is included, so begin=6 puts the first digit at offset 5. Nine
  // digits in 6 to 15, ten bytes, are too few (reason 6); in 6 to 13, eight bytes, they are too
  // many (reason 11), and so is one byte in the empty range 10 to 9. For parts only pcrc32= is
  // compared; a wrong crc32= is passed over. Any number other than 0 means a part, negative ones
  // too. On the =ypart line, end= is looked for before begin=, as "NeitherKey" shows.
  const Case cases[] = {
      {.label = "Good",
       .source = "=ypart begin=6 end=14\r\n" + digits + good + after,
       .partNumber = 2,
       .reason = 0,
       .written = kDigitsAt6,
       .next = "after"},
      {.label = "KeysReversed",
       .source = "=ypart end=14 begin=6\r\n" + digits + good + after,
       .partNumber = 2,
       .reason = 0,
       .written = kDigitsAt6,
       .next = "after"},
      {.label = "FirstBytes",
       .source = "=ypart begin=1 end=9\r\n" + digits + good + after,
       .partNumber = 1,
       .reason = 0,
       .written = std::string(kDigits) + std::string(11, '\xff'),
       .next = "after"},
      {.label = "LastBytes",
       .source = "=ypart begin=12 end=20\r\n" + digits + good + after,
       .partNumber = 3,
       .reason = 0,
       .written = std::string(11, '\xff') + std::string(kDigits),
       .next = "after"},
      {.label = "Crc32KeyIsNotThePartKey",
       .source =
           "=ypart begin=6 end=14\r\n" + digits + "=yend size=9 part=2 crc32=00000000\r\n" + after,
       .partNumber = 2,
       .reason = 0,
       .written = kDigitsAt6,
       .next = "after"},
      {.label = "Crc32BeforePcrc32",
       .source = "=ypart begin=6 end=14\r\n" + digits +
                 "=yend size=9 part=2 crc32=00000000 pcrc32=cbf43926\r\n" + after,
       .partNumber = 2,
       .reason = 0,
       .written = kDigitsAt6,
       .next = "after"},
      {.label = "NoTrailerKeys",
       .source = "=ypart begin=6 end=14\r\n" + digits + "=yend part=2\r\n" + after,
       .partNumber = 2,
       .reason = 0,
       .written = kDigitsAt6,
       .next = "after"},
      // A further =ypart line is data: 21 characters with three escapes, 18 bytes.
      {.label = "SecondPartLineIsData",
       .source = "=ypart begin=1 end=18\r\n=ypart begin=6 end=14\r\n=yend \r\n",
       .partNumber = 1,
       .reason = 0,
       .written = DecodeData("=ypart begin=6 end=14") + "\xff\xff",
       .next = std::nullopt},
      {.label = "NegativePartHasItsSizeCheckedToo",
       .source = "=ypart begin=6 end=15\r\n" + digits + good + after,
       .partNumber = -1,
       .reason = 6,
       .message = sizeMismatch,
       .written = kUnfilled,
       .errors = 1,
       .corrupt = 1,
       .next = "after"},
      {.label = "PartSize",
       .source = "=ypart begin=6 end=15\r\n" + digits + good + after,
       .partNumber = 2,
       .reason = 6,
       .message = sizeMismatch,
       .written = kUnfilled,
       .errors = 1,
       .corrupt = 1,
       .next = "after"},
      {.label = "PartSizeWithoutKeys",
       .source = "=ypart begin=6 end=15\r\n" + digits + "=yend \r\n" + after,
       .partNumber = 2,
       .reason = 6,
       .message = sizeMismatch,
       .written = kUnfilled,
       .errors = 1,
       .corrupt = 1,
       .next = "after"},
      {.label = "OneByteTooMany",
       .source = "=ypart begin=6 end=13\r\n" + digits + good + after,
       .partNumber = 2,
       .reason = 11,
       .message = tooLong,
       .written = kUnfilled,
       .errors = 1,
       .next = "after"},
      {.label = "EndBelowBegin",
       .source = "=ypart begin=10 end=8\r\n" + digits + good + after,
       .partNumber = 2,
       .reason = 11,
       .message = tooLong,
       .written = kUnfilled,
       .errors = 1,
       .next = "after"},
      {.label = "EmptyRange",
       .source = "=ypart begin=10 end=9\r\n[\r\n=yend part=2\r\n" + after,
       .partNumber = 2,
       .reason = 11,
       .message = tooLong,
       .written = kUnfilled,
       .errors = 1,
       .next = "after"},
      // A part that fails its trailer checks is refused and leaves the work file alone.
      {.label = "EndSize",
       .source =
           "=ypart begin=6 end=14\r\n" + digits + "=yend size=8 part=2 pcrc32=cbf43926\r\n" + after,
       .partNumber = 2,
       .reason = 7,
       .message = "Corrupt yEnc binary - endsize mismatch (pic(size=9).jpg)\r\n",
       .written = kUnfilled,
       .errors = 1,
       .corrupt = 1,
       .baseName = "pic(size=9)",
       .next = "after"},
      {.label = "Pcrc32",
       .source =
           "=ypart begin=6 end=14\r\n" + digits + "=yend size=9 part=2 pcrc32=00000000\r\n" + after,
       .partNumber = 2,
       .reason = 7,
       .message = "Corrupt yEnc binary - CRC mismatch (pic(crc=cbf43926).jpg)\r\n",
       .written = kUnfilled,
       .errors = 1,
       .corrupt = 1,
       .baseName = "pic(crc=cbf43926)",
       .next = "after"},
      {.label = "Pcrc32OfANegativePart",
       .source = "=ypart begin=6 end=14\r\n" + digits + "=yend size=9 pcrc32=12345678\r\n" + after,
       .partNumber = -4,
       .reason = 7,
       .message = "Corrupt yEnc binary - CRC mismatch (pic(crc=cbf43926).jpg)\r\n",
       .written = kUnfilled,
       .errors = 1,
       .corrupt = 1,
       .baseName = "pic(crc=cbf43926)",
       .next = "after"},
      // The =ypart line.
      {.label = "EofBeforePartLine",
       .source = "",
       .partNumber = 2,
       .reason = 1,
       .message = eof,
       .written = kUnfilled,
       .errors = 1,
       .next = std::nullopt},
      {.label = "NoPartLine",
       .source = digits + good + after,
       .partNumber = 2,
       .reason = 2,
       .message = missingPart,
       .written = kUnfilled,
       .errors = 1,
       .next = good.substr(0, good.size() - 2)},
      {.label = "PartKeywordWithoutBlank",
       .source = "=ypart\r\n" + digits,
       .partNumber = 2,
       .reason = 2,
       .message = missingPart,
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      {.label = "PartInCapitals",
       .source = "=YPART begin=6 end=14\r\n" + digits,
       .partNumber = 2,
       .reason = 2,
       .message = missingPart,
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      {.label = "EmptyPartLine",
       .source = "\r\n" + digits,
       .partNumber = 2,
       .reason = 2,
       .message = missingPart,
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      {.label = "NoEnd",
       .source = "=ypart begin=6\r\n" + digits,
       .partNumber = 2,
       .reason = 2,
       .message = "Missing end= in yEncoded multipart message\r\n",
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      {.label = "NoBegin",
       .source = "=ypart end=14\r\n" + digits,
       .partNumber = 2,
       .reason = 2,
       .message = "Missing begin= in yEncoded multipart message\r\n",
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      {.label = "NeitherKey",
       .source = "=ypart \r\n" + digits,
       .partNumber = 2,
       .reason = 2,
       .message = "Missing end= in yEncoded multipart message\r\n",
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      // A part that does not lie within the posting is refused at its =ypart line.
      {.label = "BeginZero",
       .source = "=ypart begin=0 end=9\r\n" + digits,
       .partNumber = 1,
       .reason = 2,
       .message = "Part outside of the file (begin=0, end=9, size=20)\r\n",
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      {.label = "BeginNegative",
       .source = "=ypart begin=-5 end=3\r\n" + digits,
       .partNumber = 1,
       .reason = 2,
       .message = "Part outside of the file (begin=-5, end=3, size=20)\r\n",
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      {.label = "EndBeyondTheFile",
       .source = "=ypart begin=13 end=21\r\n" + digits,
       .partNumber = 3,
       .reason = 2,
       .message = "Part outside of the file (begin=13, end=21, size=20)\r\n",
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      {.label = "BeyondTwoGiB",
       .source = "=ypart begin=3000000001 end=3000000011\r\n" + digits,
       .partNumber = 7,
       .fileSize = 3000000010LL,
       .reason = 2,
       .message =
           "Part outside of the file (begin=3000000001, end=3000000011, size=3000000010)\r\n",
       .written = kUnfilled,
       .errors = 1,
       .next = std::string(kDigitsLine)},
      // The body.
      {.label = "EofInTheBody",
       .source = "=ypart begin=6 end=14\r\n" + digits,
       .partNumber = 2,
       .reason = 1,
       .message = eof,
       .written = kUnfilled,
       .errors = 1,
       .next = std::nullopt},
      {.label = "BeginInTheBody",
       .source = "=ypart begin=6 end=14\r\n" + digits + "=ybegin part=3 line=1 size=20 name=x\r\n" +
                 after,
       .partNumber = 2,
       .reason = 1,
       .message = "Unexpected =ybegin in yEncoded file\r\n",
       .written = kUnfilled,
       .errors = 1,
       .next = "=ybegin part=3 line=1 size=20 name=x"},
      {.label = "EscapeAtLineEnd",
       .source = "=ypart begin=6 end=14\r\n[\\]=\r\n" + good + after,
       .partNumber = 2,
       .reason = 2,
       .written = kUnfilled,
       .next = good.substr(0, good.size() - 2)},
  };
  for (const Case& c : cases) {
    ResetState();
    // The work file is prefilled to its full length with 0xFF, a value that no digit decodes to,
    // so stray or misplaced writes stand out.
    const Outcome o = Run(c.source, 128, c.fileSize, c.partNumber, kUnfilled);
    EXPECT_EQ(o.reason, c.reason) << c.label;
    EXPECT_EQ(o.out, c.message) << c.label << "\nprinted " << AsLiteral(o.out);
    EXPECT_EQ(AsLiteral(o.written), AsLiteral(c.written)) << c.label;
    EXPECT_EQ(decodeState.errorCount, c.errors) << c.label;
    EXPECT_EQ(decodeState.corruptParts, c.corrupt) << c.label;
    // Stays at 0 for refused parts as well, since nothing of them is stored.
    EXPECT_EQ(decodeState.storedWithErrors, 0) << c.label;
    EXPECT_STREQ(decodeState.baseName, c.baseName) << c.label;
    EXPECT_EQ(o.next, c.next) << c.label << ": next line " << Show(o.next);
  }
}

// The range from the =ypart line stays in decodeState after a good part and after a refused one,
// so a caller can read it whatever was returned.
TEST_P(BrannockTest, PartRangeIsKeptWhateverTheResult) {
  Outcome o = Run("=ypart begin=6 end=14\r\n" + std::string(kDigitsLine) +
                      "\r\n=yend size=9 part=2 pcrc32=cbf43926\r\n",
                  128, 20, 2, kUnfilled);
  EXPECT_EQ(o.reason, 0);
  EXPECT_EQ(decodeState.partBegin, 6);
  EXPECT_EQ(decodeState.partEnd, 14);

  // Clears the first range, so the values checked below can come only from the second call; that
  // call also uses other numbers.
  ResetState();
  // Announces nine bytes, 7 to 15, but the single character '[' decodes to one, hence reason 6.
  o = Run("=ypart begin=7 end=15\r\n[\r\n=yend part=2\r\n", 128, 20, 2, kUnfilled);
  EXPECT_EQ(o.reason, 6);
  EXPECT_EQ(decodeState.partBegin, 7);
  EXPECT_EQ(decodeState.partEnd, 15);
}

TEST_P(BrannockTest, LargePartsAreWrittenAtTheirPlace) {
  // Parts beyond the 8192-byte write chunks, and exactly one block.
  struct Case {
    long long begin;
    long long end;
  };
  const std::string whole = test::SeededBytes(30000, 5);
  // The ranges give 20000 bytes (two chunks of 8192 and 3616 over), exactly one block, exactly one
  // chunk that starts at a block edge, and the whole file of 30000 bytes.
  for (const Case& c : {Case{1001, 21000}, Case{1, 4096}, Case{4097, 12288}, Case{1, 30000}}) {
    ResetState();
    const std::string source =
        Body(test::EncodePart(whole, "pic.jpg", 2, c.begin, c.end)) + "after\r\n";
    const std::string prefill(whole.size(), '\xff');
    const Outcome o = Run(source, 128, static_cast<long long>(whole.size()), 2, prefill);
    // Only the part's range is replaced, so the comparison also proves that the bytes before and
    // after it kept their 0xFF.
    std::string expected = prefill;
    // From counting at 1 to an offset: begin=1001 is offset 1000, and up to end=21000 there are
    // 21000 - 1001 + 1 = 20000 bytes.
    const auto at = static_cast<std::size_t>(c.begin - 1);
    const auto length = static_cast<std::size_t>(c.end - c.begin + 1);
    expected.replace(at, length, whole.substr(at, length));
    const std::string what =
        "seed 5, begin " + std::to_string(c.begin) + ", end " + std::to_string(c.end);
    EXPECT_EQ(o.reason, 0) << what;
    EXPECT_EQ(o.out, "") << what << "\nprinted " << AsLiteral(o.out);
    EXPECT_TRUE(o.written == expected) << what << ": the work file differs";
    EXPECT_EQ(o.next, "after") << what;
  }
}

// A part whose body is far longer than its range is given up when a block fills, not at the
// trailer. Had the body been read to its end, the next line would be the end of the source instead
// of a data line.
TEST_P(BrannockTest, PartOverflowFoundAtAFullBlock) {
  std::string source = "=ypart begin=1 end=100\r\n";
  for (int i = 0; i < 50; ++i) source += std::string(100, 'a') + "\r\n";
  source += "=yend size=5000 part=1\r\n";
  // The posting size of 10000 keeps the range 1 to 100 inside the file, so that the part gets past
  // the =ypart check.
  const Outcome o = Run(source, 128, 10000, 1, kUnfilled);
  EXPECT_EQ(o.reason, 11);
  EXPECT_EQ(o.out, "Partial message corrupt: longer than (end-begin)!\r\n") << AsLiteral(o.out);
  EXPECT_EQ(decodeState.errorCount, 1);
  EXPECT_EQ(o.written, kUnfilled);
  // The block filled within the 41st data line; the 42nd is still to be read.
  EXPECT_EQ(o.next, std::string(100, 'a'));
}

// The block that holds the end of a part's range is the first that cannot be
// passed on whole: the part is found too long where that block fills, within
// a line whose successor is the next one read, or at the trailer where the
// body ends before. Each line is numbered, so the next line read tells where.
TEST_P(BrannockTest, PartTooLongFoundAtTheBlockThatHoldsItsEnd) {
  // 200 lines of 100 characters make 20000 bytes, four blocks and 3616 bytes over, so a range can
  // also end in a block that never fills.
  constexpr std::size_t kLines = 200;
  constexpr std::size_t kChars = 100;
  std::vector<std::string> lines;
  std::string body;
  for (std::size_t i = 0; i < kLines; ++i) {
    // Numbers from 10000 on have five digits each and contain no '=', so each line is unique, has
    // exactly 100 characters and decodes to 100 bytes.
    std::string line = std::to_string(10000 + i);
    line.append(kChars - line.size(), 'a');
    body += line + "\r\n";
    lines.push_back(line);
  }
  const std::string trailer = "=yend size=" + std::to_string(kLines * kChars) + " part=1";
  // Ends are placed before, just below and exactly at block edges. They all lie below the 20000
  // bytes of the body, so the part is too long each time.
  for (const long long end : {100LL, 4095LL, 4096LL, 10000LL, 12288LL, 16383LL, 19000LL}) {
    ResetState();
    // The end of the first block that reaches past the range. For end=4095 that is 4096; for
    // end=4096 the first block still fits exactly, so it is 8192.
    const long long blockEnd = (end / 4096 + 1) * 4096;
    std::string next = "after";
    // If that block never fills, the trailer reveals the excess and has been read by then:
    // end=19000 gives 20480, more than the 20000 bytes there are, so "after" comes next.
    if (blockEnd <= static_cast<long long>(kLines * kChars)) {
      // Index of the line after the one that holds the block's last byte. For blockEnd 4096: 4095
      // / 100 = 40, so lines[41] is next; for 8192 it is 8191 / 100 + 1 = 82. Without the -1, a
      // block ending exactly with a line would point one line too far.
      const auto after = static_cast<std::size_t>(blockEnd - 1) / kChars + 1;
      next = after < kLines ? lines[after] : trailer;
    }
    const std::string source =
        "=ypart begin=1 end=" + std::to_string(end) + "\r\n" + body + trailer + "\r\nafter\r\n";
    const Outcome o = Run(source, 128, 30000, 1);
    const std::string what = "end=" + std::to_string(end);
    EXPECT_EQ(o.reason, 11) << what;
    EXPECT_EQ(o.out, "Partial message corrupt: longer than (end-begin)!\r\n")
        << what << "\nprinted " << AsLiteral(o.out);
    EXPECT_EQ(decodeState.errorCount, 1) << what;
    // Blocks that lay wholly within the range had already been accepted by then, but must not have
    // reached the file.
    EXPECT_EQ(o.written, "") << what;
    EXPECT_EQ(o.next, next) << what << ": next line " << Show(o.next);
  }
}

// The part itself is good, so Brannock returns 0 and the 12 comes from WriteDecodedPart. The
// trailer is consumed by then, and corruptParts stays at 0 because the data was not at fault.
TEST_P(BrannockTest, PartWriteFailure) {
  const Outcome o = Run("=ypart begin=6 end=14\r\n" + std::string(kDigitsLine) +
                            "\r\n=yend size=9 part=2 pcrc32=cbf43926\r\nafter\r\n",
                        128, 20, 2, kUnfilled, DesFile::kReadOnly);
  EXPECT_EQ(o.reason, 12);
  EXPECT_EQ(o.out, "Cannot write a part (fwrite failed) [reason:" + std::to_string(EBADF) + "]\r\n")
      << AsLiteral(o.out);
  EXPECT_EQ(decodeState.errorCount, 1);
  EXPECT_EQ(decodeState.corruptParts, 0);
  EXPECT_EQ(o.written, kUnfilled);
  EXPECT_EQ(o.next, "after");
}

// Compares the full debug output, so that the order of the lines shows the order of the steps: the
// =ypart line is shown before it is examined, and the trailer before its checks.
TEST_P(BrannockTest, DebugMessagesInTheirOrder) {
  struct Case {
    const char* label;
    std::string source;
    // Here the length matters: each data line shorter than it prints "Last line.", while a length
    // of 0 turns that message off.
    std::int32_t lineLength;
    long long fileSize;
    std::int32_t partNumber;
    int reason;
    std::string out;
  };
  // In "SinglePart" the length is 4 and the lines have 4, 2, 0 and 3 characters, which gives three
  // "Last line." messages. The CRC pair is printed only if the size check passed and the trailer
  // has a CRC: the wrong size=10 ends the checks before it. The final write message counts from 0,
  // so begin=6 is shown as start 5.
  const Case cases[] = {
      {.label = "SinglePart",
       .source = "[\\]^\r\n_`\r\n\r\nabc\r\n=yend size=9 crc32=cbf43926\r\n",
       .lineLength = 4,
       .fileSize = 9,
       .partNumber = 0,
       .reason = 0,
       .out = "Brannock started...\r\n"
              "Last line.\r\n"
              "Last line.\r\n"
              "Last line.\r\n"
              "Endline (9 bytes): =yend size=9 crc32=cbf43926\r\n"
              "Included CRC: $cbf43926 - calculated CRC: $cbf43926\r\n"
              "Brannock: Job done. 9 bytes written. CRC: $cbf43926 \r\n"},
      {.label = "SinglePartWithoutCrc",
       .source = "[\\]^_`abc\r\n=yend size=9\r\n",
       .lineLength = 9,
       .fileSize = 9,
       .partNumber = 0,
       .reason = 0,
       .out = "Brannock started...\r\n"
              "Endline (9 bytes): =yend size=9\r\n"
              "Brannock: Job done. 9 bytes written. CRC: $cbf43926 \r\n"},
      {.label = "SinglePartCrcMismatch",
       .source = "[\\]^_`abc\r\n=yend size=9 crc32=00000001\r\n",
       .lineLength = 0,
       .fileSize = 9,
       .partNumber = 0,
       .reason = 0,
       .out = "Brannock started...\r\n"
              "Endline (9 bytes): =yend size=9 crc32=00000001\r\n"
              "Included CRC: $00000001 - calculated CRC: $cbf43926\r\n"
              "Corrupt yEnc binary - CRC mismatch (pic(crc=cbf43926).jpg)\r\n"},
      {.label = "SinglePartEndsize",
       .source = "[\\]^_`abc\r\n=yend size=10 crc32=00000001\r\n",
       .lineLength = 0,
       .fileSize = 9,
       .partNumber = 0,
       .reason = 0,
       .out = "Brannock started...\r\n"
              "Endline (9 bytes): =yend size=10 crc32=00000001\r\n"
              "Corrupt yEnc binary - endsize mismatch (pic(size=9).jpg)\r\n"},
      {.label = "SinglePartEof",
       .source = "",
       .lineLength = 128,
       .fileSize = 9,
       .partNumber = 0,
       .reason = 1,
       .out = "Brannock started...\r\n"
              "Unexpected eof in yEncoded file\r\n"},
      {.label = "Part",
       .source = "=ypart begin=6 end=14\r\n[\\]^_`abc\r\n=yend size=9 part=2 pcrc32=cbf43926\r\n",
       .lineLength = 128,
       .fileSize = 20,
       .partNumber = 2,
       .reason = 0,
       .out = "Brannock started...\r\n"
              "=ypart-line:  =ypart begin=6 end=14\r\n"
              "part-begin: 6\r\n"
              "part-end  : 14\r\n"
              "Last line.\r\n"
              "Endline (9 bytes): =yend size=9 part=2 pcrc32=cbf43926\r\n"
              "Included CRC: $cbf43926 - calculated CRC: $cbf43926\r\n"
              "Write part to target file (start: 5, size: 9)\r\n"},
      {.label = "PartCrcMismatch",
       .source = "=ypart begin=6 end=14\r\n[\\]^_`abc\r\n=yend size=9 part=2 pcrc32=0000000a\r\n",
       .lineLength = 0,
       .fileSize = 20,
       .partNumber = 2,
       .reason = 7,
       .out = "Brannock started...\r\n"
              "=ypart-line:  =ypart begin=6 end=14\r\n"
              "part-begin: 6\r\n"
              "part-end  : 14\r\n"
              "Endline (9 bytes): =yend size=9 part=2 pcrc32=0000000a\r\n"
              "Included CRC: $0000000a - calculated CRC: $cbf43926\r\n"
              "Corrupt yEnc binary - CRC mismatch (pic(crc=cbf43926).jpg)\r\n"},
      {.label = "PartSizeMismatch",
       .source = "=ypart begin=6 end=15\r\n[\\]^_`abc\r\n=yend part=2\r\n",
       .lineLength = 0,
       .fileSize = 20,
       .partNumber = 2,
       .reason = 6,
       .out = "Brannock started...\r\n"
              "=ypart-line:  =ypart begin=6 end=15\r\n"
              "part-begin: 6\r\n"
              "part-end  : 15\r\n"
              "Endline (9 bytes): =yend part=2\r\n"
              "Brannock: Part size mismatch - file corrupt.\r\n"},
      {.label = "PartOutsideTheFile",
       .source = "=ypart begin=0 end=9\r\n",
       .lineLength = 128,
       .fileSize = 20,
       .partNumber = 1,
       .reason = 2,
       .out = "Brannock started...\r\n"
              "=ypart-line:  =ypart begin=0 end=9\r\n"
              "part-begin: 0\r\n"
              "part-end  : 9\r\n"
              "Part outside of the file (begin=0, end=9, size=20)\r\n"},
      // The part line is shown before it is examined.
      {.label = "BadPartLine",
       .source = "=ypar begin=6 end=14\r\n",
       .lineLength = 128,
       .fileSize = 20,
       .partNumber = 1,
       .reason = 2,
       .out = "Brannock started...\r\n"
              "=ypart-line:  =ypar begin=6 end=14\r\n"
              "Missing =ypart line in yEncoded multipart message\r\n"},
      {.label = "EmptyLineIsShort",
       .source = "\r\n=yend \r\n",
       .lineLength = 1,
       .fileSize = 0,
       .partNumber = 0,
       .reason = 0,
       .out = "Brannock started...\r\n"
              "Last line.\r\n"
              "Endline (0 bytes): =yend \r\n"
              "Brannock: Job done. 0 bytes written. CRC: $00000000 \r\n"},
  };
  for (const Case& c : cases) {
    ResetState();
    // Has to follow ResetState, which would clear it again.
    decodeState.debugOutput = 1;
    const Outcome o =
        Run(c.source, c.lineLength, c.fileSize, c.partNumber, c.partNumber == 0 ? "" : kUnfilled);
    EXPECT_EQ(o.reason, c.reason) << c.label;
    EXPECT_EQ(o.out, c.out) << c.label << "\nprinted " << AsLiteral(o.out);
  }
}

// Runs every TEST_P above with both kinds of DesFile; without it none of them would run. The
// expected results are the same for both, so how writes are passed on must not show in results,
// messages or the position in the source.
INSTANTIATE_TEST_SUITE_P(DesFiles, BrannockTest,
                         testing::Values(DesWrites::kDirect, DesWrites::kGathered),
                         [](const testing::TestParamInfo<DesWrites>& writes) {
                           // Becomes the end of the test's name, as in
                           // DesFiles/BrannockTest.PartWriteFailure/Direct. GoogleTest requires
                           // these names to be unique and made of letters, digits and underscores.
                           return writes.param == DesWrites::kDirect ? "Direct" : "Gathered";
                         });

}  // namespace
}  // namespace vorl
