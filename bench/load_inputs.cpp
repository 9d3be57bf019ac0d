// load_inputs: writes the inputs of bench/load with the project's own yEnc
// encoder, checks what vorl decoded from them, and measures the floor of the
// part-info updates: the time the system takes just to write each new list.
//
//   load_inputs sources COUNT DIR
//       COUNT small sources s-NNNNNN.txt, each one single-part block of 64 to
//       1024 random bytes (name s-NNNNNN.bin)
//   load_inputs parts PARTS FILES PART_SIZE [ORDER] DIR
//       one multipart posting load.bin of PARTS parts of PART_SIZE bytes in
//       FILES sources p-NNNNNN.txt, which vorl '*.txt' reads in name order.
//       ORDER "odd-even" (the default) puts the odd parts first, then the even
//       ones: the worst order, since the list of missing ranges grows to
//       PARTS / 2 lines and every part rewrites it whole. "ascending" keeps the
//       list at one line.
//   load_inputs verify-sources COUNT DIR
//   load_inputs verify-parts PARTS PART_SIZE DIR
//       check the decoded files (and, for the posting, its empty part-info
//       file) byte for byte; print every problem, exit status 1 on any
//   load_inputs write-floor PARTS PART_SIZE [ORDER] DIR
//       replaces a list of missing ranges in DIR as the parts of `parts`
//       arrive, doing only the file work of each update: create the temporary
//       file, write the new list in one call, close, rename it over the list.
//       The lists themselves are formed untimed. Prints the seconds of that
//       work, then the seconds with the reading of the old list (open, read,
//       close) added.
//
// Every byte is a function of the fixed seed and its position, so the checker
// makes the originals again as it compares.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/yenc_encoder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSeed = 1;

std::uint64_t Mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// `count` bytes of the stream `key`, one word of the counter-based generator
// per byte (the sets are small; simplicity wins).
std::string Bytes(std::uint64_t key, std::size_t count) {
  std::string data(count, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    data[i] = static_cast<char>(Mix64(key + (i + 1) * 0x9E3779B97F4A7C15ULL));
  }
  return data;
}

std::string Numbered(const char* prefix, long long number, const char* suffix) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%06lld%s", prefix, number, suffix);
  return text;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "load_inputs: %s\n", what.c_str());
  std::exit(1);
}

void WriteWhole(const fs::path& path, std::string_view text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot create " + path.string() + ": " + std::strerror(errno));
  const bool written = text.empty() || std::fwrite(text.data(), text.size(), 1, file) == 1;
  if (std::fclose(file) != 0 || !written) Fail("cannot write " + path.string());
}

bool ReadWhole(const fs::path& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  text.clear();
  char block[1 << 16];
  std::size_t count;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, count);
  const bool good = std::ferror(file) == 0;
  std::fclose(file);
  return good;
}

void MakeDirectory(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) Fail("cannot create " + dir.string() + ": " + error.message());
  if (!fs::is_empty(dir, error)) Fail(dir.string() + " is not empty");
}

// ---- Small sources ----------------------------------------------------------

std::uint64_t SourceKey(long long number) { return Mix64(kSeed * 0x736F75726365ULL + number); }

std::size_t SourceSize(long long number) {
  return 64 + static_cast<std::size_t>(Mix64(SourceKey(number) ^ 0x73697A65ULL) % 961);
}

void MakeSources(long long count, const fs::path& dir) {
  MakeDirectory(dir);
  std::uint64_t decoded = 0;
  std::uint64_t encoded = 0;
  for (long long number = 1; number <= count; ++number) {
    const std::string data = Bytes(SourceKey(number), SourceSize(number));
    const std::string text = vorl::test::EncodeSinglePart(data, Numbered("s-", number, ".bin"));
    WriteWhole(dir / Numbered("s-", number, ".txt"), text);
    decoded += data.size();
    encoded += text.size();
  }
  std::printf("sources %llu %llu %lld\n", static_cast<unsigned long long>(decoded),
              static_cast<unsigned long long>(encoded), count);
}

// ---- One posting of many parts ----------------------------------------------

constexpr std::uint64_t kPostingKey = 0x706F7374696E67ULL;

struct Part {
  long long number;
  long long begin;
  long long end;
};

// The parts in the order they arrive.
std::vector<Part> ArrivalOrder(long long parts, long long partSize, bool oddFirst) {
  std::vector<Part> order;
  order.reserve(static_cast<std::size_t>(parts));
  auto add = [&](long long number) {
    order.push_back({number, (number - 1) * partSize + 1, number * partSize});
  };
  if (oddFirst) {
    for (long long number = 1; number <= parts; number += 2) add(number);
    for (long long number = 2; number <= parts; number += 2) add(number);
  } else {
    for (long long number = 1; number <= parts; ++number) add(number);
  }
  return order;
}

