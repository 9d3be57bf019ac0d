// Runs started the way a careless caller or a poor machine starts them: with
// the standard streams closed, or with little memory. A run may then say less,
// but it never writes its messages into a user's file, never aborts, and every
// file it stores is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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
  if (test::TargetIsWindows())
    GTEST_SKIP() << "wine gives a closed descriptor 0 to 2 to the program's first files, which no "
                    "start on Windows does";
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

TEST(RunEnvironment, LittleMemoryNeverEndsTheRunOrLeavesAFileHalfMade) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "an address-space limit (RLIMIT_AS) is a POSIX limit: wine itself would run "
                    "out under it";
  if (test::BuiltWithAddressSanitizer()) {
    GTEST_SKIP() << "the sanitizer's allocator needs far more address space than the limit";
  }
  if (test::BuiltWithThreadSanitizer()) {
    GTEST_SKIP() << "ThreadSanitizer's shadow memory needs far more address space than the limit";
  }
  // A single part of megabytes, then a new posting whose work file must be
  // filled, under address-space limits that leave room for little more than
  // the program itself. Where a buffer of its own cannot be had the run goes
  // on with a smaller one; where a part cannot be held it is refused as too
  // large for memory, and a later run takes it.
  const std::string single = SeededBytes(3'000'000, 403);
  const std::string whole = SeededBytes(300'000, 404);
  const std::vector<std::string> parts = EncodeMultipart(whole, "m.bin", 100'000);
  const std::string source = EncodeSinglePart(single, "big.bin") + parts[0] + parts[1] + parts[2];
  // A part refused before it is decoded, or one whose record could not be
  // rewritten: either way the record stays true, as for any failed part.
  const std::string refusals[] = {
      "Not enough memory for a part of 100000 bytes\r\nTamsel failed (reason: 13)\r\n",
      "AddPart: Cannot replace part-info file (./m.bin(300000).dec) [reason: 12]\r\n"};
  for (const unsigned long long mebibytes : {7ULL, 8ULL, 10ULL, 12ULL, 16ULL}) {
    SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
    ScratchDir dir;
    WriteFile(dir / "src.txt", source);
    const test::RunResult run =
        RunVorl({"./src.txt"}, dir.path(), {.addressSpaceLimit = mebibytes << 20});
    EXPECT_EQ(run.exitStatus, 0);
    // What the run says, part by part: taken, or refused for memory.
    std::string expected = kBanner + "Decoded:  ./src.txt --> ./big.bin\r\n";
    std::string rest = run.out.substr(std::min(expected.size(), run.out.size()));
    int refused = 0;
    int recorded = 0;
    for (int part = 1; part <= 3; ++part) {
      const std::string taken =
          part < 3 || recorded < 2
              ? "Part#  " + std::to_string(part) + ": ./src.txt --> ./m.bin\r\n"
              : "Complete multipart --> ./m.bin\r\nDecoded multipart --> ./m.bin\r\n";
      const auto refusal = std::find_if(std::begin(refusals), std::end(refusals),
                                        [&](const std::string& r) { return rest.starts_with(r); });
      if (refusal != std::end(refusals)) {
        expected += *refusal;
        rest.erase(0, refusal->size());
        ++refused;
      } else {
        expected += taken;
        rest.erase(0, std::min(taken.size(), rest.size()));
        ++recorded;
      }
    }
    if (refused > 0) expected += Summary(refused);
    EXPECT_TRUE(run.out == expected) << test::AsLiteral(run.out);
    EXPECT_EQ(run.err, refused > 0 ? kErrorNotice : kInfoNotice);
    EXPECT_TRUE(test::ReadFile(dir / "big.bin") == single);
    EXPECT_FALSE(test::Exists(dir / "m.bin(300000).new"));
    // Whatever was refused, a run with memory completes the posting.
    if (refused > 0) RunVorl({"./src.txt"}, dir.path());
    EXPECT_TRUE(test::ReadFile(dir / "m.bin") == whole);
    EXPECT_EQ(test::ReadFile(dir / "m.bin(300000).dec"), "");
  }
}

}  // namespace
}  // namespace vorl::e2e
