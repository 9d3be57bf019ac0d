/*
 * Runs AddPart against real files in a scratch directory and checks what a call leaves behind: the
 * return value, the printed text, the rise of errorCount, the part-info file and its temporary
 * neighbour. The list holds the byte ranges still missing, and AddPart takes one received part out
 * of it. A table covers the range arithmetic and the corrupt lists, while separate tests bring
 * about failures to open, write or rename. Each call goes through a helper that captures standard
 * output, and the fixture resets the shared decodeState around each test because AddPart adds to
 * it.
 */
#include "parts/add_part.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "driver/decode_state.h"
#include "gtest/gtest.h"
#include "platform/console.h"
#include "tests/support/limits.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::AsLiteral;
using test::CurrentDirectoryGuard;
using test::Exists;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// AddPart takes the path that the scanner formed, which is relative to the
// current directory; running inside the scratch directory keeps the printed
// paths short and the expected messages plain literals (CurrentDirectoryGuard).

constexpr const char* kInfo = "x.bin(900).dec";
// Must stay kInfo plus ".des", the path at which AddPart builds the new list before it takes the
// old one's place.
constexpr const char* kTemporary = "x.bin(900).dec.des";

// What one call gives back directly. Its effects on disk and on decodeState are checked by the
// tests themselves.
struct Outcome {
  int result;
  std::string out;
};

// The first flush keeps text still buffered from earlier out of the capture. The second pushes
// this call's messages into it before it is closed, as they could otherwise be missing here and
// turn up in a later capture.
Outcome CallAddPart(const char* path, long long begin, long long end) {
  FlushOutput();
  testing::internal::CaptureStdout();
  int result = AddPart(path, begin, end);
  FlushOutput();
  return {result, testing::internal::GetCapturedStdout()};
}

// AddPart while no file may grow beyond `bytes`. Standard output goes to a
// pipe meanwhile, which the limit does not touch (a capture file would be cut).
Outcome CallAddPartUnderFileSizeLimit(rlim_t bytes, const char* path, long long begin,
                                      long long end) {
  // Empties the buffer while standard output still has its old target, so that the pipe receives
  // only what this call prints.
  FlushOutput();
  int ends[2];
  if (::pipe(ends) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    // The failure is already recorded, so the caller gets a zero result and no text rather than a
    // call made without the redirection.
    return {};
  }
  // Keeps the real standard output reachable. Once the pipe is put in its place and ends[1] is
  // closed, descriptor STDOUT_FILENO is the pipe's only write end here, which the read loop below
  // depends on.
  const int savedOutput = ::dup(STDOUT_FILENO);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  Outcome outcome{};
  {
    // The limit counts for the whole process, so it is confined to this block and to the one call
    // under test.
    test::ScopedFileSizeLimit limit(bytes);
    EXPECT_TRUE(limit.ok());
    outcome.result = AddPart(path, begin, end);
    // Must come before standard output is restored, or buffered messages would go to the real
    // output and be missing from the result.
    FlushOutput();
  }
  ::dup2(savedOutput, STDOUT_FILENO);
  ::close(savedOutput);
  // The messages of one call are far fewer than a pipe holds.
  char buffer[4096];
  ssize_t count;
  // Restoring standard output closed the last write end, so read returns 0 after the final byte.
  // With a write end still open the loop would wait forever. The bytes carry no terminator, hence
  // the append by count.
  while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0) {
    outcome.out.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(ends[0]);
  return outcome;
}

class AddPartTest : public testing::Test {
 protected:
  void SetUp() override {
    // decodeState is shared by all tests in the process. Starting from a fresh value lets a test
    // expect an errorCount of exactly 1 after one failure.
    decodeState = DecodeState{};
    ASSERT_TRUE(cwd_.entered()) << scratch_.path();
  }
  // Also clears settings such as debugOutput, which would add a line to the output expected by
  // later tests.
  void TearDown() override { decodeState = DecodeState{}; }

  // Declared before cwd_, whose initializer needs its path. Destruction runs in reverse, so the
  // guard is gone before the directory it points to.
  ScratchDir scratch_;
  CurrentDirectoryGuard cwd_{scratch_.path()};
};

