#include "parts/part_info_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::AsLiteral;
using test::Exists;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

TEST(FormatRangeLineTest, WritesFirstCommaLastAndCrLf) {
  struct Row {
    long long first;
    long long last;
    const char* line;
  };
  const Row rows[] = {
      {1, 750, "1,750\r\n"},
      {601, 900, "601,900\r\n"},
      {5, 0, "5,0\r\n"},
      {2147483648LL, 4294967296LL, "2147483648,4294967296\r\n"},
      {LLONG_MIN, LLONG_MAX, "-9223372036854775808,9223372036854775807\r\n"},
  };
  for (const Row& row : rows) {
    // Exactly the promised room, so that a write past it shows under the
    // address sanitizer.
    auto out = std::make_unique<char[]>(kRangeLineCapacity);
    std::size_t length = FormatRangeLine(out.get(), row.first, row.last);
    std::string written(out.get(), length);
    EXPECT_EQ(written, row.line) << AsLiteral(written);
    EXPECT_EQ(out[length], '\0');
  }
}

TEST(FormTemporaryPartPathTest, AppendsDes) {
  char out[260];
  ASSERT_TRUE(FormTemporaryPartPath(out, sizeof out, "x.bin(750).dec"));
  EXPECT_STREQ(out, "x.bin(750).dec.des");
}

TEST(FormTemporaryPartPathTest, RefusesAPathThatDoesNotFit) {
  constexpr std::size_t kCapacity = 260;
  auto out = std::make_unique<char[]>(kCapacity);

  std::string longest(kCapacity - 1 - 4, 'p');  // 255 + ".des" = 259 characters
  ASSERT_TRUE(FormTemporaryPartPath(out.get(), kCapacity, longest.c_str()));
  EXPECT_EQ(std::string(out.get()), longest + ".des");

  std::string tooLong(kCapacity - 4, 'p');  // would need 260 characters and the zero
  EXPECT_FALSE(FormTemporaryPartPath(out.get(), kCapacity, tooLong.c_str()));
}

class CreatePartInfoFileTest : public testing::Test {
 protected:
  ScratchDir scratch_;
  std::string info_ = scratch_ / "x.bin(750).dec";
  std::string temporary_ = info_ + ".des";
};

TEST_F(CreatePartInfoFileTest, WritesTheWholeRange) {
  ASSERT_EQ(CreatePartInfoFile(info_.c_str(), 750), 0);

  std::string content = ReadFile(info_);
  EXPECT_EQ(content, "1,750\r\n") << AsLiteral(content);
  EXPECT_FALSE(Exists(temporary_));
}

TEST_F(CreatePartInfoFileTest, SizeBeyond32Bits) {
  ASSERT_EQ(CreatePartInfoFile(info_.c_str(), 5000000000LL), 0);

  EXPECT_EQ(ReadFile(info_), "1,5000000000\r\n");
}

TEST_F(CreatePartInfoFileTest, ReplacesAnExistingFileAndAStaleTemporary) {
  WriteFile(info_, "");  // a finished posting of the same name and size
  WriteFile(temporary_, "1,100\r\n601,750\r\nleft over\r\n");

  ASSERT_EQ(CreatePartInfoFile(info_.c_str(), 750), 0);

  EXPECT_EQ(ReadFile(info_), "1,750\r\n");
  EXPECT_FALSE(Exists(temporary_));
  EXPECT_EQ(test::ListFiles(scratch_.path()).size(), 1u);
}

TEST_F(CreatePartInfoFileTest, MissingDirectory) {
  std::string info = scratch_ / "no such directory/x.dec";

  EXPECT_EQ(CreatePartInfoFile(info.c_str(), 750), ENOENT);
  EXPECT_TRUE(test::ListFiles(scratch_.path()).empty());
}

// A directory in the temporary file's place is neither written nor removed,
// and the old record stays.
TEST_F(CreatePartInfoFileTest, TemporaryPathIsADirectory) {
  WriteFile(info_, "1,300\r\n");
  ASSERT_EQ(::mkdir(temporary_.c_str(), 0755), 0);

  EXPECT_EQ(CreatePartInfoFile(info_.c_str(), 750), EISDIR);

  EXPECT_EQ(ReadFile(info_), "1,300\r\n");
  struct stat status;
  ASSERT_EQ(::lstat(temporary_.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
}

// The rename over the part-info path fails; the new line must not stay behind.
TEST_F(CreatePartInfoFileTest, RenameFailsAndTheTemporaryGoes) {
  ASSERT_EQ(::mkdir(info_.c_str(), 0755), 0);
  WriteFile(info_ + "/keep", "k");

  EXPECT_EQ(CreatePartInfoFile(info_.c_str(), 750), EISDIR);

  EXPECT_FALSE(Exists(temporary_));
  EXPECT_EQ(ReadFile(info_ + "/keep"), "k");
}

}  // namespace
}  // namespace vorl
