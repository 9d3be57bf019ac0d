// make_inputs: writes the benchmark inputs with the project's own yEnc encoder,
// and checks what vorl decoded from them against the original bytes.
//
// Three sets, each in its own subdirectory of the scratch directory:
//   single/    big.txt, one single-part block of SCALE random bytes (name big.bin)
//   multi/     the same bytes as one multipart posting (name multi.bin), one part
//              per file part-NNNNN.txt, the file numbers shuffled so that the parts
//              arrive in no particular order
//   articles/  article-NNNNN.txt, one single-part block of 4096 to 65536 random
//              bytes each (name article-NNNNN.bin)
//
// Nothing keeps the original bytes on disk: every byte is a function of the seed
// and its position, so the checker makes the originals again as it compares.
//
// The test encoder builds whole strings in memory. The single-part block of a
// gigabyte is therefore encoded a piece at a time; the lines come out exactly as
// one EncodeSinglePart call would make them (--self-check compares the two).

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/yenc_encoder.h"

namespace {

namespace fs = std::filesystem;
using vorl::test::EncodeLines;
using vorl::test::EncodeOptions;
using vorl::test::PartHeader;
using vorl::test::PartTrailer;
using vorl::test::SinglePartHeader;
using vorl::test::SinglePartTrailer;

constexpr const char* kUsage =
    "usage: make_inputs [OPTIONS] [DIR]                write the inputs into DIR\n"
    "       make_inputs [OPTIONS] --verify SET OUTDIR  check what vorl decoded in OUTDIR\n"
    "       make_inputs --self-check                   compare with one-shot encoding\n"
    "\n"
    "DIR defaults to $TMPDIR/vorl-bench (or /tmp/vorl-bench); it gets the\n"
    "subdirectories single/, multi/ and articles/. SET is one of those names.\n"
    "Options (the checker must be given the ones the inputs were made with):\n"
    "  --scale SIZE       bytes of the single and multipart postings (default 1G;\n"
    "                     suffixes K, M, G count in 1024s)\n"
    "  --articles N       number of small articles (default 20000 at 1G, in\n"
    "                     proportion to SIZE otherwise, at least 1)\n"
    "  --part-size BYTES  bytes per part of the multipart posting (default 768000)\n"
    "  --seed N           the seed of all the data (default 1)\n"
    "  --sets LETTERS     which sets to write: a single, b multi, c articles (default abc)\n"
    "Writing prints one line per set: NAME DECODED_BYTES ENCODED_BYTES FILES.\n";

constexpr std::uint64_t kGiB = 1ULL << 30;
constexpr long long kMinArticle = 4096;
constexpr long long kMaxArticle = 65536;
constexpr std::size_t kIoBlock = 1 << 20;

std::uint64_t Mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Word `index` of the random stream `key`: a counter-based generator, so that any
// range can be made again without making what comes before it.
std::uint64_t Word(std::uint64_t key, std::uint64_t index) {
  return Mix64(key + (index + 1) * 0x9E3779B97F4A7C15ULL);
}

// The keys of the separate streams, all drawn from the one seed.
struct Keys {
  explicit Keys(std::uint64_t seed)
      : big(Mix64(seed ^ 0x6269672D64617461ULL)),
        names(Mix64(seed ^ 0x6E616D652D6F7264ULL)),
        sizes(Mix64(seed ^ 0x73697A652D617274ULL)),
        articles(Mix64(seed ^ 0x61727469636C6573ULL)) {}
  std::uint64_t big;
  std::uint64_t names;
  std::uint64_t sizes;
  std::uint64_t articles;
};

// Bytes [offset, offset + count) of the stream `key`, little-endian words.
void FillBytes(std::uint64_t key, std::uint64_t offset, char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t position = offset + done;
    const std::uint64_t word = Word(key, position / 8);
    const unsigned skip = static_cast<unsigned>(position % 8);
    const std::size_t take = std::min<std::size_t>(8 - skip, count - done);
    for (std::size_t i = 0; i < take; ++i) {
      out[done + i] = static_cast<char>(word >> (8 * (skip + i)));
    }
    done += take;
  }
}

std::string Bytes(std::uint64_t key, std::uint64_t offset, std::size_t count) {
  std::string data(count, '\0');
  FillBytes(key, offset, data.data(), count);
  return data;
}

long long ArticleSize(const Keys& keys, int number) {
  const auto span = static_cast<std::uint64_t>(kMaxArticle - kMinArticle + 1);
  return kMinArticle +
         static_cast<long long>(Word(keys.sizes, static_cast<unsigned>(number)) % span);
}

