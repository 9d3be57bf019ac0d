// Round trips through the built binary: data encoded by the test encoder, put into
// source files among ordinary text, must come back byte for byte, whatever the
// size, line length, line end, part layout and command-line mode.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace {

using vorl::test::AsLiteral;
using vorl::test::EncodeOptions;
using vorl::test::RunResult;
using vorl::test::RunVorl;
using vorl::test::ScratchDir;
using vorl::test::SeededBytes;
using vorl::test::WriteFile;

constexpr std::string_view kBanner = "\r\nVorl version 1\r\n\r\n";
constexpr std::string_view kInformationNotice = "Tamsel: End of decoder\r\n";
// Blanks and two dots, so the name survives only if the header is read whole.
constexpr std::string_view kName = "round trip.tar.gz";

enum class Data {
  kSeeded,     // SeededBytes(size, seed)
  kAllBytes,   // the byte values 0 to 255 in turn, `size` bytes
  kNoEscapes,  // seeded bytes with every byte that needs an escape replaced
};

enum class Layout {
  kSinglePart,
  kPartsInOneFile,  // every part of the posting in one source file, shuffled
  kPartPerFile,     // one part per source file, the files in shuffled order
};

enum class Mode {
  kSingleFile,  // one run per source file, named "./name"
  kPattern,     // one run over "*.txt"
};

struct RoundTripCase {
  const char* label;
  Data data;
  std::size_t size;
  std::uint32_t seed;
  int lineLength;
  const char* lineEnd;
  Layout layout;
  long long partSize;
  Mode mode;
  bool escapeEdges = true;
};

// Names the case in failure messages instead of a dump of its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }

std::string MakeData(const RoundTripCase& c) {
  switch (c.data) {
    case Data::kSeeded:
      return SeededBytes(c.size, c.seed);
    case Data::kAllBytes: {
      std::string out(c.size, '\0');
      for (std::size_t i = 0; i < c.size; ++i) out[i] = static_cast<char>(i & 0xFF);
      return out;
    }
    case Data::kNoEscapes: {
      // Lines longer than the decoder's 4096-character pieces decode only while no
      // escape pair straddles a piece boundary, so these data never need one.
      std::string out = SeededBytes(c.size, c.seed);
      for (char& byte : out) {
        const unsigned char encoded = static_cast<unsigned char>(byte + 42);
        if (encoded == 0 || encoded == '\n' || encoded == '\r' || encoded == '=' ||
            encoded == ' ' || encoded == '\t' || encoded == '.') {
          byte = static_cast<char>('a' - 42);
        }
      }
      return out;
    }
  }
  return {};
}

// A fixed-seed Fisher-Yates shuffle of 0 .. count-1 (std::shuffle's order differs
// between standard libraries, and a failure must name the same order everywhere).
std::vector<std::size_t> ShuffledOrder(std::size_t count, std::uint32_t seed) {
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  const std::string noise = SeededBytes(count * 4, seed ^ 0x5A5A5A5Au);
  for (std::size_t i = count; i > 1; --i) {
    std::uint32_t r = 0;
    for (int k = 0; k < 4; ++k) {
      r = (r << 8) | static_cast<unsigned char>(noise[(i - 1) * 4 + static_cast<std::size_t>(k)]);
    }
    std::swap(order[i - 1], order[r % i]);
  }
  return order;
}

std::string Article(std::string_view blocks, const std::string& lineEnd) {
  return "From: Tester <tester@example.org>" + lineEnd + "Subject: round trip" + lineEnd + lineEnd +
         "Some prose before the data." + lineEnd + lineEnd + std::string(blocks) + lineEnd + "-- " +
         lineEnd + "a signature" + lineEnd;
}

