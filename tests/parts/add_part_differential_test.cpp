// AddPart against a plain model of its rules over randomized lists. AddPart
// passes most lines on as runs of bytes without reading them one by one; the
// model reads every line alone, in the plainest way: the file split into
// pieces, each piece cut, every number read by hand, the case table row by
// row. Every list, part and outcome is a function of the seed, which a
// failure names.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/decode_state.h"
#include "gtest/gtest.h"
#include "parts/add_part.h"
#include "parts/part_info_file.h"
#include "platform/console.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

using test::AsLiteral;
using test::CurrentDirectoryGuard;
using test::Exists;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr const char* kInfo = "m.bin(900).dec";
constexpr const char* kTemporary = "m.bin(900).dec.des";

// ---- The model --------------------------------------------------------------

struct Expected {
  int result = 0;
  std::string list;  // the part-info file afterwards
  std::string out;   // standard output
  int errorsAdded = 0;
  std::optional<std::string> temp;  // what stays under ".des"
};

// The lines of `file` as a reader with a 1000-byte line buffer sees them: at
// most 999 bytes at a time, up to and with a line feed; each cut at its first
// zero byte, or else before its final line feed; then at its last CR.
std::vector<std::string> ModelLines(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t take = std::min<std::size_t>(999, file.size() - at);
    const std::size_t lineFeed = file.find('\n', at);
    if (lineFeed != std::string::npos && lineFeed < at + take) take = lineFeed - at + 1;
    std::string line = file.substr(at, take);
    at += take;
    const std::size_t zero = line.find('\0');
    if (zero != std::string::npos) {
      line.resize(zero);
    } else if (line.back() == '\n') {
      line.pop_back();
    }
    const std::size_t carriageReturn = line.rfind('\r');
    if (carriageReturn != std::string::npos) line.resize(carriageReturn);
    lines.push_back(line);
  }
  return lines;
}

// White space of the C locale, one sign, digits; clamped to 64 bits.
long long ModelNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::string_view(" \t\n\v\f\r").find(text[i]) != std::string::npos) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const unsigned long long limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
  unsigned long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  if (!negative) return static_cast<long long>(value);
  return value == 1ULL << 63 ? LLONG_MIN : -static_cast<long long>(value);
}

std::string Range(long long first, long long last) {
  return std::to_string(first) + "," + std::to_string(last) + "\r\n";
}

Expected Model(const std::string& file, long long begin, long long end) {
  Expected expected;
  expected.list = file;
  if (file.empty()) {
    expected.result = kAddPartAlreadyEmpty;
    return expected;
  }
  std::string written;
  int count = 0;
  bool copying = false;
  auto corrupt = [&](const std::string& line, int result) {
    expected.result = result;
    expected.out = "Corrupt part-info file (" + line + ")\r\n";
    expected.errorsAdded = 1;
    expected.temp = written;
    return expected;
  };
  auto write = [&](long long first, long long last) {
    written += Range(first, last);
    ++count;
  };
  for (const std::string& line : ModelLines(file)) {
    if (copying) {
      written += line + "\r\n";
      ++count;
      continue;
    }
    const long long first = ModelNumber(line);
    if (first == 0) return corrupt(line, kAddPartZeroFirst);
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) return corrupt(line, kAddPartNoComma);
    const long long last = ModelNumber(std::string_view(line).substr(comma + 1));
    // The case table, row by row.
    if (first < begin && last < begin) {
      write(first, last);
    } else if (first < begin && last <= end) {
      write(first, begin - 1);
    } else if (first < begin) {
      write(first, begin - 1);
      write(end + 1, last);
    } else if (first == begin && last < end) {
    } else if (first == begin && last == end) {
      copying = true;
    } else if (first == begin) {
      write(end + 1, last);
      copying = true;
    } else if (first > end) {
      write(first, last);
      copying = true;
    } else if (last <= end) {
    } else {
      write(end + 1, last);
      copying = true;
    }
  }
  expected.result = count;
  expected.list = written;
  return expected;
}

// ---- Random lists -------------------------------------------------------------

using Rng = std::mt19937_64;

long long Uniform(Rng& rng, long long low, long long high) {
  return std::uniform_int_distribution<long long>(low, high)(rng);
}

bool Chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

std::string Digits(Rng& rng, int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + Uniform(rng, 0, 9));
  return digits;
}

