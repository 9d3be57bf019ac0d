/*
 * Decodes UTF-8 strictly and measures text in terminal columns. TerminalColumns and BytesInColumns
 * walk the text with Utf8Sequence and look each code point up in one sorted table of wide ranges.
 * A byte that starts no valid sequence counts as one column and is stepped over alone, so both
 * walks move on over broken text and agree on its width. Nothing is kept between calls.
 */
#include "platform/terminal_text.h"

#include <algorithm>
#include <iterator>

namespace vorl {
namespace {

// Both ends are inclusive. The table of these must stay sorted and free of overlaps, because
// CharacterColumns searches it by halves.
struct Range {
  char32_t first;
  char32_t last;
};

// East Asian Wide and Fullwidth characters (Unicode's EastAsianWidth W and F),
// taken by blocks: a block counted wide that holds a few narrow characters
// makes a line shorter than it could be, never wider than the terminal.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x16FF0, 0x16FF1}, {0x17000, 0x18CFF}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

bool Continues(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// Leaves `code` untouched when it returns 0. For E2 82 AC the lead gives 0x2, the next byte makes
// it 0x82 and the last 0x20AC.
std::size_t Utf8Sequence(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length;
  char32_t value;
  char32_t least;  // the smallest code point of this length: below it is overlong
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // C0 and C1 are not accepted as leads, since they could only begin overlong forms of code
    // points below 0x80.
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads text[i] without a check of its own.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!Continues(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  // The lead alone does not settle validity: E0 80 80 decodes to 0, ED A0 80 to the surrogate
  // 0xD800, and F4 90 80 80 to 0x110000.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code = value;
  return length;
}

std::string ShownText(std::string_view text, Unsafe unsafe) {
  std::string shown;
  shown.reserve(text.size());
  ForEachShownPiece(text, unsafe, [&shown](std::string_view piece) { shown += piece; });
  return shown;
}

int CharacterColumns(char32_t code) {
  // Keeps `after` past the table's first range, so that std::prev below has a range to give.
  if (code < kWide[0].first) return 1;
  const Range* after = std::upper_bound(std::begin(kWide), std::end(kWide), code,
                                        [](char32_t c, const Range& r) { return c < r.first; });
  // For 0x303F, `after` is the range from 0x3041; the one before it ends at 0x303E, so the answer
  // is 1.
  return code <= std::prev(after)->last ? 2 : 1;
}

std::size_t TerminalColumns(std::string_view text) {
  std::size_t columns = 0;
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(text, code);
    columns += length == 0 ? 1 : static_cast<std::size_t>(CharacterColumns(code));
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return columns;
}

std::size_t BytesInColumns(std::string_view text, std::size_t columns) {
  std::size_t at = 0;
  std::size_t used = 0;
  while (at < text.size()) {
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(text.substr(at), code);
    const std::size_t width = length == 0 ? 1 : static_cast<std::size_t>(CharacterColumns(code));
    // A wide character that would straddle the limit is left out whole: of two in 3 columns, only
    // the first fits.
    if (used + width > columns) break;
    used += width;
    at += length == 0 ? 1 : length;
  }
  return at;
}

}  // namespace vorl