// Empty when `actual` equals `expected`, else a short account that does not print
// megabytes of data.
std::string Difference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return "expected " + std::to_string(expected.size()) + " bytes, got " +
         std::to_string(actual.size()) + ", first difference at offset " + std::to_string(at);
}

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, DecodedFileEqualsOriginal) {
  const RoundTripCase& c = GetParam();
  SCOPED_TRACE("seed " + std::to_string(c.seed) + ", size " + std::to_string(c.size));
  const std::string data = MakeData(c);
  EncodeOptions options;
  options.lineLength = c.lineLength;
  options.lineEnd = c.lineEnd;
  options.escapeWhitespaceAtEdges = c.escapeEdges;
  options.escapeLeadingDot = c.escapeEdges;

  // Source files in the order the runs visit them (pattern mode visits names in
  // byte order), and for each the part number it holds, 0 for none.
  std::vector<std::pair<std::string, std::vector<int>>> sources;
  std::vector<std::string> contents;
  if (c.layout == Layout::kSinglePart) {
    sources.push_back({"src.txt", {0}});
    contents.push_back(Article(vorl::test::EncodeSinglePart(data, kName, options), c.lineEnd));
  } else {
    const std::vector<std::string> parts =
        vorl::test::EncodeMultipart(data, kName, c.partSize, options);
    ASSERT_FALSE(parts.empty());
    const std::vector<std::size_t> order = ShuffledOrder(parts.size(), c.seed);
    if (c.layout == Layout::kPartsInOneFile) {
      std::string blocks;
      std::vector<int> numbers;
      for (std::size_t index : order) {
        blocks += parts[index] + c.lineEnd + "Text between two parts." + c.lineEnd;
        numbers.push_back(static_cast<int>(index) + 1);
      }
      sources.push_back({"src.txt", numbers});
      contents.push_back(Article(blocks, c.lineEnd));
    } else {
      for (std::size_t i = 0; i < order.size(); ++i) {
        char fileName[32];
        std::snprintf(fileName, sizeof fileName, "p%03zu.txt", i + 1);
        sources.push_back({fileName, {static_cast<int>(order[i]) + 1}});
        contents.push_back(Article(parts[order[i]], c.lineEnd));
      }
    }
  }

  ScratchDir dir;
  std::map<std::string, std::string> expectedFiles;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    WriteFile(dir / sources[i].first, contents[i]);
    expectedFiles[sources[i].first] = contents[i];
  }
  expectedFiles[std::string(kName)] = data;
  if (c.layout != Layout::kSinglePart) {
    // The empty part-info file stays behind as the mark of a finished posting.
    expectedFiles[std::string(kName) + "(" + std::to_string(data.size()) + ").dec"] = "";
  }

  // What each source file prints, given the directory prefix the mode uses.
  std::size_t partsSeen = 0;
  std::size_t partCount = 0;
  for (const auto& source : sources) partCount += source.second.size();
  auto linesFor = [&](const std::string& sourcePath, const std::vector<int>& numbers,
                      const std::string& prefix) {
    const std::string target = prefix + std::string(kName);
    std::string out;
    for (int number : numbers) {
      if (number == 0) {
        out += "Decoded:  " + sourcePath + " --> " + target + "\r\n";
      } else if (++partsSeen < partCount) {
        char line[600];
        std::snprintf(line, sizeof line, "Part#%3d: %s --> %s\r\n", number, sourcePath.c_str(),
                      target.c_str());
        out += line;
      } else {
        out += "Complete multipart --> " + target + "\r\n";
        out += "Decoded multipart --> " + target + "\r\n";
      }
    }
    return out;
  };

  if (c.mode == Mode::kPattern) {
    std::string expectedOut(kBanner);
    for (const auto& source : sources) expectedOut += linesFor(source.first, source.second, "");
    const RunResult run = RunVorl({"*.txt"}, dir.path());
    EXPECT_EQ(run.out, expectedOut) << "actual:\n" << AsLiteral(run.out);
    EXPECT_EQ(run.err, "") << AsLiteral(run.err);
    EXPECT_EQ(run.exitStatus, 0);
  } else {
    for (const auto& source : sources) {
      const std::string sourcePath = "./" + source.first;
      const std::string expectedOut =
          std::string(kBanner) + linesFor(sourcePath, source.second, "./");
      const RunResult run = RunVorl({sourcePath}, dir.path());
      EXPECT_EQ(run.out, expectedOut) << "actual:\n" << AsLiteral(run.out);
      EXPECT_EQ(run.err, kInformationNotice) << AsLiteral(run.err);
      EXPECT_EQ(run.exitStatus, 0);
    }
  }

  const std::map<std::string, std::string> actualFiles = vorl::test::ListFiles(dir.path());
  std::vector<std::string> expectedNames;
  std::vector<std::string> actualNames;
  for (const auto& entry : expectedFiles) expectedNames.push_back(entry.first);
  for (const auto& entry : actualFiles) actualNames.push_back(entry.first);
  EXPECT_EQ(actualNames, expectedNames);
  for (const auto& [name, content] : expectedFiles) {
    const auto found = actualFiles.find(name);
    if (found == actualFiles.end()) continue;  // reported by the name list above
    EXPECT_EQ(Difference(content, found->second), "") << "file " << AsLiteral(name);
  }
}

