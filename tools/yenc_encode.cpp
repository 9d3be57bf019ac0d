// yenc_encode: writes yEnc blocks with the project's test encoder, so that
// examples and hand-made inputs come from the same code the tests trust.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/yenc_encoder.h"

namespace {

// Turns the command line into one call of the encoder and writes the result out. The whole input
// is read into memory and encoded there before any output is written, so a bad argument or an
// unreadable file leaves no partial block behind. The exit status is 2 with the usage text for a
// malformed command line, 1 when a file, a write or the part number fails, and 0 otherwise.
constexpr const char* kUsage =
    "usage: yenc_encode [--lf] single NAME INPUT [LINELEN]\n"
    "       yenc_encode [--lf] part NAME INPUT PARTSIZE N [LINELEN]\n"
    "       yenc_encode [--lf] parts NAME INPUT PARTSIZE OUTPREFIX [LINELEN]\n"
    "\n"
    "Encodes the bytes of the file INPUT, announced under NAME.\n"
    "  single  writes one single-part block to standard output.\n"
    "  part    splits INPUT into parts of PARTSIZE bytes and writes part N\n"
    "          (counted from 1) to standard output.\n"
    "  parts   splits the same way and writes part n to the file OUTPREFIXn.txt.\n"
    "Lines carry LINELEN encoded characters (default 128) and end with CR LF,\n"
    "or with LF alone after --lf. Blanks and TABs at either end of a line and a\n"
    "dot at its start are escaped.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Appends to `out` chunk by chunk, so after a failed read it may hold the first part of the file.
// An empty file counts as success.
bool ReadInput(const char* path, std::string& out) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "yenc_encode: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, got);
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it has to
  // be asked before the file is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) std::fprintf(stderr, "yenc_encode: cannot read %s\n", path);
  return !failed;
}

bool WriteAll(std::FILE* file, std::string_view text) {
  // The text is written as one item, so a result of 1 means all of it was taken. An item of size 0
  // would give 0, hence the test for empty text.
  return text.empty() || std::fwrite(text.data(), text.size(), 1, file) == 1;
}

// A positive decimal number, or 0 when `text` is anything else.
long long PositiveNumber(const char* text) {
  char* end = nullptr;
  // strtoll reports overflow through errno but never clears it, so an old error would reject a
  // good number.
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  // "12x" stops at the "x" and gives 0; "" converts nothing and gives 0 too.
  if (errno != 0 || end == text || *end != '\0' || value <= 0) return 0;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  vorl::test::EncodeOptions options;
  if (!args.empty() && args.front() == "--lf") {
    options.lineEnd = "\n";
    args.erase(args.begin());
  }
  if (args.size() < 3) return Usage();
  const std::string_view mode = args[0];
  const std::string_view name = args[1];
  // The counts include the mode word itself; one argument more is LINELEN.
  const std::size_t fixedCount = mode == "single" ? 3 : 5;
  if ((mode != "single" && mode != "part" && mode != "parts") || args.size() < fixedCount ||
      args.size() > fixedCount + 1) {
    return Usage();
  }
  if (args.size() == fixedCount + 1) {
    const long long lineLength = PositiveNumber(argv[argc - 1]);
    // The upper limit also keeps the cast to int below in range.
    if (lineLength == 0 || lineLength > 1000000) return Usage();
    options.lineLength = static_cast<int>(lineLength);
  }

  std::string input;
  // c_str() needs a named or temporary string, since a string_view promises no terminating NUL.
  if (!ReadInput(std::string(args[2]).c_str(), input)) return 1;

  if (mode == "single") {
    if (!WriteAll(stdout, vorl::test::EncodeSinglePart(input, name, options))) return 1;
    // Output may still sit in the stdio buffer, so a full disk can show up only at the flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  const long long partSize = PositiveNumber(std::string(args[3]).c_str());
  if (partSize == 0) return Usage();
  // Ten bytes with a PARTSIZE of 4 give parts of 4, 4 and 2 bytes, so N may be 1 to 3.
  const std::vector<std::string> parts =
      vorl::test::EncodeMultipart(input, name, partSize, options);
  if (mode == "part") {
    const long long number = PositiveNumber(std::string(args[4]).c_str());
    if (number == 0 || number > static_cast<long long>(parts.size())) {
      std::fprintf(stderr, "yenc_encode: there are %zu parts\n", parts.size());
      return 1;
    }
    if (!WriteAll(stdout, parts[static_cast<std::size_t>(number - 1)])) return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string path = std::string(args[4]) + std::to_string(i + 1) + ".txt";
    // "wb" replaces an existing file and keeps the chosen line ends untranslated.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "yenc_encode: cannot create %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return 1;
    }
    const bool written = WriteAll(file, parts[i]);
    // fclose comes first so that the file is closed even after a failed write; it also flushes, so
    // its own result counts. Parts written earlier stay on disk.
    if (std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "yenc_encode: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