// One row: the part-info file before, the part, and everything the call leaves.
struct AddPartCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // characters that GoogleTest accepts there.
  const char* name;
  std::string before;
  // Both ends are inclusive and count from 1. Taking 301 to 600 out of "1,900" leaves 1 to 300 and
  // 601 to 900. A one-byte part has begin equal to end: 500 to 500 leaves "1,499" and "501,900".
  long long begin;
  long long end;
  std::string after;  // the part-info file afterwards
  // Zero or more is the number of lines in the new list, so 0 means that nothing is missing any
  // more. A negative value is a failure code or, for a list that was empty beforehand, the already
  // complete case, which adds no error.
  int result;
  std::string out;                  // standard output
  int errorsAdded;                  // rise of errorCount
  // An empty string differs from nullopt: the temporary file exists but holds nothing, as when the
  // very first line is corrupt. If "1,100" was already copied when "0,5" is met, that copied line
  // stays in it.
  std::optional<std::string> temp;  // what stays under ".des"; nullopt: nothing
};

// GoogleTest finds this by overload and prints the row's name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const AddPartCase& row, std::ostream* os) { *os << row.name; }

class AddPartTableTest : public AddPartTest, public testing::WithParamInterface<AddPartCase> {};

TEST_P(AddPartTableTest, RewritesTheListOfMissingRanges) {
  const AddPartCase& row = GetParam();
  WriteFile(kInfo, row.before);
  // Starts above zero so that the check below tells adding to the counter from setting it.
  decodeState.errorCount = 7;

  Outcome outcome = CallAddPart(kInfo, row.begin, row.end);

  EXPECT_EQ(outcome.result, row.result);
  EXPECT_EQ(outcome.out, row.out) << "stdout: " << AsLiteral(outcome.out);
  EXPECT_EQ(decodeState.errorCount, 7 + row.errorsAdded);
  // Holds for a finished file too: when the last range is received, the list stays as an empty
  // file instead of being deleted.
  ASSERT_TRUE(Exists(kInfo)) << "the part-info file must stay on disk";
  std::string after = ReadFile(kInfo);
  EXPECT_EQ(after, row.after) << "part-info file: " << AsLiteral(after);
  if (row.temp) {
    ASSERT_TRUE(Exists(kTemporary));
    std::string temp = ReadFile(kTemporary);
    EXPECT_EQ(temp, *row.temp) << "temporary file: " << AsLiteral(temp);
  } else {
    EXPECT_FALSE(Exists(kTemporary));
  }
}

// As many characters as AddPart copies in one piece. In the row that uses it, the 999 characters
// and the "rest" after them come out as two lines, so the result is 2. It must be defined above
// the table, whose initializer reads it.
const std::string kLongPiece(999, 'q');