constexpr std::size_t kMegabytes3 = 3 * 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Table, RoundTripTest,
    testing::Values(RoundTripCase{"EmptyCrlf", Data::kSeeded, 0, 1, 128, "\r\n",
                                  Layout::kSinglePart, 0, Mode::kSingleFile},
                    RoundTripCase{"EmptyLfPattern", Data::kSeeded, 0, 1, 128, "\n",
                                  Layout::kSinglePart, 0, Mode::kPattern},
                    RoundTripCase{"OneByteLine1", Data::kSeeded, 1, 2, 1, "\r\n",
                                  Layout::kSinglePart, 0, Mode::kSingleFile},
                    RoundTripCase{"OneBytePosting", Data::kSeeded, 1, 3, 128, "\n",
                                  Layout::kPartsInOneFile, 100, Mode::kPattern},
                    RoundTripCase{"Size4095Line61", Data::kSeeded, 4095, 4, 61, "\r\n",
                                  Layout::kSinglePart, 0, Mode::kPattern},
                    RoundTripCase{"Size4096Lf", Data::kSeeded, 4096, 5, 128, "\n",
                                  Layout::kSinglePart, 0, Mode::kSingleFile},
                    RoundTripCase{"Size4097Line4095", Data::kSeeded, 4097, 6, 4095, "\r\n",
                                  Layout::kSinglePart, 0, Mode::kSingleFile},
                    RoundTripCase{"Size4097Line4095Lf", Data::kSeeded, 4097, 7, 4095, "\n",
                                  Layout::kSinglePart, 0, Mode::kPattern, false},
                    RoundTripCase{"Size4097PartPerFile", Data::kSeeded, 4097, 8, 2, "\n",
                                  Layout::kPartPerFile, 1000, Mode::kPattern},
                    RoundTripCase{"Size4097TwoRuns", Data::kSeeded, 4097, 9, 61, "\r\n",
                                  Layout::kPartPerFile, 4096, Mode::kSingleFile},
                    RoundTripCase{"AllBytesLine1", Data::kAllBytes, 2048, 10, 1, "\r\n",
                                  Layout::kSinglePart, 0, Mode::kPattern},
                    RoundTripCase{"AllBytesLine2Plain", Data::kAllBytes, 2048, 11, 2, "\n",
                                  Layout::kSinglePart, 0, Mode::kSingleFile, false},
                    RoundTripCase{"AllBytesLine4095", Data::kAllBytes, 4096 * 3, 12, 4095, "\n",
                                  Layout::kSinglePart, 0, Mode::kSingleFile},
                    RoundTripCase{"AllBytesParts", Data::kAllBytes, 2048, 13, 128, "\r\n",
                                  Layout::kPartsInOneFile, 300, Mode::kSingleFile},
                    RoundTripCase{"ManySmallParts", Data::kSeeded, 300, 14, 5, "\r\n",
                                  Layout::kPartPerFile, 7, Mode::kPattern},
                    RoundTripCase{"LongLinesInPieces", Data::kNoEscapes, 20000, 15, 5000, "\r\n",
                                  Layout::kSinglePart, 0, Mode::kSingleFile},
                    RoundTripCase{"LongLinesInPiecesLf", Data::kNoEscapes, 20000, 16, 8191, "\n",
                                  Layout::kPartsInOneFile, 9000, Mode::kPattern},
                    RoundTripCase{"ThreeMegabytes", Data::kSeeded, kMegabytes3, 17, 128, "\r\n",
                                  Layout::kSinglePart, 0, Mode::kPattern},
                    RoundTripCase{"ThreeMegabytesPartPerFile", Data::kSeeded, kMegabytes3, 18, 4000,
                                  "\n", Layout::kPartPerFile, 640000, Mode::kPattern},
                    RoundTripCase{"ThreeMegabytesPartsInOneFile", Data::kSeeded, kMegabytes3, 19,
                                  128, "\r\n", Layout::kPartsInOneFile, 500000, Mode::kSingleFile}),
    [](const testing::TestParamInfo<RoundTripCase>& param) {
      return std::string(param.param.label);
    });

}  // namespace