// One line of the list for the range first..last with its line end, now and
// then written in one of the ways that this program never writes but that
// the rules still read somehow, or spoilt outright.
std::string ListLine(Rng& rng, long long first, long long last, double oddity) {
  std::string line = Range(first, last);
  if (!Chance(rng, oddity)) return line;
  const std::string plain = std::to_string(first) + "," + std::to_string(last);
  const auto at = [&](const std::string& text) {
    return static_cast<std::size_t>(Uniform(rng, 0, static_cast<long long>(text.size())));
  };
  switch (Uniform(rng, 0, 19)) {
    case 0:
      return plain + "\n";
    case 1:
      return plain;  // no line end: the list may end here, or run on
    case 2: {
      std::string text = plain + "\r\n";
      text.insert(at(text), 1, '\0');
      return text;
    }
    case 3: {
      std::string text = plain;
      text.insert(at(text), 1, '\r');
      return text + "\r\n";
    }
    case 4:
      return plain + "\r\r\n";
    case 5:
      return std::to_string(first) + "\r\n";
    case 6:
      return "0," + std::to_string(last) + "\r\n";
    case 7:
      return std::string(Chance(rng, 0.5) ? " " : "\t") + plain + "\r\n";
    case 8:
      return (Chance(rng, 0.5) ? "+" : "-") + plain + "\r\n";
    case 9:
      return "00" + std::to_string(first) + ",0" + std::to_string(last) + "\r\n";
    case 10: {
      // Trailing bytes, among them the neighbours of the digits.
      const char* tails[] = {"x", " ,7", ":", "/", ":5", "?"};
      return plain + tails[Uniform(rng, 0, 5)] + "\r\n";
    }
    case 11:
      return Chance(rng, 0.5) ? "\r\n" : "abc\r\n";
    case 12: {
      // Numbers at and beyond 18 digits, where reading them may clamp.
      auto number = [&] {
        const auto count = static_cast<std::size_t>(Uniform(rng, 17, 24));
        return Chance(rng, 0.5) ? std::string(count, '9')
                                : std::to_string(Uniform(rng, 1, 9)) + Digits(rng, count - 1);
      };
      return number() + "," + number() + "\r\n";
    }
    case 13: {
      // Longer than a piece: read as two or three lines, each cut alone.
      std::string text =
          plain + std::string(static_cast<std::size_t>(Uniform(rng, 960, 2100)), ' ');
      return text + (Chance(rng, 0.5) ? Range(first, last) : "\r\n");
    }
    case 14: {
      std::string text = plain + "\r\n";
      text.insert(at(text), 1, '\n');
      return text;
    }
    case 15:
      return "\r" + plain + "\r\n";
    case 16:
      return plain + std::string("\0\r\n", 3);
    case 17:
      // Out of order: ends before it begins, or lies before the lines above.
      return Range(last, first);
    case 18:
      return Range(Uniform(rng, 1, first), Uniform(rng, 0, first));
    default: {
      // A line of 997 to 1001 bytes: at the piece's limit.
      std::string text = plain + ",";
      text += std::string(static_cast<std::size_t>(Uniform(rng, 994, 998)) - text.size(), '9');
      return text + "\r\n";
    }
  }
}

struct Case {
  std::string list;
  long long begin;
  long long end;
};

// A list of `lines` ascending ranges, with odd lines at the rate `oddity`, and
// a part that meets it somewhere (or nowhere).
Case RandomCase(Rng& rng, int lines, double oddity) {
  const long long scale = Chance(rng, 0.2) ? 1'000'000'000'000LL : Uniform(rng, 2, 5000);
  std::vector<std::pair<long long, long long>> ranges;
  long long position = Uniform(rng, 1, scale);
  Case made;
  for (int i = 0; i < lines; ++i) {
    const long long first = position + (i == 0 ? 0 : Uniform(rng, 1, scale));
    const long long last = first + Uniform(rng, 0, scale);
    ranges.emplace_back(first, last);
    made.list += ListLine(rng, first, last, oddity);
    position = last + 1;
  }
  auto edge = [&](bool start) {
    if (ranges.empty() || Chance(rng, 0.2)) return Uniform(rng, 1, position + scale);
    const auto& range = ranges[static_cast<std::size_t>(Uniform(rng, 0, lines - 1))];
    switch (Uniform(rng, 0, 3)) {
      case 0:
        return range.first;
      case 1:
        return range.second;
      case 2:
        return (start ? range.first : range.second) + (Chance(rng, 0.5) ? 1 : -1);
      default:
        return Uniform(rng, range.first, range.second);
    }
  };
  made.begin = edge(true);
  made.end = Chance(rng, 0.1) ? made.begin - 1 : std::max(made.begin, edge(false));
  if (Chance(rng, 0.1)) made.end = made.begin;
  return made;
}

