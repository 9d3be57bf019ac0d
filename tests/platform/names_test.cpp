// The operations on names: renames, removal and kinds of names, and the
// sorted pattern search over a directory's listing.
#include "platform/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using Names = std::vector<std::string>;
using test::CurrentDirectoryGuard;
using test::Exists;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Checks the rename, removal, kind and pattern search operations against real entries in a scratch
// directory. The tests of the first fixture build absolute or relative paths through Path and look
// at the disk again after a call, so a return code alone does not pass for the effect. The second
// fixture enters its scratch directory instead, since a search takes only a pattern. There a
// search starts with First, goes on with Next until that gives non-zero, and ends with Close; All
// wraps this sequence for tests that need just the resulting list.
class FileSystemTest : public testing::Test {
 protected:
  // Returns a temporary, so `Path(x).c_str()` is good only within the full expression that calls
  // it; keep the string itself when the pointer must last longer.
  std::string Path(const char* name) const { return scratch_ / name; }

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
  // A check for the target that followed links would find nothing here, yet the name is taken; a
  // plain rename would replace the link.
  ASSERT_EQ(::symlink("nothing", Path("dangling").c_str()), 0);

  for (const char* target : {"file", "empty directory", "dangling"}) {
    EXPECT_EQ(RenameNoReplace(Path("from").c_str(), Path(target).c_str()), kRenameTargetExists)
        << target;
    // The next target reuses this source, so a rename that went through would also spoil the
    // rounds after it.
    EXPECT_EQ(ReadFile(Path("from")), "new") << target;
  }
  EXPECT_EQ(ReadFile(Path("file")), "old");
  struct stat status;
  ASSERT_EQ(::lstat(Path("empty directory").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // lstat looks at the link itself; stat would follow it and fail, as its target does not exist.
  ASSERT_EQ(::lstat(Path("dangling").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(FileSystemTest, RenameNoReplaceMissingSource) {
  EXPECT_EQ(RenameNoReplace(Path("missing").c_str(), Path("to").c_str()), ENOENT);
  EXPECT_FALSE(Exists(Path("to")));
}

TEST_F(FileSystemTest, RenameReplacingReplacesTheTarget) {
  WriteFile(Path("from"), "new");
  // Longer than the new content, so a tail left over from the old file would show in the
  // comparison.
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

  // The result is left unchecked; what the test holds fixed is that the directory is still there
  // afterwards.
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
  EXPECT_TRUE(NameExists(Path("dangling").c_str()));
  EXPECT_FALSE(NameExists(Path("missing").c_str()));
  // A missing parent directory also means that the name does not exist.
  EXPECT_FALSE(NameExists(Path("missing/below").c_str()));
}

TEST_F(FileSystemTest, RegularFileLength) {
  WriteFile(Path("empty"), "");
  WriteFile(Path("file"), test::SeededBytes(12345, 1));
  ASSERT_EQ(::symlink("file", Path("link").c_str()), 0);
  ASSERT_EQ(::symlink("nothing", Path("dangling").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("directory").c_str(), 0755), 0);
  WriteFile(Path("large"), "");
  // Cut to 32 bits, this length would come out as 705032704.
  ASSERT_EQ(::truncate(Path("large").c_str(), 5000000000LL), 0);  // sparse, beyond 32 bits

  EXPECT_EQ(RegularFileLength(Path("empty").c_str()), 0);
  EXPECT_EQ(RegularFileLength(Path("file").c_str()), 12345);
  // A link gives -1 even though it leads to a regular file of 12345 bytes; the pattern search
  // below does return such a link.
  EXPECT_EQ(RegularFileLength(Path("link").c_str()), -1);
  EXPECT_EQ(RegularFileLength(Path("large").c_str()), 5000000000LL);
  EXPECT_EQ(RegularFileLength(Path("dangling").c_str()), -1);
  EXPECT_EQ(RegularFileLength(Path("directory").c_str()), -1);
  EXPECT_EQ(RegularFileLength(Path("missing").c_str()), -1);
}

// The search works in the current directory, so each test enters its scratch
// directory and leaves it again, whatever happens.
class PatternSearchTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so its relative names are not created
  // in some other directory.
  void SetUp() override { ASSERT_TRUE(cwd_.entered()) << scratch_.path(); }

  // Every name the search returns for `pattern`, in its order; empty when
  // First fails.
  static std::vector<std::string> All(const char* pattern) {
    PatternSearch search;
    std::vector<std::string> names;
    std::string name;
    if (search.First(pattern, name) != 0) return names;
    // First has already delivered a name, so it is stored before Next is asked. The limit ends a
    // search that would go on forever: the list holds 100 names at most.
    do {
      names.push_back(name);
    } while (search.Next(name) == 0 && names.size() < 100);
    search.Close();
    return names;
  }

  // A directory with one of each kind of entry.
  void MakeMixedDirectory() {
    WriteFile("b.txt", "b");
    WriteFile("a.txt", "a");
    WriteFile("A.txt", "A");
    WriteFile("c.dat", "c");
    WriteFile("ab.txt", "ab");
    WriteFile(".hidden.txt", "h");
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(::mkdir("d.txt", 0755), 0);
    ASSERT_EQ(::symlink("c.dat", "link.txt"), 0);
    ASSERT_EQ(::symlink("d.txt", "dirlink.txt"), 0);
    ASSERT_EQ(::symlink("nothing", "dangling.txt"), 0);
    ASSERT_EQ(::mkfifo("fifo.txt", 0644), 0);
  }

  // Must stay ahead of `cwd_`, whose initializer uses its path; being destroyed in reverse order,
  // the guard goes before the directory does.
  ScratchDir scratch_;
  CurrentDirectoryGuard cwd_{scratch_.path()};
};

TEST_F(PatternSearchTest, OnlyRegularFilesInByteOrder) {
  MakeMixedDirectory();

  // 'A' (0x41) sorts before 'a' (0x61), and "a.txt" before "ab.txt" because '.' (0x2e) is below
  // 'b'. The link to a regular file is listed; the directory, the link to it, the dangling link
  // and the FIFO are not. The extra parentheses keep the macro from splitting the list at its
  // commas.
  EXPECT_EQ(All("*.txt"), (Names{"A.txt", "a.txt", "ab.txt", "b.txt", "link.txt"}));
  EXPECT_EQ(All("*"), (Names{"A.txt", "a.txt", "ab.txt", "b.txt", "c.dat", "link.txt"}));
}

// Plain unsigned byte order, whatever the locale would collate.
TEST_F(PatternSearchTest, ByteOrderOfUnusualNames) {
  // Compared as signed chars, the byte 0xc3 would be negative and put the last name first. The
  // space (0x20) puts "a b" before "ab".
  for (const char* name : {"z", "\xc3\xa9", "Z", "_", "0", "a b", "ab", "a"}) WriteFile(name, "");

  EXPECT_EQ(All("*"), (Names{"0", "Z", "_", "a", "a b", "ab", "z", "\xc3\xa9"}));
}

TEST_F(PatternSearchTest, MatchesByFnmatchRulesCaseSensitive) {
  MakeMixedDirectory();

  EXPECT_EQ(All("a*"), (Names{"a.txt", "ab.txt"}));
  EXPECT_EQ(All("A*"), (Names{"A.txt"}));
  EXPECT_EQ(All("?.txt"), (Names{"A.txt", "a.txt", "b.txt"}));
  EXPECT_EQ(All("[ab].txt"), (Names{"a.txt", "b.txt"}));
  EXPECT_EQ(All("c.dat"), (Names{"c.dat"}));
  EXPECT_EQ(All("*.TXT"), Names{});
}

TEST_F(PatternSearchTest, NothingMatchesMakesFirstFail) {
  MakeMixedDirectory();

  // The first five match by name and fail by kind. The last three show that a hidden file stays
  // out even when the pattern spells its leading dot.
  for (const char* pattern : {"*.bin", "d.txt", "dirlink.txt", "dangling.txt", "fifo.txt",
                              ".hidden.txt", ".*", "*hidden*"}) {
    PatternSearch search;
    std::string name;
    EXPECT_NE(search.First(pattern, name), 0) << pattern << " gave " << name;
    // Next after a failed First must fail too, not return a stale name.
    EXPECT_NE(search.Next(name), 0) << pattern << " gave " << name;
  }
}

TEST_F(PatternSearchTest, EmptyDirectory) {
  PatternSearch search;
  std::string name;
  EXPECT_NE(search.First("*", name), 0);
}

TEST_F(PatternSearchTest, PassesOverEntriesThatWentAfterFirst) {
  for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) WriteFile(name, name);
  PatternSearch search;
  std::string name;
  ASSERT_EQ(search.First("*.txt", name), 0);
  EXPECT_EQ(name, "1.txt");

  ASSERT_EQ(::unlink("2.txt"), 0);
  ASSERT_EQ(::unlink("4.txt"), 0);
  ASSERT_EQ(::mkdir("4.txt", 0755), 0);  // no longer a regular file
  ASSERT_EQ(::unlink("5.txt"), 0);

  // One call steps over the missing 2.txt to 3.txt; the next passes 4.txt, now a directory, and
  // 5.txt, and reaches the end.
  ASSERT_EQ(search.Next(name), 0);
  EXPECT_EQ(name, "3.txt");
  EXPECT_NE(search.Next(name), 0) << name;
  search.Close();
}

TEST_F(PatternSearchTest, NeverReturnsFilesCreatedAfterFirst) {
  WriteFile("m.txt", "m");
  PatternSearch search;
  std::string name;
  ASSERT_EQ(search.First("*.txt", name), 0);
  EXPECT_EQ(name, "m.txt");

  // One name sorts before the current "m.txt" and one after it, so a search that read the
  // directory again would come upon z.txt.
  WriteFile("a.txt", "made during the run");
  WriteFile("z.txt", "made during the run");

  EXPECT_NE(search.Next(name), 0) << name;
  search.Close();
}

}  // namespace
}  // namespace vorl