std::uint64_t ArticleKey(const Keys& keys, int number) {
  return Mix64(keys.articles + static_cast<std::uint64_t>(number));
}

// fileNumber[p - 1] is the number in the file name of part p: a Fisher-Yates
// shuffle with the names stream.
std::vector<int> ShuffledFileNumbers(const Keys& keys, int partCount) {
  std::vector<int> numbers(static_cast<std::size_t>(partCount));
  for (int i = 0; i < partCount; ++i) numbers[static_cast<std::size_t>(i)] = i + 1;
  for (int i = partCount - 1; i > 0; --i) {
    const auto j = Word(keys.names, static_cast<unsigned>(i)) % static_cast<unsigned>(i + 1);
    std::swap(numbers[static_cast<std::size_t>(i)], numbers[j]);
  }
  return numbers;
}

std::string Numbered(const char* prefix, int number, const char* suffix) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%05d%s", prefix, number, suffix);
  return text;
}

// Slice-by-8 over the standard polynomial: the reference encoder's bit-by-bit CRC
// is too slow for gigabytes, and it cannot be continued across pieces.
class Crc32 {
 public:
  Crc32() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
      table_[0][i] = crc;
    }
    for (std::size_t slice = 1; slice < 8; ++slice) {
      for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t previous = table_[slice - 1][i];
        table_[slice][i] = (previous >> 8) ^ table_[0][previous & 0xFFu];
      }
    }
  }

  void Add(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t left = data.size();
    std::uint32_t crc = state_;
    while (left >= 8) {
      const std::uint32_t low =
          crc ^ (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
      const std::uint32_t high =
          p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
      crc = table_[7][low & 0xFFu] ^ table_[6][(low >> 8) & 0xFFu] ^
            table_[5][(low >> 16) & 0xFFu] ^ table_[4][low >> 24] ^ table_[3][high & 0xFFu] ^
            table_[2][(high >> 8) & 0xFFu] ^ table_[1][(high >> 16) & 0xFFu] ^
            table_[0][high >> 24];
      p += 8;
      left -= 8;
    }
    for (; left > 0; --left, ++p) crc = (crc >> 8) ^ table_[0][(crc ^ *p) & 0xFFu];
    state_ = crc;
  }

  std::uint32_t Value() const { return ~state_; }

 private:
  std::array<std::array<std::uint32_t, 256>, 8> table_{};
  std::uint32_t state_ = 0xFFFFFFFFu;
};

std::uint32_t CrcOf(std::string_view data) {
  Crc32 crc;
  crc.Add(data);
  return crc.Value();
}

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(std::string_view text) = 0;
};

class StringSink : public Sink {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A file being written; any failure ends the program with the file's name, since
// half-written inputs are worth nothing.
class FileSink : public Sink {
 public:
  explicit FileSink(fs::path path)
      : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wb")) {
    if (file_ == nullptr) Fail("cannot create");
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  void Write(std::string_view text) override {
    written_ += text.size();
    if (!text.empty() && std::fwrite(text.data(), text.size(), 1, file_) != 1) Fail("cannot write");
  }

  std::uint64_t Close() {
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) Fail("cannot write");
    return written_;
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    const int error = errno;
    std::fprintf(stderr, "make_inputs: %s %s: %s\n", what, path_.c_str(), std::strerror(error));
    std::exit(1);
  }

  fs::path path_;
  std::FILE* file_;
  std::uint64_t written_ = 0;
};

// The data lines of a long stream, encoded a piece at a time with EncodeLines.
// Each piece's last line is held back and encoded again with what follows: the
// encoder treats the last byte of its input as the end of a line, which it is
// not unless the stream ends there. Every earlier line starts and ends where
// encoding the whole stream in one go would start and end it.
class PieceEncoder {
 public:
  PieceEncoder(Sink& out, std::size_t piece) : out_(out), piece_(piece) {}

  void Add(std::string_view data) {
    pending_.append(data);
    if (pending_.size() >= piece_) EncodeAllButLastLine();
  }

  void Finish() {
    out_.Write(EncodeLines(pending_, options_));
    pending_.clear();
  }

 private:
  void EncodeAllButLastLine() {
    const std::string lines = EncodeLines(pending_, options_);
    const std::string_view end = options_.lineEnd;
    // lines ends with a line end; the one before it closes the last line kept.
    if (lines.size() <= end.size()) return;
    const std::size_t found = lines.rfind(end, lines.size() - end.size() - 1);
    if (found == std::string::npos) return;
    const std::size_t cut = found + end.size();
    // Encoded text never holds CR, LF or "=" except as line ends and escape marks,
    // and each escape pair stands for one byte.
    const auto marks = static_cast<std::size_t>(
        std::count(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(cut), '='));
    const auto lineCount = static_cast<std::size_t>(
        std::count(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(cut), '\n'));
    const std::size_t consumed = cut - marks - lineCount * end.size();
    out_.Write(std::string_view(lines).substr(0, cut));
    pending_.erase(0, consumed);
  }