// ---- The comparison -----------------------------------------------------------

class AddPartDifferentialTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cwd_.entered()) << scratch_.path(); }
  void TearDown() override { decodeState = DecodeState{}; }

  // Runs AddPart on `made` and compares everything it leaves with the model.
  void Compare(const Case& made, const std::string& what) {
    SCOPED_TRACE(what + ", part " + std::to_string(made.begin) + "-" + std::to_string(made.end));
    ::unlink(kTemporary);
    WriteFile(kInfo, made.list);
    decodeState = DecodeState{};
    const Expected expected = Model(made.list, made.begin, made.end);

    FlushOutput();
    testing::internal::CaptureStdout();
    const int result = AddPart(kInfo, made.begin, made.end);
    FlushOutput();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, expected.result);
    EXPECT_EQ(out, expected.out) << AsLiteral(out);
    EXPECT_EQ(decodeState.errorCount, expected.errorsAdded);
    const std::string list = ReadFile(kInfo);
    if (list.size() < 4000 && made.list.size() < 4000) {
      EXPECT_EQ(list, expected.list)
          << "before: " << AsLiteral(made.list) << "\nafter: " << AsLiteral(list);
    } else {
      EXPECT_TRUE(list == expected.list)
          << "the list of " << made.list.size() << " bytes differs; " << list.size()
          << " bytes instead of " << expected.list.size();
    }
    if (expected.temp) {
      EXPECT_TRUE(ReadFile(kTemporary) == *expected.temp)
          << "temporary: " << AsLiteral(ReadFile(kTemporary));
    } else {
      EXPECT_FALSE(Exists(kTemporary));
    }
  }

  ScratchDir scratch_;
  CurrentDirectoryGuard cwd_{scratch_.path()};
};

TEST_F(AddPartDifferentialTest, ShortListsWellFormedAndOdd) {
  const double oddities[] = {0.0, 0.02, 0.15, 0.5};
  for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
    Rng rng(seed);
    const double oddity = oddities[seed % 4];
    const Case made = RandomCase(rng, static_cast<int>(Uniform(rng, 0, 40)), oddity);
    Compare(made, "seed " + std::to_string(seed));
    if (HasFailure()) return;
  }
}

// Lists of a few MiB: lines run across the reads of the list and across the
// buffers that the new list is gathered in. Odd lines crowd around the places
// where the first reads end.
TEST_F(AddPartDifferentialTest, LongListsAcrossReadsAndWrites) {
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    Rng rng(seed * 7919);
    Case made = RandomCase(rng, 160'000, 0.0);
    const bool odd = seed % 2 == 0;
    if (odd) {
      // Benign odd lines (blanks, signs, zeros, long ones) near 1 and 2 MiB,
      // so that the cut still reads past them.
      std::string list;
      std::size_t lineStart = 0;
      for (std::size_t i = 0; i < made.list.size(); ++i) {
        if (made.list[i] != '\n') continue;
        const std::string line = made.list.substr(lineStart, i + 1 - lineStart);
        const auto distance = [&](std::size_t mark) {
          return lineStart > mark ? lineStart - mark : mark - lineStart;
        };
        if ((distance(1 << 20) < 4000 || distance(2 << 20) < 4000) && Chance(rng, 0.5)) {
          const long long first = ModelNumber(line);
          const long long last = ModelNumber(line.substr(line.find(',') + 1));
          const char* benign[] = {" ", "+", "00", "\t"};
          if (Chance(rng, 0.3)) {
            list += std::to_string(first) + "," + std::to_string(last) +
                    std::string(static_cast<std::size_t>(Uniform(rng, 960, 1200)), ' ') + "\r\n";
          } else {
            list += benign[Uniform(rng, 0, 3)] + line;
          }
        } else {
          list += line;
        }
        lineStart = i + 1;
      }
      made.list = list;
    }
    // The part: near the start (the rest copied), near the end (all read), or between.
    Rng partRng(seed);
    const long long lastPosition = ModelNumber(made.list.substr(made.list.rfind(',') + 1));
    switch (seed % 4) {
      case 0:
        made.begin = Uniform(partRng, 1, 1000);
        break;
      case 1:
        made.begin = lastPosition - Uniform(partRng, 0, 1000);
        break;
      default:
        made.begin = Uniform(partRng, 1, lastPosition);
    }
    made.end = made.begin + Uniform(partRng, 0, 100000);
    Compare(made, "long list, seed " + std::to_string(seed) + (odd ? ", odd lines" : ""));
  }
}

}  // namespace
}  // namespace vorl