// clang-format off
const AddPartCase kAddPartCases[] = {
    // name, before, begin, end, after, result, stdout, errors added, temporary file left
    {"FirstPartOfThree", "1,900\r\n", 1, 300, "301,900\r\n", 1, "", 0, std::nullopt},
    {"MiddlePartSplitsRange", "1,900\r\n", 301, 600, "1,300\r\n601,900\r\n", 2, "", 0, std::nullopt},
    {"LastPart", "1,900\r\n", 601, 900, "1,600\r\n", 1, "", 0, std::nullopt},
    {"LastPartOfTwoRanges", "1,300\r\n601,900\r\n", 601, 900, "1,300\r\n", 1, "", 0, std::nullopt},
    {"OnlyRangeReceived", "1,300\r\n", 1, 300, "", 0, "", 0, std::nullopt},
    {"WholeFileInOnePart", "1,900\r\n", 1, 900, "", 0, "", 0, std::nullopt},
    {"AlreadyReceivedBeforeList", "301,900\r\n", 1, 300, "301,900\r\n", 1, "", 0, std::nullopt},
    {"AlreadyReceivedBetweenRanges", "1,300\r\n601,900\r\n", 301, 600, "1,300\r\n601,900\r\n", 2, "", 0, std::nullopt},
    {"RangeReachingIntoPart", "1,500\r\n", 301, 600, "1,300\r\n", 1, "", 0, std::nullopt},
    {"RangeStartingInsidePart", "301,900\r\n", 1, 400, "401,900\r\n", 1, "", 0, std::nullopt},
    {"InsideRangeDroppedNextStillParsed", "301,350\r\n701,900\r\n", 1, 400, "701,900\r\n", 1, "", 0, std::nullopt},
    {"StartingWithPartEndingInside", "1,200\r\n701,900\r\n", 1, 400, "701,900\r\n", 1, "", 0, std::nullopt},
    {"PartCoversThreeRanges", "1,100\r\n201,300\r\n401,500\r\n", 50, 450, "1,49\r\n451,500\r\n", 2, "", 0, std::nullopt},
    {"PartAfterEveryRange", "1,100\r\n", 201, 300, "1,100\r\n", 1, "", 0, std::nullopt},
    {"LineFeedsAloneNoFinalLineEnd", "1,300\n601,800\n801,900", 1, 300, "601,800\r\n801,900\r\n", 2, "", 0, std::nullopt},
    {"CopiedLineNotValidated", "1,300\r\nxyz\r\n", 1, 300, "xyz\r\n", 1, "", 0, std::nullopt},
    {"LongCopiedLineInPieces", "1,300\r\n" + kLongPiece + "rest\r\n", 1, 300, kLongPiece + "\r\nrest\r\n", 2, "", 0, std::nullopt},
    {"LeadingBlankSkipped", " 5,10\r\n", 5, 10, "", 0, "", 0, std::nullopt},
    {"NothingAfterComma", "5,\r\n", 1, 3, "5,0\r\n", 1, "", 0, std::nullopt},
    {"OneBytePartAtStart", "1,900\r\n", 1, 1, "2,900\r\n", 1, "", 0, std::nullopt},
    {"OneBytePartAtEnd", "1,900\r\n", 900, 900, "1,899\r\n", 1, "", 0, std::nullopt},
    {"OneBytePartInMiddle", "1,900\r\n", 500, 500, "1,499\r\n501,900\r\n", 2, "", 0, std::nullopt},
    {"ReversedPartNotRefused", "1,900\r\n", 401, 400, "1,400\r\n401,900\r\n", 2, "", 0, std::nullopt},
    {"PositionsBeyond32Bits", "1,6000000000\r\n", 3000000001LL, 4000000000LL, "1,3000000000\r\n4000000001,6000000000\r\n", 2, "", 0, std::nullopt},
    {"RangeStartingAt2To31", "2147483648,4294967296\r\n", 1, 2147483648LL, "2147483649,4294967296\r\n", 1, "", 0, std::nullopt},
    {"PartAtStartOfRangeBeyond32Bits", "3000000001,6000000000\r\n", 3000000001LL, 4000000000LL, "4000000001,6000000000\r\n", 1, "", 0, std::nullopt},
    {"FirstOf2To32IsNotZero", "4294967296,4294967297\r\n", 1, 10, "4294967296,4294967297\r\n", 1, "", 0, std::nullopt},
    {"HugeNumberClampedTo64Bits", "1,99999999999999999999\r\n", 1, 100, "101,9223372036854775807\r\n", 1, "", 0, std::nullopt},
    {"EmptyFileAlreadyComplete", "", 1, 300, "", -9, "", 0, std::nullopt},
    {"ZeroFirst", "0,100\r\n", 1, 300, "0,100\r\n", -3, "Corrupt part-info file (0,100)\r\n", 1, ""},
    {"NoNumber", "abc\r\n", 1, 300, "abc\r\n", -3, "Corrupt part-info file (abc)\r\n", 1, ""},
    {"EmptyLine", "\r\n", 1, 300, "\r\n", -3, "Corrupt part-info file ()\r\n", 1, ""},
    {"NoComma", "100\r\n", 1, 300, "100\r\n", -4, "Corrupt part-info file (100)\r\n", 1, ""},
    {"CorruptAfterLineWritten", "1,100\r\n0,5\r\n601,900\r\n", 301, 600, "1,100\r\n0,5\r\n601,900\r\n", -3, "Corrupt part-info file (0,5)\r\n", 1, "1,100\r\n"},
    {"CorruptAfterSplitRange", "1,900\r\nbad\r\n", 301, 600, "1,900\r\nbad\r\n", -3, "Corrupt part-info file (bad)\r\n", 1, "1,300\r\n601,900\r\n"},
    {"NoCommaAfterLineWritten", "1,100\r\n200\r\n", 301, 600, "1,100\r\n200\r\n", -4, "Corrupt part-info file (200)\r\n", 1, "1,100\r\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, AddPartTableTest, testing::ValuesIn(kAddPartCases),
                         [](const testing::TestParamInfo<AddPartCase>& row) {
                           return std::string(row.param.name);
                         });

TEST_F(AddPartTest, MissingPartInfoFile) {
  Outcome outcome = CallAddPart(kInfo, 1, 300);

  EXPECT_EQ(outcome.result, kAddPartInfoNotFound);
  EXPECT_EQ(outcome.out, "AddPart:  Part Info File not found (x.bin(900).dec)\r\n")
      << AsLiteral(outcome.out);
  EXPECT_EQ(decodeState.errorCount, 1);
  EXPECT_FALSE(Exists(kInfo));
  EXPECT_FALSE(Exists(kTemporary));
}

// Every failure to open the list counts as "not found", a directory included.
TEST_F(AddPartTest, PartInfoPathIsADirectory) {
  ASSERT_EQ(::mkdir(kInfo, 0755), 0);

  Outcome outcome = CallAddPart(kInfo, 1, 300);

  EXPECT_EQ(outcome.result, kAddPartInfoNotFound);
  EXPECT_EQ(outcome.out, "AddPart:  Part Info File not found (x.bin(900).dec)\r\n")
      << AsLiteral(outcome.out);
  EXPECT_EQ(decodeState.errorCount, 1);
  EXPECT_FALSE(Exists(kTemporary));
}

TEST_F(AddPartTest, TemporaryFileCannotBeCreated) {
  WriteFile(kInfo, "1,900\r\n");
  // A directory under the temporary name makes creating the file fail even for root, which
  // permission bits would not. Reason 21 in the message is EISDIR on Linux.
  ASSERT_EQ(::mkdir(kTemporary, 0755), 0);

  Outcome outcome = CallAddPart(kInfo, 1, 300);

  EXPECT_EQ(outcome.result, kAddPartNoTemporary);
  EXPECT_EQ(outcome.out,
            "AddPart: Cannot create temporary part file (x.bin(900).dec.des) [reason: 21]\r\n")
      << AsLiteral(outcome.out);
  EXPECT_EQ(decodeState.errorCount, 1);
  EXPECT_EQ(ReadFile(kInfo), "1,900\r\n");
  struct stat status;
  // The directory must survive the failed call, so cleaning up may not remove something that
  // AddPart did not create.
  ASSERT_EQ(::lstat(kTemporary, &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
}

// A temporary file left by an earlier corrupt list must not leak into the new one.
TEST_F(AddPartTest, StaleTemporaryFileIsEmptiedFirst) {
  WriteFile(kInfo, "1,900\r\n");
  // Deliberately longer than the new list: 27 bytes against the 9 of "301,900\r\n". Without
  // truncation the tail of the old content would follow the new line.
  WriteFile(kTemporary, "1,100\r\n200,300\r\nleft over\r\n");

  Outcome outcome = CallAddPart(kInfo, 1, 300);

  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(ReadFile(kInfo), "301,900\r\n");
  EXPECT_FALSE(Exists(kTemporary));
}

TEST_F(AddPartTest, DebugLineComesFirstOnEveryCall) {
  decodeState.debugOutput = 1;
  WriteFile(kInfo, "1,6000000000\r\n");

  // Positions above 32 bits show that the debug line prints them in full, as the list does.
  Outcome found = CallAddPart(kInfo, 3000000001LL, 4000000000LL);
  EXPECT_EQ(found.result, 2);
  EXPECT_EQ(found.out, "AddPart (x.bin(900).dec) [3000000001 - 4000000000]\r\n")
      << AsLiteral(found.out);
  EXPECT_EQ(ReadFile(kInfo), "1,3000000000\r\n4000000001,6000000000\r\n");

  WriteFile("empty.dec", "");
  Outcome empty = CallAddPart("empty.dec", 1, 300);
  EXPECT_EQ(empty.result, kAddPartAlreadyEmpty);
  EXPECT_EQ(empty.out, "AddPart (empty.dec) [1 - 300]\r\n") << AsLiteral(empty.out);

  Outcome missing = CallAddPart("missing.dec", 5, 10);
  EXPECT_EQ(missing.result, kAddPartInfoNotFound);
  EXPECT_EQ(missing.out,
            "AddPart (missing.dec) [5 - 10]\r\n"
            "AddPart:  Part Info File not found (missing.dec)\r\n")
      << AsLiteral(missing.out);
  // Three calls but one error: neither the successful call nor the one on an empty list counts,
  // only the missing file does.
  EXPECT_EQ(decodeState.errorCount, 1);
}

bool IsRegularFile(const char* path) {
  struct stat status;
  // lstat does not follow a symbolic link, so a link put in the file's place fails the check, as
  // does a missing path.
  return ::lstat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// A full disk while the new list is written: the short list must not replace
// the record, and nothing of it may stay behind.
TEST_F(AddPartTest, FailedWriteKeepsTheOldList) {
  WriteFile(kInfo, "1,900\r\n");

  // The new list, "1,300\r\n601,900\r\n", takes 16 bytes, so it cannot fit within 4. Reason 27 in
  // the message is EFBIG, the error for growing past the limit.
  Outcome outcome = CallAddPartUnderFileSizeLimit(4, kInfo, 301, 600);
  ASSERT_TRUE(IsRegularFile(kInfo));

  EXPECT_EQ(outcome.result, kAddPartNotReplaced);
  EXPECT_EQ(outcome.out, "AddPart: Cannot replace part-info file (x.bin(900).dec) [reason: 27]\r\n")
      << AsLiteral(outcome.out);
  EXPECT_EQ(decodeState.errorCount, 1);
  EXPECT_EQ(ReadFile(kInfo), "1,900\r\n");
  // Unlike after a corrupt list, where the temporary file stays, a failed write removes it.
  EXPECT_FALSE(Exists(kTemporary));
}

// The corrupt line is found before anything is written, so it decides the
// result even though every write would fail.
TEST_F(AddPartTest, CorruptLineBeforeFailedWriteDecides) {
  WriteFile(kInfo, "0,900\r\n");

  Outcome outcome = CallAddPartUnderFileSizeLimit(0, kInfo, 301, 600);
  ASSERT_TRUE(IsRegularFile(kInfo));

  EXPECT_EQ(outcome.result, kAddPartZeroFirst);
  EXPECT_EQ(outcome.out, "Corrupt part-info file (0,900)\r\n") << AsLiteral(outcome.out);
  EXPECT_EQ(decodeState.errorCount, 1);
  EXPECT_EQ(ReadFile(kInfo), "0,900\r\n");
}

// Marks a file immutable for as long as it lives, so that even root cannot
// rename anything over it.
class ImmutableFile {
 public:
  // Keeps only the pointer, so the path string must outlive the object. A failure is not reported
  // here; callers must ask applied().
  explicit ImmutableFile(const char* path) : path_(path) { applied_ = SetImmutable(true); }
  ~ImmutableFile() {
    // Clears the flag only if it was set here. Left in place, it would keep the scratch directory
    // from being deleted.
    if (applied_) SetImmutable(false);
  }
  // A copy would clear the flag on its own destruction while the original still counts on it.
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool applied() const { return applied_; }

 private:
  bool SetImmutable(bool on) {
    // Reading is enough for the flag calls, and it has to be: once the file is immutable it cannot
    // be opened for writing, so the flag could not be cleared again.
    int descriptor = ::open(path_, O_RDONLY);
    if (descriptor < 0) return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      // Changes one bit of the flags just read, so the file's other attributes survive both
      // setting and clearing.
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    // False when the file system has no such flags or the process lacks the privilege to change
    // this one.
    return done;
  }

  const char* path_;
  bool applied_ = false;
};

TEST_F(AddPartTest, FailedReplacementKeepsTheOldList) {
  WriteFile(kInfo, "1,900\r\n");
  ImmutableFile immutable(kInfo);
  // Setting the flag needs a privilege and a file system that supports it, so the test is skipped
  // rather than failed without them.
  if (!immutable.applied()) GTEST_SKIP() << "cannot mark a file immutable here";

  // The temporary file can be written in full here and only the rename over the list fails, with
  // reason 1, EPERM. The result is the same code as for a failed write, and the temporary file is
  // removed in both cases.
  Outcome outcome = CallAddPart(kInfo, 1, 300);

  EXPECT_EQ(outcome.result, kAddPartNotReplaced);
  EXPECT_EQ(outcome.out, "AddPart: Cannot replace part-info file (x.bin(900).dec) [reason: 1]\r\n")
      << AsLiteral(outcome.out);
  EXPECT_EQ(decodeState.errorCount, 1);
  EXPECT_EQ(ReadFile(kInfo), "1,900\r\n");
  EXPECT_FALSE(Exists(kTemporary));
}

}  // namespace
}  // namespace vorl
