// Announced names that a Windows file cannot have, run against the Windows
// build: each must fail as a target that cannot be created, and its data stay
// in the work file, instead of going to a device or under a changed name.
#include <gtest/gtest.h>

#include "tests/e2e/outcome.h"

namespace vorl::e2e {
namespace {

using test::EncodeMultipart;
using test::EncodeSinglePart;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

TEST(ForbiddenNames, TargetsThatWindowsWouldNotKeepFailAndKeepTheirData) {
  if (!test::TargetIsWindows()) GTEST_SKIP() << "these names are ordinary names on POSIX";
  const std::string data = SeededBytes(3000, 91);
  for (const char* name : {"CON", "nul.bin", "Com1.txt", "x.", "x ", "a?b", "a|b", "a<b>"}) {
    SCOPED_TRACE(name);
    const std::string source = EncodeSinglePart(data, name);
    ScratchDir dir;
    WriteFile(dir / "s.txt", source);
    ExpectOutcome(
        RunVorl({"s.txt"}, dir.path()), dir,
        {kBanner + "Cannot create target file (" + name + ") [reason: 22]\r\n" + Summary(1),
         kErrorNotice,
         0,
         {{"s.txt", source}, {"decode.tmp", data}}});
  }
}

TEST(ForbiddenNames, APostingUnderADeviceNameGetsNoWorkFile) {
  if (!test::TargetIsWindows()) GTEST_SKIP() << "these names are ordinary names on POSIX";
  // The work file "NUL.bin(3000).tmp" would be the device NUL: the part is
  // refused before anything is written.
  const std::string data = SeededBytes(3000, 92);
  const std::vector<std::string> parts = EncodeMultipart(data, "NUL.bin", 1000);
  ScratchDir dir;
  WriteFile(dir / "s.txt", parts[0]);
  ExpectOutcome(RunVorl({"s.txt"}, dir.path()), dir,
                {kBanner + "AutoDecode: Cannot create DesFile (NUL.bin(3000).tmp)\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"s.txt", parts[0]}}});
}

}  // namespace
}  // namespace vorl::e2e
