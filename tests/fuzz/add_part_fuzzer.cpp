// Fuzz target: AddPart over an arbitrary part-info file and part range.
// The first two bytes of the input are begin and end (signed, -128 to 127),
// the rest is the content of the part-info file. The result and the new
// content are compared with a plain rewriting of the rules (lines read in
// pieces of at most 999 bytes, cut at the first zero byte, the last LF and the
// last CR; decimal numbers clamped to 64 bits; the case table; the copy
// switch), and where the list is well formed (canonical "a,b" lines in
// ascending order without overlap, 1 <= begin <= end) also with the set of
// missing positions: each range less the part. A result below 0 must leave the
// part-info file unchanged, and a result of 0 or more must replace it and
// leave no temporary file.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/decode_state.h"
#include "parts/add_part.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

using vorl::fuzz::Escaped;
using vorl::fuzz::Fail;

constexpr std::size_t kPiece = 999;  // the part-info line bound less its terminator

struct Range {
  long long first;
  long long last;
};

// The lines as the part-info reader gives them.
std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t length = std::min(kPiece, content.size() - at);
    const std::size_t lineFeed = content.find('\n', at);
    if (lineFeed != std::string::npos && lineFeed - at < length) length = lineFeed - at + 1;
    std::string line = content.substr(at, length);
    at += length;
    line = line.substr(0, line.find('\0'));
    if (const std::size_t cut = line.rfind('\n'); cut != std::string::npos) line.erase(cut);
    if (const std::size_t cut = line.rfind('\r'); cut != std::string::npos) line.erase(cut);
    lines.push_back(line);
  }
  return lines;
}

// White space, one sign, digits; clamped to the range of long long.
long long Decimal(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? 1ull + LLONG_MAX : LLONG_MAX;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const unsigned digit = static_cast<unsigned>(*text - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (!negative) return static_cast<long long>(magnitude);
  return magnitude == 1ull + LLONG_MAX ? LLONG_MIN : -static_cast<long long>(magnitude);
}

std::string RangeLine(long long first, long long last) {
  return std::to_string(first) + "," + std::to_string(last) + "\r\n";
}

struct Expected {
  int result;
  std::string content;  // the new part-info file when result >= 0
};

Expected Reference(const std::string& content, long long begin, long long end) {
  if (content.empty()) return {vorl::kAddPartAlreadyEmpty, content};
  Expected expected{0, ""};
  bool copying = false;
  for (const std::string& line : Lines(content)) {
    if (copying) {
      expected.content += line + "\r\n";
      ++expected.result;
      continue;
    }
    const long long first = Decimal(line.c_str());
    if (first == 0) return {vorl::kAddPartZeroFirst, content};
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) return {vorl::kAddPartNoComma, content};
    const long long last = Decimal(line.c_str() + comma + 1);
    std::vector<Range> kept;
    if (first < begin) {
      if (last < begin) {
        kept = {{first, last}};
      } else if (last <= end) {
        kept = {{first, begin - 1}};
      } else {
        kept = {{first, begin - 1}, {end + 1, last}};
      }
    } else if (first == begin) {
      if (last > end) kept = {{end + 1, last}};
      copying = last >= end;
    } else if (first > end) {
      kept = {{first, last}};
      copying = true;
    } else if (last > end) {
      kept = {{end + 1, last}};
      copying = true;
    }
    for (const Range& range : kept) expected.content += RangeLine(range.first, range.last);
    expected.result += static_cast<int>(kept.size());
  }
  return expected;
}

// The ranges of a well-formed list, or false.
bool WellFormed(const std::string& content, std::vector<Range>& ranges) {
  for (const std::string& line : Lines(content)) {
    long long first = 0;
    long long last = 0;
    if (std::sscanf(line.c_str(), "%lld,%lld", &first, &last) != 2 ||
        std::to_string(first) + "," + std::to_string(last) != line || first < 1 || first > last ||
        (!ranges.empty() && first <= ranges.back().last)) {
      return false;
    }
    ranges.push_back({first, last});
  }
  return !ranges.empty();
}

std::string RemoveFromRanges(const std::vector<Range>& ranges, long long begin, long long end) {
  std::string list;
  for (const Range& range : ranges) {
    if (range.first < begin) list += RangeLine(range.first, std::min(range.last, begin - 1));
    if (range.last > end) list += RangeLine(std::max(range.first, end + 1), range.last);
  }
  return list;
}

int CountLines(const std::string& list) {
  int count = 0;
  for (char c : list) count += c == '\n';
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorl::fuzz::ScratchRoot();
  const int null = ::open("/dev/null", O_WRONLY);
  std::fflush(stdout);
  if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) Fail("cannot silence standard output");
  ::close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const long long begin = static_cast<std::int8_t>(data[0]);
  const long long end = static_cast<std::int8_t>(data[1]);
  const std::string content(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string& root = vorl::fuzz::ScratchRoot();
  const std::string path = root + "/p.dec";
  vorl::fuzz::EmptyDirectory(root);
  if (!vorl::fuzz::WriteWholeFile(path, data + 2, size - 2)) Fail("cannot write %s", path.c_str());

  vorl::decodeState = vorl::DecodeState{};
  const int result = vorl::AddPart(path.c_str(), begin, end);
  const Expected expected = Reference(content, begin, end);
  if (result != expected.result) {
    Fail("AddPart gave %d, expected %d, part %lld-%lld, list \"%s\"", result, expected.result,
         begin, end, Escaped(content).c_str());
  }
  const bool counted = result == vorl::kAddPartZeroFirst || result == vorl::kAddPartNoComma;
  if (vorl::decodeState.errorCount != (counted ? 1 : 0)) {
    Fail("errorCount %d after result %d", vorl::decodeState.errorCount, result);
  }
  std::string after;
  if (!vorl::fuzz::ReadWholeFile(path, after)) Fail("the part-info file is gone");
  const std::string wanted = result >= 0 ? expected.content : content;
  if (after != wanted) {
    Fail("part %lld-%lld, list \"%s\": left \"%s\", expected \"%s\"", begin, end,
         Escaped(content).c_str(), Escaped(after).c_str(), Escaped(wanted).c_str());
  }
  std::vector<Range> ranges;
  if (begin >= 1 && begin <= end && WellFormed(content, ranges)) {
    const std::string model = RemoveFromRanges(ranges, begin, end);
    if (after != model || result != CountLines(model)) {
      Fail("part %lld-%lld, list \"%s\": left \"%s\" (%d), the missing positions give \"%s\"",
           begin, end, Escaped(content).c_str(), Escaped(after).c_str(), result,
           Escaped(model).c_str());
    }
  }
  const std::vector<std::string> names = vorl::fuzz::ListNames(root);
  const bool temporaryMayStay = counted && names.size() == 2 && names[1] == "p.dec.des";
  if (names.size() != 1 && !temporaryMayStay) {
    Fail("files beside the part-info file after result %d: %s", result,
         Escaped(names.back()).c_str());
  }
  return 0;
}