bool OddFirst(const std::string& order) {
  if (order == "odd-even") return true;
  if (order == "ascending") return false;
  Fail("ORDER is odd-even or ascending, not " + order);
}

std::string PartInfoName(long long size) { return "load.bin(" + std::to_string(size) + ").dec"; }

void MakeParts(long long parts, long long files, long long partSize, bool oddFirst,
               const fs::path& dir) {
  if (files > parts) Fail("more files than parts");
  MakeDirectory(dir);
  const std::string whole = Bytes(kPostingKey, static_cast<std::size_t>(parts * partSize));
  const std::vector<Part> order = ArrivalOrder(parts, partSize, oddFirst);
  // The odd parts fill the first half of the files and the even ones the
  // rest, so that no file mixes them (one file holds both when FILES is 1).
  const long long firstCount = oddFirst && files > 1 ? (parts + 1) / 2 : parts;
  const long long firstFiles = oddFirst && files > 1 ? (files + 1) / 2 : files;
  const long long restFiles = files - firstFiles;
  std::uint64_t encoded = 0;
  long long written = 0;
  std::string text;
  long long currentSlot = 0;
  auto flush = [&] {
    WriteWhole(dir / Numbered("p-", currentSlot + 1, ".txt"), text);
    encoded += text.size();
    ++written;
    text.clear();
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto index = static_cast<long long>(i);
    // The file of this part, counted from 0: its share of its half.
    const long long slot =
        index < firstCount ? index * firstFiles / firstCount
                           : firstFiles + (index - firstCount) * restFiles / (parts - firstCount);
    if (slot != currentSlot) {
      flush();
      currentSlot = slot;
    }
    const Part& part = order[i];
    text += vorl::test::EncodePart(whole, "load.bin", static_cast<int>(part.number), part.begin,
                                   part.end);
  }
  flush();
  std::printf("parts %lld %llu %lld\n", parts * partSize, static_cast<unsigned long long>(encoded),
              written);
}

// ---- Checks -----------------------------------------------------------------

// Files in `dir` that are neither inputs (`isInput`) nor in `expected`.
template <typename IsInput>
bool OnlyExpectedFiles(const fs::path& dir, const std::set<std::string>& expected,
                       IsInput isInput) {
  bool good = true;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (!isInput(name) && expected.count(name) == 0) {
      std::printf("unexpected file %s\n", name.c_str());
      good = false;
    }
  }
  if (error) Fail("cannot list " + dir.string() + ": " + error.message());
  return good;
}

bool HasPrefixAndTxt(const std::string& name, std::string_view prefix) {
  return name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - 4, 4, ".txt") == 0;
}

bool Same(const fs::path& path, const std::string& want) {
  std::string got;
  if (!ReadWhole(path, got)) {
    std::printf("missing %s\n", path.filename().c_str());
    return false;
  }
  if (got != want) {
    std::printf("%s differs from its original\n", path.filename().c_str());
    return false;
  }
  return true;
}

int VerifySources(long long count, const fs::path& dir) {
  bool good = true;
  std::set<std::string> expected;
  for (long long number = 1; number <= count; ++number) {
    const std::string name = Numbered("s-", number, ".bin");
    expected.insert(name);
    good = Same(dir / name, Bytes(SourceKey(number), SourceSize(number))) && good;
  }
  good = OnlyExpectedFiles(dir, expected,
                           [](const std::string& name) { return HasPrefixAndTxt(name, "s-"); }) &&
         good;
  return good ? 0 : 1;
}

int VerifyParts(long long parts, long long partSize, const fs::path& dir) {
  const long long size = parts * partSize;
  bool good = Same(dir / "load.bin", Bytes(kPostingKey, static_cast<std::size_t>(size)));
  std::string list;
  if (!ReadWhole(dir / PartInfoName(size), list) || !list.empty()) {
    std::printf("%s is missing or not empty: the posting is not finished\n",
                PartInfoName(size).c_str());
    good = false;
  }
  good = OnlyExpectedFiles(dir, {"load.bin", PartInfoName(size)},
                           [](const std::string& name) { return HasPrefixAndTxt(name, "p-"); }) &&
         good;
  return good ? 0 : 1;
}

// ---- The floor of the part-info updates -------------------------------------

// The list of missing ranges as lines "first,last\r\n", with the start of each
// line, cut by each part with plain string work.
class RangeList {
 public:
  explicit RangeList(long long size) { Insert(0, 1, size); }

