// A file made without a name gets one only through LinkAs, which never
// replaces what stands under the name.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "platform/names.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

TEST(UnnamedFile, IsNamedOnceAndNeverOverAnExistingFile) {
  test::ScratchDir dir;
  File file;
  const int error = File::CreateUnnamedBeside((dir / "decode.tmp").c_str(), file);
  // Only these two errors count as missing support and skip the test; any other one fails at the
  // assertion below.
  if (error == EOPNOTSUPP || error == EISDIR) GTEST_SKIP() << "no unnamed files on this system";
  ASSERT_EQ(error, 0);
  ASSERT_EQ(file.Write("data", 4), 0);
  // Four bytes are written by now, yet the directory lists nothing, since no name leads to them.
  EXPECT_TRUE(test::ListFiles(dir.path()).empty());

  test::WriteFile(dir / "taken", "mine");
  EXPECT_EQ(file.LinkAs((dir / "taken").c_str()), kRenameTargetExists);
  EXPECT_EQ(test::ReadFile(dir / "taken"), "mine");
  // A failed LinkAs must not use the file up: after this refusal and the one before, the same open
  // file still gets its name below.
  EXPECT_EQ(file.LinkAs((dir / "missing/x").c_str()), ENOENT);

  EXPECT_EQ(file.LinkAs((dir / "named").c_str()), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(test::ReadFile(dir / "named"), "data");
}

TEST(UnnamedFile, VanishesWhenClosedWithoutAName) {
  test::ScratchDir dir;
  File file;
  const int error = File::CreateUnnamedBeside((dir / "x").c_str(), file);
  if (error == EOPNOTSUPP || error == EISDIR) GTEST_SKIP() << "no unnamed files on this system";
  ASSERT_EQ(error, 0);
  ASSERT_EQ(file.Write("data", 4), 0);
  EXPECT_EQ(file.Close(), 0);
  // Closing alone must get rid of the data: neither "x" nor a temporary name may stay behind.
  EXPECT_TRUE(test::ListFiles(dir.path()).empty());
}

TEST(UnnamedFile, IsMadeInTheDirectoryOfThePath) {
  test::ScratchDir dir;
  test::MakeDirectory(dir / "sub");
  File file;
  const int error = File::CreateUnnamedBeside((dir / "sub/x").c_str(), file);
  if (error == EOPNOTSUPP || error == EISDIR) GTEST_SKIP() << "no unnamed files on this system";
  ASSERT_EQ(error, 0);
  EXPECT_EQ(file.LinkAs((dir / "sub/y").c_str()), 0);
  EXPECT_TRUE(test::Exists(dir / "sub/y"));
  File nowhere;
  // A missing directory is not created, and the error comes here already, before any LinkAs.
  EXPECT_EQ(File::CreateUnnamedBeside((dir / "nowhere/x").c_str(), nowhere), ENOENT);
}

}  // namespace
}  // namespace vorl
