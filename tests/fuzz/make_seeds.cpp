// Writes the seed inputs of the fuzz targets, made with the test encoder, into
// <directory>/<target>/ (the committed seeds are tests/fuzz/corpus/). Usage:
//   make_fuzz_seeds <directory>
// The data comes from a fixed-seed generator, so the seeds are the same on
// every run; each stays small, since libFuzzer mutates them best that way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/yenc_encoder.h"

namespace {

using vorl::test::EncodeOptions;

// Set by main before any seed is written; Seed builds its paths from it.
std::filesystem::path outputRoot;

// A linear generator modulo 2^32, wrapping by unsigned arithmetic. Each byte is the top of the
// state, because the low bits repeat quickly: the lowest merely alternates.
std::string Bytes(std::size_t length, std::uint32_t seed) {
  std::string bytes(length, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Replaces an existing file of that name. A failure ends the program with status 1, so callers
// have nothing to check.
void Seed(const char* target, const char* name, const std::string& content) {
  const std::filesystem::path directory = outputRoot / target;
  std::filesystem::create_directories(directory);
  std::FILE* file = std::fopen((directory / name).c_str(), "wb");
  if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write %s/%s\n", target, name);
    std::exit(1);
  }
}

// Two bytes of begin and end, then the part-info file.
std::string AddPartInput(int begin, int end, const std::string& list) {
  // The braces make a string of these two characters; parentheses would mean a count and a fill
  // character. Each bound must fit in one byte.
  return std::string{static_cast<char>(begin), static_cast<char>(end)} + list;
}

// The read_line header: filler choice and offset, filler lines, bounds.
std::string ReadLineInput(std::uint8_t filler, std::int16_t offset, std::uint8_t fillerLines,
                          std::uint8_t modes, const std::string& bounds, const std::string& text) {
  // The offset goes low byte first, so -7 becomes F9 FF. `bounds` must hold two bytes for each
  // bound that the low two bits of `modes` ask for, or the reader takes text for bounds.
  std::string input{static_cast<char>(filler), static_cast<char>(offset & 0xFF),
                    static_cast<char>((offset >> 8) & 0xFF), static_cast<char>(fillerLines),
                    static_cast<char>(modes)};
  return input + bounds + text;
}

void AutoDecodeSeeds() {
  const std::string data = Bytes(700, 1);
  EncodeOptions shortLines;
  shortLines.lineLength = 64;
  Seed("auto_decode", "single",
       "Subject: a file\r\n\r\n" +
           vorl::test::EncodeSinglePart(data.substr(0, 300), "a.bin", shortLines) + "-- \r\n");
  std::string badCrc = vorl::test::EncodeSinglePart(data.substr(0, 100), "b.dat", shortLines);
  badCrc.replace(badCrc.rfind("crc32=") + 6, 8, "00000000");
  Seed("auto_decode", "single-bad-crc", badCrc);

  // A posting of three parts out of order, one of them twice.
  const auto parts = vorl::test::EncodeMultipart(data, "m.bin", 250, shortLines);
  Seed("auto_decode", "multipart", parts[1] + parts[0] + parts[1] + parts[2] + parts[2]);
  EncodeOptions lineFeeds = shortLines;
  lineFeeds.lineEnd = "\n";
  const auto bare = vorl::test::EncodeMultipart(data.substr(0, 200), "dir/n", 120, lineFeeds);
  Seed("auto_decode", "multipart-lf", bare[0] + "text between\n" + bare[1]);

  // A part that lies outside its posting, and one cut short by the next header.
  const std::string tail = data.substr(599, 101);
  Seed("auto_decode", "part-outside",
       vorl::test::PartHeader(1, 650, "o.bin", 600, 700, shortLines) +
           vorl::test::EncodeLines(tail, shortLines) +
           vorl::test::PartTrailer(1, 101, vorl::test::ReferenceCrc32(tail), shortLines));
  std::string cut = vorl::test::EncodeSinglePart(data.substr(0, 150), "c.bin", shortLines);
  // Drops the trailer to the end, so the next header follows the data directly.
  cut.erase(cut.find("=yend"));
  Seed("auto_decode", "cut-short",
       cut + vorl::test::EncodeSinglePart(data.substr(0, 40), "d.bin", shortLines));
  Seed("auto_decode", "bad-headers",
       "=ybegin name=x.bin size=10 line=128\r\n=ybegin line=128 name=y\r\n"
       "=ybegin size=5 name=z\r\n=ybegin part=0 size=0 line=1 name=..\\e.txt\r\n=yend size=0\r\n");
}

// By the rules modelled in add_part_differential_test.cpp, "middle" splits 1,100 into 1,30 and
// 61,100, and "two-ranges" leaves 1,9 and 71,100. "copied" matches its first line exactly, so the
// odd lines after it pass unparsed. "reversed" is an empty part, 41 to 40, which splits 1,90 into
// 1,40 and 41,90 without removing anything.
void AddPartSeeds() {
  Seed("add_part", "first", AddPartInput(1, 30, "1,100\r\n"));
  Seed("add_part", "middle", AddPartInput(31, 60, "1,100\r\n"));
  Seed("add_part", "two-ranges", AddPartInput(10, 70, "1,20\r\n41,50\r\n61,100\r\n"));
  Seed("add_part", "last", AddPartInput(61, 100, "1,60\r\n61,100\r\n"));
  Seed("add_part", "copied", AddPartInput(1, 20, "1,20\r\nxyz\r\n 5,10\n"));
  Seed("add_part", "corrupt", AddPartInput(1, 5, "0,100\r\n"));
  Seed("add_part", "no-comma", AddPartInput(1, 5, "1,4\r\n100\r\n"));
  Seed("add_part", "reversed", AddPartInput(41, 40, "1,90\r\n"));
  Seed("add_part", "empty", AddPartInput(1, 1, ""));
}

void LineKernelSeeds() {
  const std::string data = Bytes(400, 2);
  // The first two bytes choose the output room. 0x7FFF is odd, so half the text's length is added
  // to it.
  Seed("line_kernels", "lines", std::string("\xff\x7f", 2) + vorl::test::EncodeLines(data));
  EncodeOptions lineFeeds;
  lineFeeds.lineEnd = "\n";
  lineFeeds.lineLength = 37;
  // The choice is 0x0110, or 272: even and below the modulus, so the room is 136 bytes, well short
  // of the 400 encoded here.
  Seed("line_kernels", "lf-lines",
       std::string("\x10\x01", 2) + vorl::test::EncodeLines(data, lineFeeds) +
           "=ybegin x\n==\n=\n\r\r\n\0a\n");
  Seed("line_kernels", "escapes",
       std::string("\xff\xff", 2) +
           vorl::test::EncodeLinesToSize(data, Bytes(400, 3), 128, 100, "\r\n", 600));
}

void ReadLineSeeds() {
  // The explicit length of 29 keeps the zero byte and what follows; without it the string would
  // end after 18 bytes.
  const std::string text =
      std::string("line one\r\nlone\rcr\n\0zero\r\nx\r\r\n", 29) + std::string(300, 'y') + "\nlast";
  // Mode 0x53 asks for four bounds and reads 0 and 2 of each four in place. The first three values
  // pick the callers' bounds; the last, 263, leaves 3 modulo 4 and gives 2 + 65 = 67, so the run
  // of 300 letters is split.
  Seed("read_line", "callers",
       ReadLineInput(0, 0, 0, 0x53, std::string("\x00\x00\x01\x00\x02\x00\x07\x01", 8), text));
  // The value 11 gives a bound of 2 + 2 = 4, so a read takes at most three bytes.
  Seed("read_line", "small-bound", ReadLineInput(0, 0, 0, 0x00, std::string("\x0b\x00", 2), text));
  // The filler is 1 MiB less 7 bytes, so the refill falls inside "line one", before its last
  // letter.
  Seed("read_line", "refill",
       ReadLineInput(2, -7, 0, 0xa1, std::string("\x00\x00\x01\x00", 4), text));
  // Filler lines of 4001 bytes under the bound of 1000 take five reads each: four of 999 bytes and
  // one of 5. The text starts 3 bytes before the 2 MiB mark.
  Seed("read_line", "refill-lines",
       ReadLineInput(3, -3, 100, 0xf0, std::string("\x02\x00", 2), text));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <directory>\n");
    return 2;
  }
  // Must precede the seed functions, which would otherwise write relative to the current
  // directory.
  outputRoot = argv[1];
  AutoDecodeSeeds();
  AddPartSeeds();
  LineKernelSeeds();
  ReadLineSeeds();
  return 0;
}