  void Cut(long long begin, long long end) {
    std::vector<std::pair<long long, long long>> kept;
    std::size_t i = 0;
    while (i < ranges_.size() && ranges_[i].second < begin) ++i;
    const std::size_t from = i;
    while (i < ranges_.size() && ranges_[i].first <= end) {
      const auto [first, last] = ranges_[i];
      if (first < begin) kept.emplace_back(first, begin - 1);
      if (last > end) kept.emplace_back(end + 1, last);
      ++i;
    }
    const std::size_t textFrom = starts_[from];
    const std::size_t textTo = i < ranges_.size() ? starts_[i] : text_.size();
    std::string lines;
    for (const auto& [first, last] : kept) lines += Line(first, last);
    text_.replace(textFrom, textTo - textFrom, lines);
    ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(from),
                  ranges_.begin() + static_cast<std::ptrdiff_t>(i));
    ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(from), kept.begin(), kept.end());
    starts_.resize(ranges_.size());
    std::size_t at = textFrom;
    for (std::size_t j = from; j < ranges_.size(); ++j) {
      starts_[j] = at;
      at += Line(ranges_[j].first, ranges_[j].second).size();
    }
  }

  const std::string& text() const { return text_; }

 private:
  static std::string Line(long long first, long long last) {
    return std::to_string(first) + "," + std::to_string(last) + "\r\n";
  }
  void Insert(std::size_t at, long long first, long long last) {
    ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(at), {first, last});
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(at), text_.size());
    text_ += Line(first, last);
  }

  std::vector<std::pair<long long, long long>> ranges_;
  std::vector<std::size_t> starts_;
  std::string text_;
};

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

int WriteFloor(long long parts, long long partSize, bool oddFirst, const fs::path& dir) {
  MakeDirectory(dir);
  const std::string list = (dir / "floor.dec").string();
  const std::string temporary = list + ".des";
  RangeList ranges(parts * partSize);
  WriteWhole(list, ranges.text());
  std::vector<char> readBuffer(1 << 20);
  using Clock = std::chrono::steady_clock;
  Clock::duration writing{};
  Clock::duration reading{};
  for (const Part& part : ArrivalOrder(parts, partSize, oddFirst)) {
    ranges.Cut(part.begin, part.end);
    const std::string& text = ranges.text();

    const Clock::time_point readStart = Clock::now();
    const int in = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("cannot open " + list);
    while (::read(in, readBuffer.data(), readBuffer.size()) > 0) {
    }
    ::close(in);
    const Clock::time_point writeStart = Clock::now();
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) Fail("cannot create " + temporary);
    if (!text.empty() &&
        ::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      Fail("cannot write " + temporary);
    }
    if (::close(out) != 0 || ::rename(temporary.c_str(), list.c_str()) != 0) {
      Fail("cannot replace " + list);
    }
    const Clock::time_point done = Clock::now();
    reading += writeStart - readStart;
    writing += done - writeStart;
  }
  std::string last;
  if (!ReadWhole(list, last) || !last.empty()) Fail("the floor's list did not end empty");
  std::printf("%.6f %.6f\n", Seconds(writing), Seconds(writing + reading));
  return 0;
}

// ---- Command line -----------------------------------------------------------

[[noreturn]] void Usage() {
  std::fputs(
      "usage: load_inputs sources COUNT DIR\n"
      "       load_inputs parts PARTS FILES PART_SIZE [odd-even|ascending] DIR\n"
      "       load_inputs verify-sources COUNT DIR\n"
      "       load_inputs verify-parts PARTS PART_SIZE DIR\n"
      "       load_inputs write-floor PARTS PART_SIZE [odd-even|ascending] DIR\n",
      stderr);
  std::exit(2);
}

long long Number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1) Usage();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  const std::string_view command = argv[1];
  const int operands = argc - 2;
  char** operand = argv + 2;
  if (command == "sources" && operands == 2) {
    MakeSources(Number(operand[0]), operand[1]);
    return 0;
  }
  if (command == "parts" && (operands == 4 || operands == 5)) {
    const bool oddFirst = operands == 5 ? OddFirst(operand[3]) : true;
    MakeParts(Number(operand[0]), Number(operand[1]), Number(operand[2]), oddFirst,
              operand[operands - 1]);
    return 0;
  }
  if (command == "verify-sources" && operands == 2) {
    return VerifySources(Number(operand[0]), operand[1]);
  }
  if (command == "verify-parts" && operands == 3) {
    return VerifyParts(Number(operand[0]), Number(operand[1]), operand[2]);
  }
  if (command == "write-floor" && (operands == 3 || operands == 4)) {
    const bool oddFirst = operands == 4 ? OddFirst(operand[2]) : true;
    return WriteFloor(Number(operand[0]), Number(operand[1]), oddFirst, operand[operands - 1]);
  }
  Usage();
}
