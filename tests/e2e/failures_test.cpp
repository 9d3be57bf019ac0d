// Failures of the file system and of the files kept between runs. The tests run
// as any user, root included, so they never rely on permission bits: a failure
// is provoked by a directory standing where a file must be made, by a device that
// refuses writes, by a name longer than the file system takes, or by work files
// and part-info files that disagree.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/outcome.h"
#include "tests/support/limits.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {
namespace {

using test::EncodeLines;
using test::EncodePart;
using test::EncodeSinglePart;
using test::MakeDirectory;
using test::ReferenceCrc32;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

using test::BuiltWithAddressSanitizer;
using test::BuiltWithThreadSanitizer;
using test::ScopedLimit;

TEST(Failures, DirectoryNamedLikeTheSinglePartWorkFileEndsTheSourceFile) {
  const std::string x = SeededBytes(100, 61);
  const std::string y = SeededBytes(100, 62);
  const std::string z = SeededBytes(100, 63);
  // Nothing after the failed block of a.txt is looked at, not even a multipart
  // block that needs no decode.tmp; b.txt is still decoded.
  const std::string a = EncodeSinglePart(x, "x.bin") + EncodePart(y, "y.bin", 1, 1, 100);
  const std::string b = EncodePart(z, "z.bin", 1, 1, 100);
  ScratchDir dir;
  WriteFile(dir / "a.txt", a);
  WriteFile(dir / "b.txt", b);
  MakeDirectory(dir / "decode.tmp");
  ExpectOutcome(RunVorl({"*.txt"}, dir.path()), dir,
                {kBanner + "AutoDecode: Cannot create DesFile (decode.tmp)\r\n" +
                     "Complete multipart --> z.bin\r\nDecoded multipart --> z.bin\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"a.txt", a}, {"b.txt", b}, {"z.bin", z}, {"z.bin(100).dec", ""}}});
}

TEST(Failures, DirectoryNamedLikeTheFillFileOfANewWorkFileEndsTheSourceFile) {
  const std::string y = SeededBytes(100, 64);
  const std::string source =
      EncodePart(y, "y.bin", 1, 1, 50) + EncodeSinglePart(SeededBytes(10, 65), "x.bin");
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  MakeDirectory(dir / "y.bin(100).new");
  ExpectOutcome(RunVorl({"./a.txt"}, dir.path()), dir,
                {kBanner + "AutoDecode: Cannot create DesFile (./y.bin(100).tmp)\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"a.txt", source}, {"y.bin(100).dec", "1,100\r\n"}}});
  EXPECT_TRUE(test::Exists(dir / "y.bin(100).new"));
}

TEST(Failures, WorkFileThatDoesNotOpenForUpdateSkipsOnlyItsBlock) {
  const std::string y = SeededBytes(100, 66);
  const std::string x = SeededBytes(10, 67);
  const std::string source = EncodePart(y, "y.bin", 1, 1, 50) + EncodeSinglePart(x, "x.bin");
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  MakeDirectory(dir / "y.bin(100).tmp");
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + "AutoDecode: Cannot create DesFile (y.bin(100).tmp)\r\n" +
                     "Decoded:  a.txt --> x.bin\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"a.txt", source}, {"x.bin", x}}});
}

TEST(Failures, FirstPartInfoFileThatCannotBeWrittenSkipsTheBlock) {
  const std::string y = SeededBytes(100, 68);
  const std::string x = SeededBytes(10, 69);
  const std::string source = EncodePart(y, "y.bin", 1, 1, 50) + EncodeSinglePart(x, "x.bin");
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  MakeDirectory(dir / "y.bin(100).dec.des");
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + "Cannot create part-info-file (y.bin(100).dec)\r\n" +
                     "Decoded:  a.txt --> x.bin\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"a.txt", source}, {"x.bin", x}}});
  EXPECT_TRUE(test::Exists(dir / "y.bin(100).dec.des"));
}

TEST(Failures, TemporaryPartFileThatCannotBeCreatedLeavesThePartUnrecorded) {
  const std::string y = SeededBytes(100, 70);
  const std::string source = EncodePart(y, "y.bin", 1, 1, 50);
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  WriteFile(dir / "y.bin(100).dec", "1,100\r\n");
  WriteFile(dir / "y.bin(100).tmp", Unfilled(100));
  MakeDirectory(dir / "y.bin(100).dec.des");
  // The part reaches the work file before its range is to be recorded.
  ExpectOutcome(
      RunVorl({"a.txt"}, dir.path()), dir,
      {kBanner +
           "AddPart: Cannot create temporary part file (y.bin(100).dec.des) [reason: 21]\r\n" +
           Summary(1),
       kErrorNotice,
       0,
       {{"a.txt", source},
        {"y.bin(100).dec", "1,100\r\n"},
        {"y.bin(100).tmp", y.substr(0, 50) + Unfilled(50)}}});
}

TEST(Failures, DirectoryNamedLikeTheTargetCountsAsAnExistingTarget) {
  const std::string x = SeededBytes(300, 71);
  const std::string y = SeededBytes(200, 72);
  const std::string source = EncodeSinglePart(x, "x.bin") + EncodePart(y, "y.bin", 1, 1, 200);
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  MakeDirectory(dir / "x.bin");
  MakeDirectory(dir / "y.bin");
  ExpectOutcome(
      RunVorl({"a.txt"}, dir.path()), dir,
      {kBanner + "File exists already: (x.bin)\r\n" + "Decoded:  a.txt --> x(1).bin\r\n" +
           "Complete multipart --> y.bin\r\n" + "File exists already: (y.bin)\r\n" + Summary(2),
       kErrorNotice,
       0,
       {{"a.txt", source}, {"x(1).bin", x}, {"y.bin(200).dec", ""}, {"y.bin(200).tmp", y}}});
}

TEST(Failures, TargetNameLongerThanTheFileSystemTakesCannotBeCreated) {
  // ENAMETOOLONG: 36 in the GNU C library, 38 in the C runtime of Windows.
  const std::string kNameTooLong = test::TargetIsWindows() ? "38" : "36";
  // 259 characters fit the program's paths but not one directory entry.
  const std::string name = std::string(255, 'n') + ".bin";
  const std::string data = SeededBytes(100, 73);
  const std::string source = EncodeSinglePart(data, name);
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + "Cannot create target file (" + name + ") [reason: " + kNameTooLong +
                     "]\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"a.txt", source}, {"decode.tmp", data}}});
}

TEST(Failures, WorkFileThatRefusesWritesFailsTheBlock) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a file-size limit (RLIMIT_FSIZE) is a POSIX limit with no Windows counterpart";
  // A few blocks, and megabytes: then the failure is found while later
  // blocks are decoded. The first block fits below the limit, so it is what
  // stays in the work file, as if every block were written when passed on.
  for (const std::size_t size : {std::size_t{3 * 4096 + 100}, std::size_t{(5 << 20) + 100}}) {
    SCOPED_TRACE(size);
    const std::string data = SeededBytes(size, 74);
    const std::string source = EncodeSinglePart(data, "x.bin");
    ScratchDir dir;
    WriteFile(dir / "a.txt", source);
    const test::RunResult run = RunVorl({"a.txt"}, dir.path(), {.fileSizeLimit = 4096});
    ExpectOutcome(run, dir,
                  {kBanner + "Error in writing decoded file (code=27)\r\n" +
                       "Tamsel failed (reason: 3)\r\n" + Summary(1),
                   kErrorNotice,
                   0,
                   {{"a.txt", source}, {"decode.tmp", data.substr(0, 4096)}}});
  }
}

TEST(Failures, PartInfoFileThatCannotBeWrittenOutKeepsTheOldRecord) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a file-size limit (RLIMIT_FSIZE) is a POSIX limit with no Windows counterpart";
  const std::string y = SeededBytes(100, 81);
  const std::string x = SeededBytes(6, 82);
  {
    SCOPED_TRACE("first part");
    // "1,100" and its line end are 7 bytes: one more than files may hold.
    const std::string source = EncodePart(y, "y.bin", 1, 1, 50) + EncodeSinglePart(x, "x.bin");
    ScratchDir dir;
    WriteFile(dir / "a.txt", source);
    const test::RunResult run = RunVorl({"a.txt"}, dir.path(), {.fileSizeLimit = 6});
    ExpectOutcome(run, dir,
                  {kBanner + "Cannot create part-info-file (y.bin(100).dec)\r\n" +
                       "Decoded:  a.txt --> x.bin\r\n" + Summary(1),
                   kErrorNotice,
                   0,
                   {{"a.txt", source}, {"x.bin", x}}});
  }
  {
    SCOPED_TRACE("later part");
    // A list of many gaps is longer than files may grow, the part's place in
    // the work file is not.
    std::string gaps;
    for (int first = 1; first < 1000; first += 20) {
      gaps += std::to_string(first) + "," + std::to_string(first + 9) + "\r\n";
    }
    const std::string whole = SeededBytes(1000, 83);
    const std::string source = EncodePart(whole, "y.bin", 1, 1, 10);
    ScratchDir dir;
    WriteFile(dir / "a.txt", source);
    WriteFile(dir / "y.bin(1000).dec", gaps);
    WriteFile(dir / "y.bin(1000).tmp", Unfilled(1000));
    const test::RunResult run = RunVorl({"a.txt"}, dir.path(), {.fileSizeLimit = 100});
    ExpectOutcome(
        run, dir,
        {kBanner + "AddPart: Cannot replace part-info file (y.bin(1000).dec) [reason: 27]\r\n" +
             Summary(1),
         kErrorNotice,
         0,
         {{"a.txt", source},
          {"y.bin(1000).dec", gaps},
          {"y.bin(1000).tmp", whole.substr(0, 10) + Unfilled(990)}}});
  }
}

TEST(Failures, PartBeyondTheFileSizeLimitCannotBeWritten) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a file-size limit (RLIMIT_FSIZE) is a POSIX limit with no Windows counterpart";
  const std::string whole = SeededBytes(20000, 83);
  const std::string source = EncodePart(whole, "y.bin", 2, 8193, 16384);
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  WriteFile(dir / "y.bin(20000).dec", "1,20000\r\n");
  WriteFile(dir / "y.bin(20000).tmp", Unfilled(20000));
  const test::RunResult run = RunVorl({"a.txt"}, dir.path(), {.fileSizeLimit = 4096});
  ExpectOutcome(run, dir,
                {kBanner + "Cannot write a part (fwrite failed) [reason:27]\r\n" +
                     "Tamsel failed (reason: 12)\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"a.txt", source},
                  {"y.bin(20000).dec", "1,20000\r\n"},
                  {"y.bin(20000).tmp", Unfilled(20000)}}});
}

TEST(Failures, PartTooLargeForMemoryIsRefused) {
  // A work file of 8 TiB costs nothing as a sparse file, but no process can hold
  // a part of that size.
  constexpr long long kSize = 1LL << 43;
  const std::string size = std::to_string(kSize);
  const std::string workName = "y.bin(" + size + ").tmp";
  const std::string infoName = "y.bin(" + size + ").dec";
  const std::string source = "=ybegin part=1 line=128 size=" + size + " name=y.bin\r\n" +
                             "=ypart begin=1 end=" + size + "\r\n" + EncodeLines("abc") +
                             "=yend size=3 part=1 pcrc32=" + Hex8(ReferenceCrc32("abc")) + "\r\n";
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  WriteFile(dir / infoName, "1," + size + "\r\n");
  {
    const int fd = open((dir / workName).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const bool sized = ftruncate(fd, kSize) == 0;
    close(fd);
    if (!sized) GTEST_SKIP() << "the file system takes no sparse file of " << size << " bytes";
  }
  test::RunResult run;
  if (BuiltWithAddressSanitizer() || BuiltWithThreadSanitizer()) {
    // A sanitizer's allocator would end the run instead of failing the
    // allocation, and it reports the failure; its reports go to a file of their
    // own so that standard error holds only what the program writes. (Under
    // ThreadSanitizer no address-space limit would leave room for its shadow
    // memory either.)
    const char* variable = BuiltWithAddressSanitizer() ? "ASAN_OPTIONS" : "TSAN_OPTIONS";
    ScratchDir logs;
    const char* saved = std::getenv(variable);
    const std::string previous = saved != nullptr ? saved : "";
    setenv(variable,
           (previous + ":allocator_may_return_null=1:log_path=" + (logs / "report")).c_str(), 1);
    run = RunVorl({"a.txt"}, dir.path());
    if (saved != nullptr) {
      setenv(variable, previous.c_str(), 1);
    } else {
      unsetenv(variable);
    }
  } else {
    // Whatever the machine's overcommit policy, the allocation fails under this limit.
    ScopedLimit limit(RLIMIT_AS, static_cast<rlim_t>(1) << 40);
    ASSERT_TRUE(limit.ok());
    run = RunVorl({"a.txt"}, dir.path());
  }
  struct stat info {};
  ASSERT_EQ(stat((dir / workName).c_str(), &info), 0);
  EXPECT_EQ(info.st_size, kSize);
  // The work file is too large to be compared byte for byte; nothing was written
  // into it, so it still holds no data blocks beyond what the sparse file had.
  EXPECT_EQ(info.st_blocks, 0);
  ASSERT_EQ(unlink((dir / workName).c_str()), 0);
  ExpectOutcome(run, dir,
                {kBanner + "Not enough memory for a part of " + size + " bytes\r\n" +
                     "Tamsel failed (reason: 13)\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"a.txt", source}, {infoName, "1," + size + "\r\n"}}});
}

TEST(Failures, WorkFileWithoutPartInfoFileNeverCompletes) {
  const std::string y = SeededBytes(100, 75);
  const std::string source = EncodePart(y, "y.bin", 1, 1, 50) + EncodePart(y, "y.bin", 2, 51, 100);
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  WriteFile(dir / "y.bin(100).tmp", Unfilled(100));
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + "AddPart:  Part Info File not found (y.bin(100).dec)\r\n" +
                     "AddPart:  Part Info File not found (y.bin(100).dec)\r\n" + Summary(2),
                 kErrorNotice,
                 0,
                 {{"a.txt", source}, {"y.bin(100).tmp", y}}});
}

TEST(Failures, CorruptPartInfoFileKeepsItsRecord) {
  const std::string y = SeededBytes(100, 76);
  const std::string source = EncodePart(y, "y.bin", 2, 51, 100);
  struct Case {
    std::string record;
    std::string line;         // as the message prints it
    std::string copiedSoFar;  // the temporary part file left behind
  };
  const Case cases[] = {
      {"abc\r\n", "abc", ""},
      {"0,100\r\n", "0,100", ""},
      {"\r\n", "", ""},
      {"1,50\r\n100\r\n", "100", "1,50\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::AsLiteral(c.record));
    ScratchDir dir;
    WriteFile(dir / "a.txt", source);
    WriteFile(dir / "y.bin(100).dec", c.record);
    WriteFile(dir / "y.bin(100).tmp", Unfilled(100));
    ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                  {kBanner + "Corrupt part-info file (" + c.line + ")\r\n" + Summary(1),
                   kErrorNotice,
                   0,
                   {{"a.txt", source},
                    {"y.bin(100).dec", c.record},
                    {"y.bin(100).dec.des", c.copiedSoFar},
                    {"y.bin(100).tmp", Unfilled(50) + y.substr(50)}}});
  }
}

TEST(Failures, WorkFileOfAnotherLengthRefusesEveryPart) {
  const std::string y = SeededBytes(100, 77);
  const std::string x = SeededBytes(20, 78);
  const std::string source = EncodePart(y, "y.bin", 1, 1, 50) + EncodeSinglePart(x, "x.bin") +
                             EncodePart(y, "y.bin", 2, 51, 100);
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  WriteFile(dir / "y.bin(100).dec", "1,100\r\n");
  WriteFile(dir / "y.bin(100).tmp", Unfilled(50));
  const std::string refused =
      "Size mismatch on target multipart file !(act:50, new:100) (y.bin(100).tmp)\r\n";
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + refused + "Decoded:  a.txt --> x.bin\r\n" + refused + Summary(2),
                 kErrorNotice,
                 0,
                 {{"a.txt", source},
                  {"x.bin", x},
                  {"y.bin(100).dec", "1,100\r\n"},
                  {"y.bin(100).tmp", Unfilled(50)}}});
}

TEST(Failures, PostingLargerThanTheFreeSpaceEndsTheSourceFile) {
  const std::string part = SeededBytes(3, 79);
  const std::string source =
      "=ybegin part=1 line=128 size=9000000000000000000 name=huge.bin\r\n"
      "=ypart begin=1 end=3\r\n" +
      EncodeLines(part) + "=yend size=3 part=1 pcrc32=" + Hex8(ReferenceCrc32(part)) + "\r\n" +
      EncodeSinglePart(SeededBytes(10, 80), "x.bin");
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  ExpectOutcome(
      RunVorl({"a.txt"}, dir.path()), dir,
      {kBanner + "Could not create the target file (disk full?)\r\n" + Summary(1),
       kErrorNotice,
       0,
       {{"a.txt", source}, {"huge.bin(9000000000000000000).dec", "1,9000000000000000000\r\n"}}});
}

}  // namespace
}  // namespace vorl::e2e
