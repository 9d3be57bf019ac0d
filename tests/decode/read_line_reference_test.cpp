// ReadLine and ReadLineInPlace against the C library's fgets followed by the
// two cuts, on inputs far larger than the read buffer, dense with the bytes
// that matter (LF, CR, NUL), so pieces and zero bytes straddle every refill.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decode/read_line.h"
#include "platform/io_buffer.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

// The line rules written the plain way: fgets, then the last LF, then the last CR.
std::vector<std::string> ReferenceLines(const std::string& path, int bound) {
  std::vector<std::string> lines;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return lines;
  std::vector<char> buffer(static_cast<std::size_t>(bound));
  while (std::fgets(buffer.data(), bound, stream) != nullptr) {
    if (char* lineFeed = std::strrchr(buffer.data(), '\n')) *lineFeed = '\0';
    if (char* carriageReturn = std::strrchr(buffer.data(), '\r')) *carriageReturn = '\0';
    lines.emplace_back(buffer.data());
  }
  std::fclose(stream);
  return lines;
}

// Random text where every few bytes is a line feed, a carriage return or a zero.
std::string DenseText(std::size_t length, std::uint32_t seed, int spread) {
  std::string text = test::SeededBytes(length, seed);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte % spread == 0) c = '\n';
    if (byte % spread == 1) c = '\r';
    if (byte % spread == 2) c = '\0';
  }
  return text;
}

TEST(ReadLineReference, MatchesFgetsAcrossRefills) {
  struct Case {
    std::uint32_t seed;
    int spread;  // about one special byte of each kind per `spread` bytes
    int bound;
  };
  const Case cases[] = {{1, 7, 4097}, {2, 200, 4097}, {3, 255, 8192}, {4, 3, 1000}, {5, 256, 4097}};
  for (const Case& c : cases) {
    test::ScratchDir scratch;
    const std::string path = scratch / "input.txt";
    test::WriteFile(path, DenseText(3 * kIoBufferSize + 12345, c.seed, c.spread));
    const std::vector<std::string> expected = ReferenceLines(path, c.bound);

    File copied;
    File inPlace;
    ASSERT_EQ(File::OpenRead(path.c_str(), copied), 0);
    ASSERT_EQ(File::OpenRead(path.c_str(), inPlace), 0);
    std::vector<char> buffer(static_cast<std::size_t>(c.bound));
    std::size_t count = 0;
    for (; count < expected.size(); ++count) {
      ASSERT_NE(ReadLine(buffer.data(), c.bound, copied), nullptr)
          << "seed " << c.seed << ", line " << count;
      LineView line;
      ASSERT_TRUE(ReadLineInPlace(c.bound, inPlace, line))
          << "seed " << c.seed << ", line " << count;
      ASSERT_EQ(std::string(buffer.data()), expected[count])
          << "seed " << c.seed << ", line " << count;
      ASSERT_EQ(std::string(line.data, line.length), expected[count])
          << "seed " << c.seed << ", line " << count;
    }
    LineView line;
    EXPECT_EQ(ReadLine(buffer.data(), c.bound, copied), nullptr) << "seed " << c.seed;
    EXPECT_FALSE(ReadLineInPlace(c.bound, inPlace, line)) << "seed " << c.seed;
  }
}

}  // namespace
}  // namespace vorl
