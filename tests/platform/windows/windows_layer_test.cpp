// What the Windows layer does that the POSIX one does not need to: names that
// Windows reads as devices or changes and the names stored for them, the case
// rules and attributes of the pattern search, UTF-8 and Windows-1252 names,
// read-only and held files, 64-bit positions.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "driver/decode_state.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/names.h"
#include "platform/windows/win32.h"
#include "scan/trigger_header.h"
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
      // The superscript as a 1252 byte in a name that is no UTF-8.
      {"lpt\xB3.txt", true},
      {"COM\xC2\xB9.\xE9", false},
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

TEST(WindowsNames, StoredNamesAreNamesWindowsKeeps) {
  struct Case {
    const char* announced;
    const char* stored;
  };
  const Case cases[] = {
      // Each character that a name may not hold.
      {"a<b", "a_b"},
      {"a>b", "a_b"},
      {"a:b", "a_b"},
      {"a\"b\".bin", "a_b_.bin"},
      {"a|b", "a_b"},
      {"a?b", "a_b"},
      {"a*.txt", "a_.txt"},
      {"a<b>", "a_b_"},
      {"\x01x\x1F\ty", "_x__y"},
      // Blanks and dots at the end, each of them; inside the name they stay.
      {"x.", "x_"},
      {"x ", "x_"},
      {"a. . ", "a____"},
      {"...", "___"},
      {"a b.c d", "a b.c d"},
      {".profile", ".profile"},
      // Device names, alone or before the first dot, in any case.
      {"CON", "_CON"},
      {"CON.txt", "_CON.txt"},
      {"nul", "_nul"},
      {"Com1.txt", "_Com1.txt"},
      {"aux.tar.gz", "_aux.tar.gz"},
      {"PRN .x", "_PRN .x"},
      {"conin$", "_conin$"},
      {"CONOUT$.log", "_CONOUT$.log"},
      {"COM0", "_COM0"},
      {"lpt9.log", "_lpt9.log"},
      {"COM\xC2\xB9.bin", "_COM\xC2\xB9.bin"},
      {"LPT\xB2.txt", "_LPT\xB2.txt"},
      // No device: CON inside a longer name, COM without one digit, and a
      // device part that the changed end makes longer.
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"xCON", "xCON"},
      {"my CON.txt", "my CON.txt"},
      {"con(100).tmp", "con(100).tmp"},
      {"COM10", "COM10"},
      {"COM", "COM"},
      {"CON.", "CON_"},
      {"nul ", "nul_"},
      {"CON .x.", "_CON .x_"},
      // Bytes above 0x7F stay: the file layer reads them.
      {"caf\xE9.bin", "caf\xE9.bin"},
      {"gr\xC3\xBC\xC3\x9F"
       "e.bin",
       "gr\xC3\xBC\xC3\x9F"
       "e.bin"},
      // Mixed.
      {"caf\xE9?.bin ", "caf\xE9_.bin_"},
      {"nul.\xE9", "_nul.\xE9"},
      {"Aux.a|b.", "_Aux.a_b_"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char stored[kPathCapacity];
    EXPECT_EQ(FormStoredName(c.announced, stored, sizeof stored), std::strlen(c.stored))
        << c.announced;
    EXPECT_STREQ(stored, c.stored) << c.announced;
    // And the openers take what is stored.
    if (*stored != '\0') {
      EXPECT_FALSE(windows::IsForbiddenName(stored)) << stored;
    }
  }
}

TEST(WindowsNames, StoredNamesAreCutToTheBufferAndMeasuredWhole) {
  char stored[8];
  EXPECT_EQ(FormStoredName("CON.abcdefgh", stored, sizeof stored), 13u);
  EXPECT_STREQ(stored, "_CON.ab");
  EXPECT_EQ(FormStoredName("abcdefgh. ", stored, sizeof stored), 10u);
  EXPECT_STREQ(stored, "abcdefg");
  EXPECT_EQ(FormStoredName("x", stored, 1), 1u);
  EXPECT_STREQ(stored, "");
}

struct Header {
  bool accepted = false;
  std::string out;
};

Header ParseHeader(std::string line) {
  decodeState = DecodeState{};
  testing::internal::CaptureStdout();
  Header header;
  header.accepted = ParseTriggerHeader(line.data());
  FlushOutput();
  header.out = testing::internal::GetCapturedStdout();
  return header;
}

