// A file system that can neither rename without replacing nor make hard links
// (some FUSE mounts of remote storage answer EINVAL and EIO), as the preloaded
// library of tests/fault/ makes every file system look: decoded files still
// get their names, and a name that is taken is still never replaced.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/outcome.h"
#include "tests/support/fault_injection.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {
namespace {

using test::ScratchDir;
using test::SeededBytes;

// True when the run asked for `operation` and was refused.
bool Refused(const test::FaultRun& run, const std::string& operation) {
  for (const test::FileOperation& made : run.operations) {
    if (made.name == operation && made.failed) return true;
  }
  return false;
}

TEST(NoHardLinks, FilesTakeTheirNamesAndTakenNamesStayAsTheyWere) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "the fault library is preloaded into a POSIX process (LD_PRELOAD) and cannot "
                    "reach a Windows program";
  const std::string single = SeededBytes(5000, 81);
  const std::string whole = SeededBytes(3000, 82);
  const std::vector<std::string> parts = test::EncodeMultipart(whole, "y.bin", 2000);
  const std::string source = test::EncodeSinglePart(single, "x.bin") + parts[0] + parts[1];
  struct Case {
    std::string label;
    Files before;  // the user's own files
    std::string out;
    std::string notice;
    Files after;  // besides the user's files and the source
  };
  const Case cases[] = {
      {"free names",
       {},
       "Decoded:  ./a.txt --> ./x.bin\r\nPart#  1: ./a.txt --> ./y.bin\r\n"
       "Complete multipart --> ./y.bin\r\nDecoded multipart --> ./y.bin\r\n",
       kInfoNotice,
       {{"x.bin", single}, {"y.bin", whole}, {"y.bin(3000).dec", ""}}},
      {"taken names",
       {{"x.bin", "mine\n"}, {"y.bin", "mine too\n"}},
       "File exists already: (./x.bin)\r\nDecoded:  ./a.txt --> ./x(1).bin\r\n"
       "Part#  1: ./a.txt --> ./y.bin\r\nComplete multipart --> ./y.bin\r\n"
       "File exists already: (./y.bin)\r\n" +
           Summary(2),
       kErrorNotice,
       {{"x(1).bin", single}, {"y.bin(3000).tmp", whole}, {"y.bin(3000).dec", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    test::WriteFile(dir / "a.txt", source);
    for (const auto& [name, content] : c.before) test::WriteFile(dir / name, content);
    const test::FaultRun run =
        test::RunVorlRefusing({"./a.txt"}, dir.path(), test::WithoutHardLinks());
    EXPECT_TRUE(Refused(run, "rename-noreplace") || Refused(run, "link"))
        << "the run met no refused rename or link";
    Files files = c.after;
    for (const auto& [name, content] : c.before) files[name] = content;
    files["a.txt"] = source;
    ExpectOutcome(run.run, dir, {kBanner + c.out, c.notice, 0, files});
  }
}

TEST(NoHardLinks, WhatCannotBeStoredStaysUnderTheWorkName) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "the fault library is preloaded into a POSIX process (LD_PRELOAD) and cannot "
                    "reach a Windows program";
  const std::string data = SeededBytes(5000, 83);
  const std::string block = test::EncodeSinglePart(data, "x.bin");
  struct Case {
    std::string label;
    std::string source;
    Files before;  // the user's own files
    std::string out;
    std::string workFile;  // what decode.tmp holds after the run
  };
  const Case cases[] = {
      // The whole blocks of 4096 bytes decoded before the end of the source.
      {"a block cut short",
       block.substr(0, block.rfind("=yend")),
       {},
       "Unexpected eof in yEncoded file\r\nTamsel failed (reason: 1)\r\n",
       data.substr(0, 4096)},
      {"a name that holds the same bytes",
       block,
       {{"x.bin", data}},
       "File exists already: (./x.bin)\r\n",
       data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    test::WriteFile(dir / "a.txt", c.source);
    for (const auto& [name, content] : c.before) test::WriteFile(dir / name, content);
    const test::FaultRun run =
        test::RunVorlRefusing({"./a.txt"}, dir.path(), test::WithoutHardLinks());
    Files files = c.before;
    files["a.txt"] = c.source;
    files["decode.tmp"] = c.workFile;
    ExpectOutcome(run.run, dir, {kBanner + c.out + Summary(1), kErrorNotice, 0, files});
  }
}

}  // namespace
}  // namespace vorl::e2e