  Sink& out_;
  std::size_t piece_;
  EncodeOptions options_;
  std::string pending_;
};

struct Settings {
  std::uint64_t scale = kGiB;
  long long articles = -1;  // -1: in proportion to scale
  long long partSize = 768000;
  std::uint64_t seed = 1;
  std::string sets = "abc";
};

int ArticleCount(const Settings& settings) {
  if (settings.articles >= 0) return static_cast<int>(std::max(settings.articles, 1LL));
  const double share = static_cast<double>(settings.scale) / static_cast<double>(kGiB);
  return std::max(1, static_cast<int>(20000.0 * share + 0.5));
}

int PartCount(const Settings& settings) {
  const auto size = static_cast<long long>(settings.scale);
  return static_cast<int>((size + settings.partSize - 1) / settings.partSize);
}

// The single-part block of `size` bytes of stream `key`, as EncodeSinglePart
// writes it, with the data added in blocks of `block` bytes and encoded in pieces
// of about `piece` bytes.
void WriteSingle(std::uint64_t key, std::uint64_t size, std::string_view name, Sink& out,
                 std::size_t piece, std::size_t block) {
  const EncodeOptions options;
  out.Write(SinglePartHeader(static_cast<long long>(size), name, options));
  PieceEncoder encoder(out, piece);
  Crc32 crc;
  std::string data(block, '\0');
  for (std::uint64_t offset = 0; offset < size; offset += block) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block, size - offset));
    FillBytes(key, offset, data.data(), count);
    const std::string_view bytes(data.data(), count);
    crc.Add(bytes);
    encoder.Add(bytes);
  }
  encoder.Finish();
  out.Write(SinglePartTrailer(static_cast<long long>(size), crc.Value(), options));
}

// Part `number` (bytes begin..end, 1-based, inclusive) of the posting of `size`
// bytes of stream `key`, as EncodePart writes it.
void WritePart(std::uint64_t key, std::uint64_t size, std::string_view name, int number,
               long long begin, long long end, Sink& out) {
  const EncodeOptions options;
  const std::string data =
      Bytes(key, static_cast<std::uint64_t>(begin - 1), static_cast<std::size_t>(end - begin + 1));
  out.Write(PartHeader(number, static_cast<long long>(size), name, begin, end, options));
  out.Write(EncodeLines(data, options));
  out.Write(PartTrailer(number, static_cast<long long>(data.size()), CrcOf(data), options));
}

void MakeDirectory(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) {
    std::fprintf(stderr, "make_inputs: cannot create %s: %s\n", path.c_str(),
                 error.message().c_str());
    std::exit(1);
  }
  if (!fs::is_empty(path, error)) {
    std::fprintf(stderr, "make_inputs: %s is not empty\n", path.c_str());
    std::exit(1);
  }
}

void MakeSingleSet(const Settings& settings, const Keys& keys, const fs::path& dir) {
  MakeDirectory(dir);
  FileSink out(dir / "big.txt");
  WriteSingle(keys.big, settings.scale, "big.bin", out, 4 << 20, kIoBlock);
  std::printf("single %llu %llu 1\n", static_cast<unsigned long long>(settings.scale),
              static_cast<unsigned long long>(out.Close()));
}

void MakeMultiSet(const Settings& settings, const Keys& keys, const fs::path& dir) {
  MakeDirectory(dir);
  const int partCount = PartCount(settings);
  const std::vector<int> fileNumbers = ShuffledFileNumbers(keys, partCount);
  const auto size = static_cast<long long>(settings.scale);
  std::uint64_t encoded = 0;
  for (int part = 1; part <= partCount; ++part) {
    const long long begin = 1 + (part - 1) * settings.partSize;
    const long long end = std::min(begin + settings.partSize - 1, size);
    FileSink out(dir / Numbered("part-", fileNumbers[static_cast<std::size_t>(part - 1)], ".txt"));
    WritePart(keys.big, settings.scale, "multi.bin", part, begin, end, out);
    encoded += out.Close();
  }
  std::printf("multi %llu %llu %d\n", static_cast<unsigned long long>(settings.scale),
              static_cast<unsigned long long>(encoded), partCount);
}

