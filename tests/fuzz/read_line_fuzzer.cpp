// Fuzz target: the line reader over a platform File against the rules written
// the plain way: fgets with the same bound, then the string (which ends at its
// first zero byte) cut at its last LF and then at its last CR.
// The input is a small header and then the text. The file read is a filler,
// put in front so that the text straddles the refills of the 1 MiB read
// buffer, followed by the text. Header bytes:
//   0     the filler's size: bits 0-1 pick none, none, 1 MiB or 2 MiB, to which
//   1-2   a signed 16-bit offset is added (the filler is never below 0 bytes);
//   3     the filler's lines: 0 gives one line without LF, n gives lines of
//         40 n + 1 bytes, LF included;
//   4     bits 0-1: how many bounds follow (1 to 4), used in turn, one a read,
//         as the scanner and the decoder share one stream; bits 4-7: which
//         reads of each four use ReadLineInPlace rather than ReadLine;
//   then  two bytes per bound: 8192, 4097, 1000 or 2 + any value below 9000
//         (64 and more where there is a filler, to keep a run short).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decode/read_line.h"
#include "platform/file.h"
#include "platform/io_buffer.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

using vorl::fuzz::Escaped;
using vorl::fuzz::Fail;

bool ReferenceLine(std::FILE* stream, int bound, std::vector<char>& buffer, std::string& line) {
  buffer.resize(static_cast<std::size_t>(bound));
  if (std::fgets(buffer.data(), bound, stream) == nullptr) return false;
  if (char* lineFeed = std::strrchr(buffer.data(), '\n')) *lineFeed = '\0';
  if (char* carriageReturn = std::strrchr(buffer.data(), '\r')) *carriageReturn = '\0';
  line = buffer.data();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::size_t boundCount = 1 + (data[4] & 3u);
  const unsigned inPlaceMask = data[4] >> 4;
  const std::size_t headerSize = 5 + 2 * boundCount;
  if (size < headerSize) return 0;

  static constexpr long long kFillerBase[] = {0, 0, vorl::kIoBufferSize, 2 * vorl::kIoBufferSize};
  const auto offset = static_cast<std::int16_t>(data[1] | data[2] << 8);
  const long long fillerSize = std::max(0ll, kFillerBase[data[0] & 3u] + offset);
  std::vector<int> bounds;
  for (std::size_t i = 0; i < boundCount; ++i) {
    const unsigned value = data[5 + 2 * i] | data[6 + 2 * i] << 8;
    static constexpr int kCallerBounds[] = {vorl::kScanLineBound, vorl::kDecodeLineBound,
                                            vorl::kPartInfoLineBound};
    int bound = value % 4 < 3 ? kCallerBounds[value % 4] : 2 + static_cast<int>(value / 4 % 9000);
    if (fillerSize > 0 && bound < 64) bound = 64;
    bounds.push_back(bound);
  }

  static const std::string kLetters = [] {
    std::string letters(3 * vorl::kIoBufferSize, '\0');
    for (std::size_t i = 0; i < letters.size(); ++i) letters[i] = static_cast<char>('a' + i % 26);
    return letters;
  }();
  std::string content = kLetters.substr(0, static_cast<std::size_t>(fillerSize));
  const std::size_t fillerLine = data[3] == 0 ? 0 : 40u * data[3] + 1;
  if (fillerLine != 0) {
    for (std::size_t i = fillerLine - 1; i < content.size(); i += fillerLine) content[i] = '\n';
  }
  content.append(reinterpret_cast<const char*>(data + headerSize), size - headerSize);

  const std::string path = vorl::fuzz::ScratchRoot() + "/input.txt";
  if (!vorl::fuzz::WriteWholeFile(path, reinterpret_cast<const std::uint8_t*>(content.data()),
                                  content.size())) {
    Fail("cannot write %s", path.c_str());
  }
  std::FILE* reference = std::fopen(path.c_str(), "rb");
  vorl::File file;
  if (reference == nullptr || vorl::File::OpenRead(path.c_str(), file) != 0) {
    Fail("cannot open %s", path.c_str());
  }

  std::vector<char> referenceBuffer;
  std::vector<char> buffer;
  std::string expected;
  for (std::size_t call = 0;; ++call) {
    const int bound = bounds[call % bounds.size()];
    const bool inPlace = (inPlaceMask >> (call % 4) & 1u) != 0;
    const bool referenceRead = ReferenceLine(reference, bound, referenceBuffer, expected);
    bool read;
    std::string line;
    if (inPlace) {
      vorl::LineView view;
      read = vorl::ReadLineInPlace(bound, file, view);
      if (read) line.assign(view.data, view.length);
    } else {
      buffer.assign(static_cast<std::size_t>(bound), '\x55');
      read = vorl::ReadLine(buffer.data(), bound, file) != nullptr;
      if (read) {
        const void* zero = std::memchr(buffer.data(), '\0', buffer.size());
        if (zero == nullptr) Fail("ReadLine left no terminating zero (bound %d)", bound);
        line.assign(buffer.data(), static_cast<const char*>(zero) - buffer.data());
      }
    }
    if (read != referenceRead) {
      Fail("read %zu (bound %d, %s): %s, fgets %s", call, bound, inPlace ? "in place" : "copied",
           read ? "a line" : "the end", referenceRead ? "a line" : "the end");
    }
    if (!read) break;
    if (line != expected) {
      Fail("read %zu (bound %d, %s): \"%s\", fgets \"%s\"", call, bound,
           inPlace ? "in place" : "copied", Escaped(line).c_str(), Escaped(expected).c_str());
    }
  }
  if (file.ReadErrno() != 0) Fail("read error %d", file.ReadErrno());
  std::fclose(reference);
  return 0;
}
