// Runs started the way a careless caller or a poor machine starts them: with
// the standard streams closed, or with little memory. A run may then say less,
// but it never writes its messages into a user's file, never aborts, and every
// file it stores is whole.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/outcome.h"
#include "tests/support/limits.h"

namespace vorl::e2e {
namespace {

using test::EncodeMultipart;
using test::EncodeSinglePart;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

TEST(RunEnvironment, ClosedStandardStreamsKeepMessagesOutOfDecodedFiles) {
  // Enough messages that standard output is written to while files are open.
  std::string source;
  Files expected;
  for (int i = 0; i < 300; ++i) {
    // Appended, not "f" + std::to_string(i): at -O3 GCC 12 takes the insert
    // at the front for an overlapping copy (-Wrestrict, a false alarm).
    const std::string name = std::string("f").append(std::to_string(i)).append(".bin");
    const std::string data = SeededBytes(100, 401 + static_cast<std::uint32_t>(i));
    source += EncodeSinglePart(data, name);
    expected[name] = data;
  }
  const std::string whole = SeededBytes(9000, 402);
  for (const std::string& part : EncodeMultipart(whole, "whole.bin", 3000)) source += part;
  expected["whole.bin"] = whole;
  expected["whole.bin(9000).dec"] = "";
  expected["src.txt"] = source;
  ScratchDir dir;
  WriteFile(dir / "src.txt", source);
  const test::RunResult run = RunVorl({"./src.txt"}, dir.path(), {.closedStandardStreams = true});
  EXPECT_EQ(run.exitStatus, 0);
  ExpectFiles(dir.path(), expected);
}

TEST(RunEnvironment, LittleMemoryStillDecodesEverythingWhole) {
  if (test::BuiltWithAddressSanitizer()) {
    GTEST_SKIP() << "the sanitizer's allocator needs far more address space than the limit";
  }
  if (test::BuiltWithThreadSanitizer()) {
    GTEST_SKIP() << "ThreadSanitizer's shadow memory needs far more address space than the limit";
  }
  // A single part of megabytes, then a new posting whose work file must be
  // filled, under an address-space limit that leaves room for little more
  // than the program itself.
  const std::string single = SeededBytes(3'000'000, 403);
  const std::string whole = SeededBytes(300'000, 404);
  const std::vector<std::string> parts = EncodeMultipart(whole, "m.bin", 100'000);
  const std::string source = EncodeSinglePart(single, "big.bin") + parts[0] + parts[1] + parts[2];
  for (const unsigned long long mebibytes : {7ULL, 8ULL, 12ULL}) {
    SCOPED_TRACE(mebibytes);
    ScratchDir dir;
    WriteFile(dir / "src.txt", source);
    const test::RunResult run =
        RunVorl({"./src.txt"}, dir.path(), {.addressSpaceLimit = mebibytes << 20});
    ExpectOutcome(
        run, dir,
        {kBanner + "Decoded:  ./src.txt --> ./big.bin\r\n" + "Part#  1: ./src.txt --> ./m.bin\r\n" +
             "Part#  2: ./src.txt --> ./m.bin\r\n" + "Complete multipart --> ./m.bin\r\n" +
             "Decoded multipart --> ./m.bin\r\n",
         kInfoNotice,
         0,
         {{"src.txt", source}, {"big.bin", single}, {"m.bin", whole}, {"m.bin(300000).dec", ""}}});
  }
}

}  // namespace
}  // namespace vorl::e2e