void MakeArticleSet(const Settings& settings, const Keys& keys, const fs::path& dir) {
  MakeDirectory(dir);
  const int count = ArticleCount(settings);
  std::uint64_t decoded = 0;
  std::uint64_t encoded = 0;
  for (int number = 1; number <= count; ++number) {
    const long long size = ArticleSize(keys, number);
    const std::string data = Bytes(ArticleKey(keys, number), 0, static_cast<std::size_t>(size));
    FileSink out(dir / Numbered("article-", number, ".txt"));
    out.Write(vorl::test::EncodeSinglePart(data, Numbered("article-", number, ".bin")));
    encoded += out.Close();
    decoded += static_cast<std::uint64_t>(size);
  }
  std::printf("articles %llu %llu %d\n", static_cast<unsigned long long>(decoded),
              static_cast<unsigned long long>(encoded), count);
}

// Compares the file at `path` with `size` bytes of stream `key`; prints the first
// difference and returns false when they differ.
bool SameAsStream(const fs::path& path, std::uint64_t key, std::uint64_t size) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    const int error = errno;
    std::printf("missing %s: %s\n", path.c_str(), std::strerror(error));
    return false;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
  std::vector<char> got(kIoBlock);
  std::vector<char> want(kIoBlock);
  std::uint64_t offset = 0;
  for (;;) {
    const std::size_t count = std::fread(got.data(), 1, got.size(), file);
    if (count == 0) break;
    const auto expected =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, size - std::min(size, offset)));
    FillBytes(key, offset, want.data(), expected);
    if (std::memcmp(got.data(), want.data(), expected) != 0) {
      std::size_t at = 0;
      while (got[at] == want[at]) ++at;
      std::printf("%s differs from the original at byte %llu\n", path.c_str(),
                  static_cast<unsigned long long>(offset + at));
      return false;
    }
    offset += count;
    if (expected < count) break;
  }
  if (std::ferror(file) != 0) {
    std::printf("cannot read %s\n", path.c_str());
    return false;
  }
  if (offset != size) {  // shorter, or longer: the read stopped past the end
    std::printf("%s has %llu bytes, the original %llu\n", path.c_str(),
                static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
    return false;
  }
  return true;
}

bool IsNumbered(const std::string& name, std::string_view prefix, std::string_view suffix) {
  if (name.size() <= prefix.size() + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                     name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Checks that `dir` holds, beside its inputs, exactly the decoded files of `set`
// with the original bytes (and, for the multipart posting, its empty part-info
// file, which marks it finished). Prints every problem; returns the exit status.
int Verify(const Settings& settings, const Keys& keys, const std::string& set,
           const fs::path& dir) {
  std::set<std::string> expected;
  bool good = true;
  if (set == "single") {
    expected.insert("big.bin");
    good = SameAsStream(dir / "big.bin", keys.big, settings.scale);
  } else if (set == "multi") {
    const std::string info = "multi.bin(" + std::to_string(settings.scale) + ").dec";
    expected.insert("multi.bin");
    expected.insert(info);
    good = SameAsStream(dir / "multi.bin", keys.big, settings.scale);
    std::error_code error;
    const auto infoSize = fs::file_size(dir / info, error);
    if (error || infoSize != 0) {
      std::printf("%s is missing or not empty: the posting is not finished\n", info.c_str());
      good = false;
    }
  } else if (set == "articles") {
    const int count = ArticleCount(settings);
    for (int number = 1; number <= count; ++number) {
      const std::string name = Numbered("article-", number, ".bin");
      expected.insert(name);
      if (!SameAsStream(dir / name, ArticleKey(keys, number),
                        static_cast<std::uint64_t>(ArticleSize(keys, number)))) {
        good = false;
      }
    }
  } else {
    std::fprintf(stderr, "make_inputs: no set named %s\n", set.c_str());
    return 2;
  }

  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    const bool input = (set == "single" && name == "big.txt") ||
                       (set == "multi" && IsNumbered(name, "part-", ".txt")) ||
                       (set == "articles" && IsNumbered(name, "article-", ".txt"));
    if (!input && expected.count(name) == 0) {
      std::printf("unexpected file %s\n", (dir / name).c_str());
      good = false;
    }
  }
  if (error) {
    std::printf("cannot list %s: %s\n", dir.c_str(), error.message().c_str());
    good = false;
  }
  return good ? 0 : 1;
}

// The piecewise writers against the encoder's one-shot functions, over sizes and
// piece lengths that put piece ends on and around line ends.
int SelfCheck() {
  const Keys keys(7);
  int failures = 0;
  const std::uint64_t sizes[] = {1, 2, 127, 128, 129, 1000, 65537, 200003, (3u << 20) + 5};
  const std::size_t pieces[] = {1, 100, 4096, 65536, 1 << 20};
  const std::size_t blocks[] = {1, 333, 65536};
  for (const std::uint64_t size : sizes) {
    const std::string whole = Bytes(keys.big, 0, static_cast<std::size_t>(size));
    if (CrcOf(whole) != vorl::test::ReferenceCrc32(whole)) {
      std::printf("CRC differs from the reference at %llu bytes\n",
                  static_cast<unsigned long long>(size));
      ++failures;
    }
    const std::string oneShot = vorl::test::EncodeSinglePart(whole, "big.bin");
    for (const std::size_t piece : pieces) {
      for (const std::size_t block : blocks) {
        if (block == 1 && size > 200003) continue;  // byte-sized blocks take too long
        StringSink out;
        WriteSingle(keys.big, size, "big.bin", out, piece, block);
        if (out.text() != oneShot) {
          std::printf("single-part block differs: size %llu, piece %zu, block %zu\n",
                      static_cast<unsigned long long>(size), piece, block);
          ++failures;
        }
      }
    }
    for (const long long partSize : {1000LL, 768000LL}) {
      const std::vector<std::string> parts =
          vorl::test::EncodeMultipart(whole, "multi.bin", partSize);
      const auto total = static_cast<long long>(size);
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const long long begin = 1 + static_cast<long long>(i) * partSize;
        StringSink out;
        WritePart(keys.big, size, "multi.bin", static_cast<int>(i) + 1, begin,
                  std::min(begin + partSize - 1, total), out);
        if (out.text() != parts[i]) {
          std::printf("part %zu differs: size %llu, part size %lld\n", i + 1,
                      static_cast<unsigned long long>(size), partSize);
          ++failures;
        }
      }
    }
  }
  std::vector<int> numbers = ShuffledFileNumbers(keys, 1399);
  std::sort(numbers.begin(), numbers.end());
  for (int i = 0; i < 1399; ++i) {
    if (numbers[static_cast<std::size_t>(i)] != i + 1) {
      std::printf("the file numbers are not a permutation\n");
      ++failures;
      break;
    }
  }
  std::printf("self-check: %s\n", failures == 0 ? "all equal" : "FAILED");
  return failures == 0 ? 0 : 1;
}

