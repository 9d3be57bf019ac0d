// What the Windows layer does that the POSIX one does not need to: names that
// Windows reads as devices or changes, the case rules and attributes of the
// pattern search, UTF-8 names, read-only and held files, 64-bit positions.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/pattern_search.h"
#include "platform/windows/win32.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::CurrentDirectoryGuard;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

TEST(WindowsNames, ForbiddenNamesAreTheOnesWindowsWouldNotKeep) {
  struct Case {
    const char* path;
    bool forbidden;
  };
  const Case cases[] = {
      {"CON", true},
      {"con.txt", true},
      {"NUL.bin(100).dec", true},
      {"Aux", true},
      {"PRN .x", true},
      {"COM1", true},
      {"lpt9.log", true},
      {"COM\xC2\xB9", true},
      {"CONIN$", true},
      {"dir\\CON", true},
      {"dir/nul", true},
      {"C:aux.bin", true},
      {"name.", true},
      {"name ", true},
      {"a<b", true},
      {"a>b", true},
      {"a\"b", true},
      {"a|b", true},
      {"a?b", true},
      {"a*b", true},
      {"a\x01"
       "b",
       true},
      {"CONX", false},
      {"COM10", false},
      {"COM", false},
      {"xCON", false},
      {"CON\\file.bin", false},
      {"con(100).tmp", false},
      {"name.bin", false},
      {".hidden", false},
      {"gr\xC3\xBC\xC3\x9F"
       "e.bin",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows::IsForbiddenName(c.path), c.forbidden) << c.path;
  }
}

TEST(WindowsNames, AForbiddenTargetFailsAndLeavesTheSourceInPlace) {
  ScratchDir scratch;
  const CurrentDirectoryGuard inside(scratch.path());
  ASSERT_TRUE(inside.entered());
  WriteFile("work.tmp", "decoded");
  for (const char* target : {"NUL", "nul.bin", "CON", "x.", "x ", "COM1.txt"}) {
    EXPECT_EQ(RenameNoReplace("work.tmp", target), EINVAL) << target;
    EXPECT_EQ(RenameReplacing("work.tmp", target), EINVAL) << target;
    File file;
    EXPECT_EQ(File::CreateWrite(target, file), EINVAL) << target;
    EXPECT_FALSE(file.IsOpen());
  }
  // Nothing went to a device or to a name that the system shortened.
  EXPECT_EQ(test::ListFiles("."), (std::map<std::string, std::string>{{"work.tmp", "decoded"}}));
}

TEST(WindowsNames, UtfEightNamesAreStoredAsTheirCharacters) {
  ScratchDir scratch;
  const CurrentDirectoryGuard inside(scratch.path());
  ASSERT_TRUE(inside.entered());
  const std::string name =
      "gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC.bin";
  File file;
  ASSERT_EQ(File::CreateWrite(name.c_str(), file), 0);
  ASSERT_EQ(file.Write("x", 1), 0);
  ASSERT_EQ(file.Close(), 0);
  // The system holds the name as UTF-16: "ü", "ß" and "€" are one unit each.
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(L"gr\u00FC\u00DFe \u20AC.bin", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  PatternSearch pattern;
  std::string listed;
  ASSERT_EQ(pattern.First("*.bin", listed), 0);
  EXPECT_EQ(listed, name);
  EXPECT_EQ(RegularFileLength(name.c_str()), 1);
  // Bytes that are no UTF-8 name no file.
  EXPECT_EQ(File::CreateWrite("bad\xFF.bin", file), EILSEQ);
  EXPECT_EQ(RenameNoReplace(name.c_str(), "bad\xC3.bin"), EILSEQ);
}

TEST(WindowsPatternSearch, MatchesWithoutCaseAndPassesOverHiddenSystemAndDirectories) {
  ScratchDir scratch;
  const CurrentDirectoryGuard inside(scratch.path());
  ASSERT_TRUE(inside.entered());
  for (const char* name :
       {"b.txt", "A.TXT", "c.Txt", "d.txtx", "e.text", "hidden.txt", "sys.txt"}) {
    WriteFile(name, name);
  }
  ASSERT_TRUE(SetFileAttributesW(L"hidden.txt", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(L"sys.txt", FILE_ATTRIBUTE_SYSTEM));
  test::MakeDirectory("dir.txt");
  PatternSearch search;
  std::string name;
  std::vector<std::string> names;
  ASSERT_EQ(search.First("*.TxT", name), 0);
  do {
    names.push_back(name);
    if (names.size() == 1) {
      // Taken at First: a file made now is not returned, one removed is passed over.
      WriteFile("later.txt", "");
      ASSERT_TRUE(DeleteFileW(L"b.txt"));
    }
  } while (search.Next(name) == 0);
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "c.Txt"}));
  EXPECT_EQ(search.Count(), 3);

  std::string one;
  ASSERT_EQ(search.First("?.TXT", one), 0);
  EXPECT_EQ(one, "A.TXT");
  // "[" is a character of the name on Windows, not a class.
  WriteFile("[a].txt", "");
  ASSERT_EQ(search.First("[a].txt", one), 0);
  EXPECT_EQ(one, "[a].txt");
  EXPECT_NE(search.First("*.none", one), 0);
}

