/*
 * Checks the calls that rename, remove and look up names on a real file system. A test lays out
 * files, directories and symbolic links in the scratch directory, makes the call, then looks at
 * both the returned code and what is left on disk. The second look matters because a refused
 * rename must also leave its source where it was. Setup steps are asserted, so a test ends early
 * when its layout could not be made.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "gtest/gtest.h"
#include "platform/names.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::Exists;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

class FileSystemTest : public testing::Test {
 protected:
  // The string is returned by value, so a pointer from c_str() lasts only until the end of the
  // full expression that calls it.
  std::string Path(const char* name) const { return scratch_ / name; }

  // The fixture is built anew for each test, so names such as "from" and "to" can be used again
  // without clashing.
  ScratchDir scratch_;
};

TEST_F(FileSystemTest, RenameNoReplaceMovesTheFile) {
  WriteFile(Path("from"), "content");

  EXPECT_EQ(RenameNoReplace(Path("from").c_str(), Path("to").c_str()), 0);

  EXPECT_FALSE(Exists(Path("from")));
  EXPECT_EQ(ReadFile(Path("to")), "content");
}

TEST_F(FileSystemTest, RenameNoReplaceLeavesAnExistingTargetAlone) {
  WriteFile(Path("from"), "new");
  WriteFile(Path("file"), "old");
  ASSERT_EQ(::mkdir(Path("empty directory").c_str(), 0755), 0);
  // A check that follows links would find nothing under this name and let the rename go ahead.
  ASSERT_EQ(::symlink("nothing", Path("dangling").c_str()), 0);

  for (const char* target : {"file", "empty directory", "dangling"}) {
    EXPECT_EQ(RenameNoReplace(Path("from").c_str(), Path(target).c_str()), kRenameTargetExists)
        << target;
    // The same source serves all three targets, so it has to survive each refusal for the next
    // round to mean anything.
    EXPECT_EQ(ReadFile(Path("from")), "new") << target;
  }
  EXPECT_EQ(ReadFile(Path("file")), "old");
  struct stat status;
  ASSERT_EQ(::lstat(Path("empty directory").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // lstat looks at the link itself; stat would follow it and fail with ENOENT.
  ASSERT_EQ(::lstat(Path("dangling").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(FileSystemTest, RenameNoReplaceMissingSource) {
  EXPECT_EQ(RenameNoReplace(Path("missing").c_str(), Path("to").c_str()), ENOENT);
  EXPECT_FALSE(Exists(Path("to")));
}

TEST_F(FileSystemTest, RenameReplacingReplacesTheTarget) {
  WriteFile(Path("from"), "new");
  // The old content is longer on purpose: overwriting it in place would leave "new and longer".
  WriteFile(Path("to"), "old and longer");

  EXPECT_EQ(RenameReplacing(Path("from").c_str(), Path("to").c_str()), 0);

  EXPECT_FALSE(Exists(Path("from")));
  EXPECT_EQ(ReadFile(Path("to")), "new");
}

TEST_F(FileSystemTest, RenameReplacingFailures) {
  EXPECT_EQ(RenameReplacing(Path("missing").c_str(), Path("to").c_str()), ENOENT);

  WriteFile(Path("from"), "new");
  ASSERT_EQ(::mkdir(Path("directory").c_str(), 0755), 0);
  EXPECT_EQ(RenameReplacing(Path("from").c_str(), Path("directory").c_str()), EISDIR);
  EXPECT_EQ(ReadFile(Path("from")), "new");
}

TEST_F(FileSystemTest, RemoveUnlessDirectory) {
  WriteFile(Path("file"), "f");
  WriteFile(Path("target"), "t");
  ASSERT_EQ(::symlink("target", Path("link").c_str()), 0);
  ASSERT_EQ(::symlink("nothing", Path("dangling").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("directory").c_str(), 0755), 0);

  EXPECT_EQ(RemoveUnlessDirectory(Path("file").c_str()), 0);
  EXPECT_FALSE(Exists(Path("file")));

  // A link goes, never what it points to.
  EXPECT_EQ(RemoveUnlessDirectory(Path("link").c_str()), 0);
  EXPECT_FALSE(Exists(Path("link")));
  EXPECT_EQ(ReadFile(Path("target")), "t");
  EXPECT_EQ(RemoveUnlessDirectory(Path("dangling").c_str()), 0);
  EXPECT_FALSE(Exists(Path("dangling")));

  // The returned code is not checked here, only that the directory is still there.
  RemoveUnlessDirectory(Path("directory").c_str());
  struct stat status;
  ASSERT_EQ(::lstat(Path("directory").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));

  // A name that is already gone counts as success.
  EXPECT_EQ(RemoveUnlessDirectory(Path("missing").c_str()), 0);
}

TEST_F(FileSystemTest, NameExists) {
  WriteFile(Path("file"), "");
  ASSERT_EQ(::mkdir(Path("directory").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("nothing", Path("dangling").c_str()), 0);

  EXPECT_TRUE(NameExists(Path("file").c_str()));
  EXPECT_TRUE(NameExists(Path("directory").c_str()));
  // The name itself counts, not whether it leads anywhere.
  EXPECT_TRUE(NameExists(Path("dangling").c_str()));
  EXPECT_FALSE(NameExists(Path("missing").c_str()));
  EXPECT_FALSE(NameExists(Path("missing/below").c_str()));
}

TEST_F(FileSystemTest, RegularFileLength) {
  WriteFile(Path("empty"), "");
  WriteFile(Path("file"), test::SeededBytes(12345, 1));
  ASSERT_EQ(::symlink("file", Path("link").c_str()), 0);
  ASSERT_EQ(::symlink("nothing", Path("dangling").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("directory").c_str(), 0755), 0);
  WriteFile(Path("large"), "");
  ASSERT_EQ(::truncate(Path("large").c_str(), 5000000000LL), 0);  // sparse, beyond 32 bits

  EXPECT_EQ(RegularFileLength(Path("empty").c_str()), 0);
  EXPECT_EQ(RegularFileLength(Path("file").c_str()), 12345);
  // The link leads to a regular file of 12345 bytes, yet gives -1: links are not followed.
  EXPECT_EQ(RegularFileLength(Path("link").c_str()), -1);
  // A length cut to 32 bits would come out as 705032704.
  EXPECT_EQ(RegularFileLength(Path("large").c_str()), 5000000000LL);
  EXPECT_EQ(RegularFileLength(Path("dangling").c_str()), -1);
  EXPECT_EQ(RegularFileLength(Path("directory").c_str()), -1);
  EXPECT_EQ(RegularFileLength(Path("missing").c_str()), -1);
}

}  // namespace
}  // namespace vorl
