// Announced names that Windows stores otherwise than POSIX: each runs on
// both, and where the Windows build stores a name otherwise, the expectation
// says so. A character that a Windows name cannot hold, a blank or dot at the
// end, and a device name give a name with "_" that the user can open; a name
// in Latin-1 bytes is stored as its characters and keeps its posting's work
// files from run to run, while the messages show the bytes as announced.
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

// The name on disk: on Windows the stored name, elsewhere the announced one.
std::string OnDisk(const std::string& announced, const std::string& onWindows) {
  return test::TargetIsWindows() ? onWindows : announced;
}

TEST(StoredNames, NamesWindowsCannotHoldAreStoredUnderNamesItCan) {
  struct Case {
    const char* announced;
    const char* onWindows;
  };
  const Case cases[] = {
      {"say \"hi\".txt", "say _hi_.txt"},
      {"why?.bin", "why_.bin"},
      {"a*b", "a_b"},
      {"a<b>", "a_b_"},
      {"blank.bin ", "blank.bin_"},
      {"dot.", "dot_"},
      {"CON.txt", "_CON.txt"},
      {"nul", "_nul"},
      {"Com1.txt", "_Com1.txt"},
  };
  const std::string data = SeededBytes(3000, 91);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    const std::string stored = OnDisk(c.announced, c.onWindows);
    const std::string source = EncodeSinglePart(data, c.announced);
    ScratchDir dir;
    WriteFile(dir / "s.txt", source);
    ExpectOutcome(RunVorl({"s.txt"}, dir.path()), dir,
                  {kBanner + "Decoded:  s.txt --> " + stored + "\r\n",
                   "",
                   0,
                   {{"s.txt", source}, {stored, data}}});
  }
}

TEST(StoredNames, APostingUnderADeviceNameIsAssembledUnderItsStoredName) {
  // The work file "NUL.bin(3000).tmp" would be the device NUL on Windows.
  const std::string data = SeededBytes(3000, 92);
  const std::vector<std::string> parts = EncodeMultipart(data, "NUL.bin", 1000);
  ASSERT_EQ(parts.size(), 3u);
  const std::string name = OnDisk("NUL.bin", "_NUL.bin");
  ScratchDir dir;
  WriteFile(dir / "a.txt", parts[0] + parts[2]);
  ExpectOutcome(
      RunVorl({"a.txt"}, dir.path()), dir,
      {kBanner + "Part#  1: a.txt --> " + name + "\r\nPart#  3: a.txt --> " + name + "\r\n",
       "",
       0,
       {{"a.txt", parts[0] + parts[2]},
        {name + "(3000).tmp", data.substr(0, 1000) + Unfilled(1000) + data.substr(2000)},
        {name + "(3000).dec", "1001,2000\r\n"}}});
  WriteFile(dir / "b.txt", parts[1]);
  ExpectOutcome(
      RunVorl({"b.txt"}, dir.path()), dir,
      {kBanner + "Complete multipart --> " + name + "\r\nDecoded multipart --> " + name + "\r\n",
       "",
       0,
       {{"a.txt", parts[0] + parts[2]},
        {"b.txt", parts[1]},
        {name, data},
        {name + "(3000).dec", ""}}});
}

TEST(StoredNames, ALatinOneNameKeepsItsPostingFromRunToRun) {
  // "café à la crème.bin" in Latin-1 bytes, which are no UTF-8. Windows
  // stores the characters (the file's name is UTF-8 to the host that lists
  // it); the messages show the bytes as the header announced them.
  const std::string announced = "caf\xE9 \xE0 la cr\xE8me.bin";
  const std::string name = OnDisk(announced, "caf\xC3\xA9 \xC3\xA0 la cr\xC3\xA8me.bin");
  const std::string data = SeededBytes(2000, 93);
  const std::vector<std::string> parts = EncodeMultipart(data, announced, 1000);
  ASSERT_EQ(parts.size(), 2u);
  ScratchDir dir;
  WriteFile(dir / "a.txt", parts[1]);
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + "Part#  2: a.txt --> " + announced + "\r\n",
                 "",
                 0,
                 {{"a.txt", parts[1]},
                  {name + "(2000).tmp", Unfilled(1000) + data.substr(1000)},
                  {name + "(2000).dec", "1,1000\r\n"}}});
  WriteFile(dir / "b.txt", parts[0]);
  ExpectOutcome(
      RunVorl({"b.txt"}, dir.path()), dir,
      {kBanner + "Complete multipart --> " + announced + "\r\nDecoded multipart --> " + announced +
           "\r\n",
       "",
       0,
       {{"a.txt", parts[1]}, {"b.txt", parts[0]}, {name, data}, {name + "(2000).dec", ""}}});
}

TEST(StoredNames, NamesThatDifferOnlyInCaseNeverReplaceEachOther) {
  // Windows compares names without regard to case: "pic.jpg" is taken by
  // "Pic.jpg", and its data take the next free numbered name; POSIX stores
  // both under their own names.
  const std::string first = SeededBytes(3000, 94);
  const std::string second = SeededBytes(3000, 95);
  const std::string source =
      EncodeSinglePart(first, "Pic.jpg") + EncodeSinglePart(second, "pic.jpg");
  ScratchDir dir;
  WriteFile(dir / "s.txt", source);
  if (test::TargetIsWindows()) {
    ExpectOutcome(RunVorl({"s.txt"}, dir.path()), dir,
                  {kBanner + "Decoded:  s.txt --> Pic.jpg\r\nFile exists already: (pic.jpg)\r\n" +
                       "Decoded:  s.txt --> pic(1).jpg\r\n" + Summary(1),
                   kErrorNotice,
                   0,
                   {{"s.txt", source}, {"Pic.jpg", first}, {"pic(1).jpg", second}}});
  } else {
    ExpectOutcome(RunVorl({"s.txt"}, dir.path()), dir,
                  {kBanner + "Decoded:  s.txt --> Pic.jpg\r\nDecoded:  s.txt --> pic.jpg\r\n",
                   "",
                   0,
                   {{"s.txt", source}, {"Pic.jpg", first}, {"pic.jpg", second}}});
  }
}

}  // namespace
}  // namespace vorl::e2e