[[noreturn]] void Usage() {
  std::fputs(kUsage, stderr);
  std::exit(2);
}

std::uint64_t ParseSize(std::string_view text) {
  std::string digits(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
  if (errno != 0 || end == digits.c_str() || digits[0] == '-') Usage();
  std::string_view unit(end);
  std::uint64_t factor = 1;
  if (!unit.empty()) {
    switch (unit[0]) {
      case 'K':
      case 'k':
        factor = 1ULL << 10;
        break;
      case 'M':
      case 'm':
        factor = 1ULL << 20;
        break;
      case 'G':
      case 'g':
        factor = 1ULL << 30;
        break;
      default:
        Usage();
    }
    unit.remove_prefix(1);
    if (unit != "" && unit != "B" && unit != "iB") Usage();
  }
  if (value == 0 || value > (1ULL << 40) / factor) Usage();
  return value * factor;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::string verifySet;
  fs::path dir;
  bool verify = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--self-check") {
      return SelfCheck();
    } else if (arg == "--scale" && hasValue) {
      settings.scale = ParseSize(argv[++i]);
    } else if (arg == "--articles" && hasValue) {
      settings.articles = static_cast<long long>(ParseSize(argv[++i]));
    } else if (arg == "--part-size" && hasValue) {
      settings.partSize = static_cast<long long>(ParseSize(argv[++i]));
    } else if (arg == "--seed" && hasValue) {
      settings.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--sets" && hasValue) {
      settings.sets = argv[++i];
      if (settings.sets.empty() || settings.sets.find_first_not_of("abc") != std::string::npos) {
        Usage();
      }
    } else if (arg == "--verify" && i + 2 < argc) {
      verify = true;
      verifySet = argv[++i];
      dir = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && dir.empty() && !verify) {
      dir = arg;
    } else {
      Usage();
    }
  }
  const Keys keys(settings.seed);
  if (verify) return Verify(settings, keys, verifySet, dir);

  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    dir = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "vorl-bench";
  }
  if (settings.sets.find('a') != std::string::npos) MakeSingleSet(settings, keys, dir / "single");
  if (settings.sets.find('b') != std::string::npos) MakeMultiSet(settings, keys, dir / "multi");
  if (settings.sets.find('c') != std::string::npos) {
    MakeArticleSet(settings, keys, dir / "articles");
  }
  return 0;
}