TEST(WindowsNames, TheHeaderTakesTheStoredNameAndMeasuresIt) {
  Header header = ParseHeader("=ybegin line=128 size=9 name=dir\\CON.txt");
  EXPECT_TRUE(header.accepted);
  EXPECT_STREQ(decodeState.baseName, "_CON");
  EXPECT_STREQ(decodeState.extension, ".txt");
  header = ParseHeader("=ybegin line=128 size=9 name=a?b.c.");
  EXPECT_TRUE(header.accepted);
  EXPECT_STREQ(decodeState.baseName, "a_b");
  EXPECT_STREQ(decodeState.extension, ".c_");
  // 258 characters announced are 259 stored, which fit; 259 are 260, which
  // do not, and the message shows the stored name.
  const std::string fits = "CON." + std::string(254, 'x');
  header = ParseHeader("=ybegin line=128 size=9 name=" + fits);
  EXPECT_TRUE(header.accepted);
  EXPECT_EQ(std::string(decodeState.baseName) + decodeState.extension, "_" + fits);
  const std::string over = "CON." + std::string(255, 'x');
  header = ParseHeader("=ybegin line=128 size=9 name=" + over);
  EXPECT_FALSE(header.accepted);
  EXPECT_EQ(header.out, "Name too long in =ybegin line. (_" + over.substr(0, 258) + ")\r\n");
  EXPECT_EQ(decodeState.errorCount, 1);
}

TEST(WindowsNames, BytesThatAreNoUtfEightAreReadAsWindows1252) {
  // Every byte of the upper half, as the system's own 1252 conversion reads it.
  std::string high;
  for (int byte = 0x80; byte <= 0xFF; ++byte) high += static_cast<char>(byte);
  wchar_t expected[128];
  ASSERT_EQ(MultiByteToWideChar(1252, 0, high.data(), 128, expected, 128), 128);
  windows::WidePath wide;
  ASSERT_EQ(windows::ToWide(high.c_str(), wide), 0);
  EXPECT_EQ(std::wstring(wide.text), std::wstring(expected, 128));
  // Published values, and the five bytes that 1252 leaves undefined.
  const struct {
    const char* path;
    const wchar_t* wide;
  } cases[] = {
      {"caf\xE9.bin", L"caf\u00E9.bin"},
      {"\x80\x9F\xFF", L"\u20AC\u0178\u00FF"},
      {"\x81\x8D\x8F\x90\x9D", L"\u0081\u008D\u008F\u0090\u009D"},
      // Each part of a path on its own: a UTF-8 directory, a 1252 name.
      {"gr\xC3\xBC\\caf\xE9/x", L"gr\u00FC\\caf\u00E9/x"},
      // One byte that is no UTF-8 makes the whole part 1252.
      {"\xC3\xA9\xE9", L"\u00C3\u00A9\u00E9"},
      {"\xC3\xA9", L"\u00E9"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(windows::ToWide(c.path, wide), 0) << c.path;
    EXPECT_EQ(std::wstring(wide.text), std::wstring(c.wide)) << c.path;
  }
  // A part of more than 255 units is too long in either reading.
  EXPECT_EQ(windows::ToWide(std::string(256, '\xE9').c_str(), wide), ENAMETOOLONG);
  EXPECT_EQ(windows::ToWide(("d\\" + std::string(255, '\xE9')).c_str(), wide), 0);
}

TEST(WindowsNames, NamesAreStoredAsTheirCharacters) {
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
  HANDLE search = FindFirstFileW(L"gr\u00FC\u00DFe \u20AC.bin", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  PatternSearch pattern;
  std::string listed;
  ASSERT_EQ(pattern.First("*.bin", listed), 0);
  EXPECT_EQ(listed, name);
  EXPECT_EQ(RegularFileLength(name.c_str()), 1);
  // A Latin-1 name is the same characters: the file is "café.tmp", which
  // the rename finds taken under its UTF-8 spelling.
  ASSERT_EQ(RenameNoReplace(name.c_str(), "caf\xE9.tmp"), 0);
  search = FindFirstFileW(L"caf\u00E9.tmp", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(RegularFileLength("caf\xC3\xA9.tmp"), 1);
  WriteFile("other.tmp", "y");
  EXPECT_EQ(RenameNoReplace("other.tmp", "caf\xC3\xA9.tmp"), kRenameTargetExists);
  ASSERT_EQ(File::OpenRead("caf\xE9.tmp", file), 0);
  EXPECT_EQ(file.Close(), 0);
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