// True when the system refuses to open `path` for writing, as Windows does
// for a read-only file or one held open unshared. Wine run as root does not
// for a read-only file: its permission bits do not hold root back.
bool WriteOpenRefused(const windows::WidePath& path) {
  const HANDLE probe = CreateFileW(path.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return true;
  CloseHandle(probe);
  return false;
}

TEST(WindowsFiles, ReadOnlyFilesRefuseWithoutHarm) {
  ScratchDir scratch;
  const std::string locked = scratch / "locked.dec";
  WriteFile(locked, "kept");
  windows::WidePath wide;
  ASSERT_EQ(windows::ToWide(locked.c_str(), wide), 0);
  ASSERT_TRUE(SetFileAttributesW(wide.text, FILE_ATTRIBUTE_READONLY));
  if (!WriteOpenRefused(wide)) {
    GTEST_SKIP() << "this system opens a read-only file for writing (wine as root)";
  }
  File file;
  EXPECT_EQ(File::OpenUpdate(locked.c_str(), file), EACCES);
  EXPECT_EQ(File::CreateWrite(locked.c_str(), file), EACCES);
  EXPECT_EQ(File::OpenRead(locked.c_str(), file), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFile(locked), "kept");
}

TEST(WindowsFiles, HeldFilesRefuseWithoutHarm) {
  ScratchDir scratch;
  const std::string held = scratch / "held.dec";
  const std::string other = scratch / "other.tmp";
  WriteFile(held, "held");
  WriteFile(other, "other");
  windows::WidePath wide;
  ASSERT_EQ(windows::ToWide(held.c_str(), wide), 0);
  // Another program holds the file open and shares nothing.
  const HANDLE holder = CreateFileW(wide.text, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteOpenRefused(wide));
  File file;
  EXPECT_EQ(File::CreateWrite(held.c_str(), file), EACCES);
  EXPECT_EQ(File::OpenUpdate(held.c_str(), file), EACCES);
  EXPECT_EQ(RenameReplacing(other.c_str(), held.c_str()), EACCES);
  CloseHandle(holder);
  EXPECT_EQ(ReadFile(held), "held");
  EXPECT_EQ(ReadFile(other), "other");
}

TEST(WindowsFiles, DirectoriesAndExistingTargets) {
  ScratchDir scratch;
  const std::string directory = scratch / "sub";
  test::MakeDirectory(directory);
  File file;
  EXPECT_EQ(File::OpenSource(directory.c_str(), file), EISDIR);
  EXPECT_EQ(File::OpenRead(directory.c_str(), file), EISDIR);
  EXPECT_EQ(KindOfName(directory.c_str()), NameKind::kOther);
  EXPECT_EQ(RemoveUnlessDirectory(directory.c_str()), 0);
  EXPECT_TRUE(NameExists(directory.c_str()));

  const std::string from = scratch / "from.tmp";
  const std::string to = scratch / "to.bin";
  WriteFile(from, "new");
  WriteFile(to, "old");
  EXPECT_EQ(RenameNoReplace(from.c_str(), to.c_str()), kRenameTargetExists);
  EXPECT_EQ(ReadFile(from), "new");
  EXPECT_EQ(ReadFile(to), "old");
  EXPECT_EQ(RenameReplacing(from.c_str(), to.c_str()), 0);
  EXPECT_FALSE(NameExists(from.c_str()));
  EXPECT_EQ(ReadFile(to), "new");
  EXPECT_EQ(RenameNoReplace(to.c_str(), from.c_str()), 0);
  EXPECT_EQ(KindOfName(from.c_str()), NameKind::kRegularFile);
  EXPECT_EQ(KindOfName(to.c_str()), NameKind::kNothing);
  // Emptying refuses a file with a second name, which would be emptied too.
  windows::WidePath wideFrom;
  windows::WidePath wideLink;
  ASSERT_EQ(windows::ToWide(from.c_str(), wideFrom), 0);
  ASSERT_EQ(windows::ToWide((scratch / "link.bin").c_str(), wideLink), 0);
  if (CreateHardLinkW(wideLink.text, wideFrom.text, nullptr)) {
    EXPECT_EQ(File::CreateWrite(from.c_str(), file), EMLINK);
    EXPECT_EQ(ReadFile(from), "new");
  }
}

TEST(WindowsFiles, PositionsPastFourGigabytes) {
  ScratchDir scratch;
  const std::string path = scratch / "large.tmp";
  File file;
  ASSERT_EQ(File::CreateReadWrite(path.c_str(), file), 0);
  constexpr long long kFar = (5LL << 30) + 3;
  ASSERT_EQ(file.Seek(kFar), 0);
  ASSERT_EQ(file.Write("z", 1), 0);
  EXPECT_EQ(file.Length(), kFar + 1);
  ASSERT_EQ(file.Seek(kFar), 0);
  ASSERT_TRUE(file.Refill());
  const char* data = nullptr;
  std::size_t length = 0;
  file.PeekBuffered(data, length);
  ASSERT_EQ(length, 1u);
  EXPECT_EQ(data[0], 'z');
  EXPECT_GT(file.AvailableSpace(), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(RegularFileLength(path.c_str()), kFar + 1);
}

}  // namespace
}  // namespace vorl
