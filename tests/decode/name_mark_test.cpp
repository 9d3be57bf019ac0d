#include "decode/name_mark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "driver/decode_state.h"

namespace vorl {
namespace {

void SetNames(const std::string& directory, const std::string& baseName,
              const std::string& extension) {
  // Starting from a fresh state keeps one case's names from leaking into the next, since all cases
  // share the one global.
  decodeState = DecodeState{};
  // The strict comparison leaves room for the terminating zero that strcpy writes. A failed ASSERT
  // returns from this function, so an oversized name is never copied.
  ASSERT_LT(directory.size(), sizeof decodeState.directory);
  ASSERT_LT(baseName.size(), sizeof decodeState.baseName);
  ASSERT_LT(extension.size(), sizeof decodeState.extension);
  std::strcpy(decodeState.directory, directory.c_str());
  std::strcpy(decodeState.baseName, baseName.c_str());
  std::strcpy(decodeState.extension, extension.c_str());
}

// A directory prefix of `length` characters that ends with a separator.
std::string DirectoryOf(std::size_t length) {
  // Length 0 is handled apart because length - 1 would wrap around; length 1 gives the separator
  // alone.
  return length == 0 ? std::string() : std::string(length - 1, 'd') + "/";
}

// The fields are joined with nothing between them: the directory brings its own separator and the
// extension its own dot.
std::string MarkedPath() {
  return std::string(decodeState.directory) + decodeState.baseName + decodeState.extension;
}

TEST(MarkBaseName, ShortNamesGetTheWholeMark) {
  struct Case {
    const char* directory;
    const char* baseName;
    const char* extension;
    const char* mark;
    const char* markedBase;
  };
  // Edge cases here are an empty base name, where the mark becomes the whole name, a missing
  // extension, and trailing spaces in an extension, which must survive.
  const Case cases[] = {
      {"", "pic", ".jpg", "(crc=0123abcd)", "pic(crc=0123abcd)"},
      {"some/dir/", "pic", ".jpg", "(size=900)", "pic(size=900)"},
      {"", "", ".profile", "(len=0)", "(len=0)"},
      {"d\\", "README", "", "(len=12)", "README(len=12)"},
      {"", "my file.tar", ".gz  ", "(crc=ffffffff)", "my file.tar(crc=ffffffff)"},
  };
  for (const Case& c : cases) {
    SetNames(c.directory, c.baseName, c.extension);
    MarkBaseName(c.mark);
    EXPECT_STREQ(decodeState.baseName, c.markedBase);
    EXPECT_STREQ(decodeState.extension, c.extension) << "the extension stays";
    EXPECT_STREQ(decodeState.directory, c.directory);
  }
}

TEST(MarkBaseName, LongNamesAreCutBaseFirstThenExtensionThenMark) {
  struct Case {
    const char* label;
    std::size_t directoryLength;
    std::string baseName;
    std::string extension;
    const char* mark;
    std::string markedBase;
    std::string extensionAfter;
  };
  const std::string base250(250, 'b');
  const Case cases[] = {
      // 249 + 10 = 259: fits exactly, nothing is cut.
      {"Exact", 0, std::string(245, 'b'), ".jpg", "(size=900)",
       std::string(245, 'b') + "(size=900)", ".jpg"},
      // One character too long: the name loses its last character.
      {"OneOver", 0, std::string(246, 'b'), ".jpg", "(size=900)",
       std::string(245, 'b') + "(size=900)", ".jpg"},
      {"NameAloneTooLong", 0, std::string(259, 'b'), "", "(len=5)",
       std::string(252, 'b') + "(len=5)", ""},
      // 240 + 5 + 10 + 10 = 265: the whole name goes, then one character of the extension.
      {"NameThenExtension", 240, "bbbbb", ".extension", "(size=123)", "(size=123)", ".extensio"},
      // 255 + 2 + 2 + 11 = 270: name and extension go, then seven characters of the mark.
      {"NameExtensionThenMark", 255, "ab", ".x", "(len=12345)", "(len", ""},
      // The directory alone fills the path: nothing of the mark is left.
      {"DirectoryFillsThePath", 259, "pic", ".jpg", "(crc=0123abcd)", "", ""},
      {"LongDirectoryLongName", 200, base250, ".jpg", "(crc=0123abcd)",
       std::string(41, 'b') + "(crc=0123abcd)", ".jpg"},
  };
  for (const Case& c : cases) {
    const std::string directory = DirectoryOf(c.directoryLength);
    SetNames(directory, c.baseName, c.extension);
    // The path of a numbered name is cut in the same way, and marks nothing.
    char path[kPathCapacity];
    FormMarkedPath(c.mark, path);
    EXPECT_EQ(std::string(path), directory + c.markedBase + c.extensionAfter) << c.label;
    EXPECT_EQ(std::string(decodeState.baseName), c.baseName) << c.label;
    EXPECT_EQ(std::string(decodeState.extension), c.extension) << c.label;
    MarkBaseName(c.mark);
    EXPECT_EQ(std::string(decodeState.baseName), c.markedBase) << c.label;
    EXPECT_EQ(std::string(decodeState.extension), c.extensionAfter) << c.label;
    EXPECT_EQ(std::string(decodeState.directory), directory) << c.label;
    EXPECT_LE(MarkedPath().size(), 259u) << c.label;
  }
}

TEST(MarkBaseName, EveryDirectoryLength) {
  // The marked path keeps at most 259 characters for every directory length, and
  // what is cut is always taken from the end of the name, then of the extension,
  // then of the mark.
  const std::string baseName(120, 'n');
  const std::string extension = ".tar.gz.part";
  const std::string mark = "(crc=0123abcd)";
  // The other parts add up to 120 + 14 + 12 = 146, so cutting starts at a directory of 114
  // characters; at 259 all 146 are cut.
  for (std::size_t directoryLength = 0; directoryLength <= 259; ++directoryLength) {
    const std::string directory = DirectoryOf(directoryLength);
    SetNames(directory, baseName, extension);
    MarkBaseName(mark.c_str());
    std::size_t excess = directoryLength + baseName.size() + mark.size() + extension.size();
    // The sizes are unsigned, so the comparison has to come before the subtraction.
    excess = excess > 259 ? excess - 259 : 0;
    // Each part absorbs what it can and passes the rest on. A directory of 240 gives an excess of
    // 127: the name loses all 120, the extension 7, leaving ".tar.", and the mark nothing.
    const std::size_t baseCut = std::min(excess, baseName.size());
    excess -= baseCut;
    const std::size_t extensionCut = std::min(excess, extension.size());
    excess -= extensionCut;
    const std::size_t markCut = std::min(excess, mark.size());
    EXPECT_EQ(std::string(decodeState.baseName),
              baseName.substr(0, baseName.size() - baseCut) + mark.substr(0, mark.size() - markCut))
        << "directory of " << directoryLength << " characters";
    EXPECT_EQ(std::string(decodeState.extension),
              extension.substr(0, extension.size() - extensionCut))
        << "directory of " << directoryLength << " characters";
    EXPECT_LE(MarkedPath().size(), 259u) << "directory of " << directoryLength << " characters";
  }
}

}  // namespace
}  // namespace vorl
