// The test encoder is deliberately plain: it writes one character at a time, so
// that what it produces is easy to reason about when a decoding test fails.

#include "tests/support/yenc_encoder.h"

#include <algorithm>
#include <cstdio>

namespace vorl::test {
namespace {

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// Takes the byte after 42 has been added, not the raw one: raw 214 is critical because it encodes
// to 0.
bool IsCritical(unsigned char encoded) {
  return encoded == 0 || encoded == '\n' || encoded == '\r' || encoded == '=';
}

}  // namespace

std::uint32_t ReferenceCrc32(std::string_view data) {
  // Bit by bit on purpose: a table-driven version would share its shape with the
  // program's own and could share its mistakes.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    // The byte enters at the low end of the register, as this CRC takes the lowest bit first. The
    // constant below is the CRC-32 polynomial in that same reversed bit order.
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  // The final inversion turns the untouched start value into 0, which is the CRC of empty data.
  return ~crc;
}

std::string EncodeLines(std::string_view data, const EncodeOptions& options) {
  // Lengths below 1 count as 1 here, while the header functions print the option as given.
  const std::size_t lineLength = static_cast<std::size_t>(std::max(options.lineLength, 1));
  std::string out;
  // An estimate that saves reallocations; the string still grows when the data need more escapes.
  out.reserve(data.size() + data.size() / 32 + (data.size() / lineLength + 1) * 3);
  std::size_t column = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The conversion to unsigned char takes the sum modulo 256, so the result is the same whether
    // char is signed or not: 214 is -42 as a signed char, and either way the sum becomes 0.
    const unsigned char encoded = static_cast<unsigned char>(data[i] + 42);
    const bool atStart = column == 0;
    // A character ends its line when it fills the line or is the last one.
    const bool atEnd = column + 1 >= lineLength || i + 1 == data.size();
    bool escape = IsCritical(encoded);
    if (options.escapeWhitespaceAtEdges && (encoded == '\t' || encoded == ' ') &&
        (atStart || atEnd)) {
      escape = true;
    }
    if (options.escapeLeadingDot && encoded == '.' && atStart) escape = true;
    if (escape) {
      out += '=';
      out += static_cast<char>(encoded + 64);
      // Both characters of the pair count, and they are written together, so a pair is never
      // split. At length 3, a pair after "ab" brings the column to 4 and the line ends one
      // character over.
      column += 2;
    } else {
      out += static_cast<char>(encoded);
      column += 1;
    }
    if (column >= lineLength) {
      out += options.lineEnd;
      column = 0;
    }
  }
  // Ends a last line that is not full. A line filled exactly was ended in the loop and left the
  // column at 0, so no empty line follows.
  if (column > 0) out += options.lineEnd;
  return out;
}

// Encodes one line without wrapping or a line end, and applies no rule for blanks or dots. A
// nonzero byte in `escapeAlso` forces an escape of the data byte at the same position, and
// positions past its end are left to the critical check. Data encoding to "ab" with the mask {0,
// 1} gives "a=" and then byte 162 (98 + 64).
std::string EncodeLine(std::string_view data, std::string_view escapeAlso) {
  std::string line;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const unsigned char encoded = static_cast<unsigned char>(data[i] + 42);
    if (IsCritical(encoded) || (i < escapeAlso.size() && escapeAlso[i] != '\0')) {
      line += '=';
      line += static_cast<char>(encoded + 64);
    } else {
      line += static_cast<char>(encoded);
    }
  }
  return line;
}

// The size is printed as given, with no data to compare it to, so a caller can announce a wrong
// one. The name comes last because it may hold blanks and runs to the end of the line.
std::string SinglePartHeader(long long size, std::string_view name, const EncodeOptions& options) {
  std::string out = "=ybegin line=" + std::to_string(options.lineLength) +
                    " size=" + std::to_string(size) + " name=";
  out += name;
  out += options.lineEnd;
  return out;
}

std::string SinglePartTrailer(long long size, std::uint32_t crc, const EncodeOptions& options) {
  return "=yend size=" + std::to_string(size) + " crc32=" + Hex8(crc) + options.lineEnd;
}

// Writes two lines. `size` is that of the whole posting, while `begin` and `end` are the part's
// first and last byte, counted from 1.
std::string PartHeader(int partNumber, long long size, std::string_view name, long long begin,
                       long long end, const EncodeOptions& options) {
  std::string out = "=ybegin part=" + std::to_string(partNumber) +
                    " line=" + std::to_string(options.lineLength) +
                    " size=" + std::to_string(size) + " name=";
  out += name;
  out += options.lineEnd;
  out += "=ypart begin=" + std::to_string(begin) + " end=" + std::to_string(end);
  out += options.lineEnd;
  return out;
}

// `dataSize` and `crc` cover this part's raw bytes alone, unlike the size in PartHeader.
std::string PartTrailer(int partNumber, long long dataSize, std::uint32_t crc,
                        const EncodeOptions& options) {
  return "=yend size=" + std::to_string(dataSize) + " part=" + std::to_string(partNumber) +
         " pcrc32=" + Hex8(crc) + options.lineEnd;
}

std::string EncodeSinglePart(std::string_view data, std::string_view name,
                             const EncodeOptions& options) {
  const auto size = static_cast<long long>(data.size());
  // Size and CRC are taken from the raw data, so they do not depend on the line length or on which
  // characters are escaped.
  return SinglePartHeader(size, name, options) + EncodeLines(data, options) +
         SinglePartTrailer(size, ReferenceCrc32(data), options);
}

std::string EncodePart(std::string_view whole, std::string_view name, int partNumber,
                       long long begin, long long end, const EncodeOptions& options) {
  // The header states begin and end as given, so tests can announce ranges that do
  // not fit the posting; the data are whatever part of that range lies inside it.
  const long long size = static_cast<long long>(whole.size());
  const long long first = std::max(begin, 1LL);
  const long long last = std::min(end, size);
  std::string_view data;
  // A range wholly outside gives no data: begin 5 on 3 bytes makes first 5 and last 3, and the
  // part is then just its header and a trailer with size=0. The check also keeps impossible
  // offsets and lengths from substr.
  if (first <= last) {
    // Turns the range counted from 1, ends included, into an offset and a length: 5 to 8 becomes
    // offset 4, length 4.
    data = whole.substr(static_cast<std::size_t>(first - 1),
                        static_cast<std::size_t>(last - first + 1));
  }
  return PartHeader(partNumber, size, name, begin, end, options) + EncodeLines(data, options) +
         PartTrailer(partNumber, static_cast<long long>(data.size()), ReferenceCrc32(data),
                     options);
}

std::vector<std::string> EncodeMultipart(std::string_view whole, std::string_view name,
                                         long long partSize, const EncodeOptions& options) {
  // An empty posting has no bytes to put into a part, so it yields no parts.
  const long long size = static_cast<long long>(whole.size());
  // A step of 0 or less would keep the loop from ever reaching the end.
  const long long step = std::max(partSize, 1LL);
  std::vector<std::string> parts;
  int number = 1;
  // `begin` is the first byte of each part, and the last part is cut at the size: with 10 bytes
  // and a step of 4 the parts start at 1, 5 and 9, and the third ends at min(12, 10) = 10.
  for (long long begin = 1; begin <= size; begin += step, ++number) {
    parts.push_back(
        EncodePart(whole, name, number, begin, std::min(begin + step - 1, size), options));
  }
  return parts;
}

// Repeats `data` until the text holds at least `size` bytes, escaping extra characters as `chance`
// directs. The size is checked before each character, so the last pair and its line end can take
// the result up to 1 byte plus one line end beyond it.
std::string EncodeLinesToSize(std::string_view data, std::string_view chance, unsigned escapesIn256,
                              std::size_t lineLength, std::string_view lineEnd, std::size_t size) {
  std::string text;
  // Without data the loop could add nothing, and the remainder below would divide by zero.
  if (data.empty()) return text;
  std::size_t lineSize = 0;
  for (std::size_t i = 0; text.size() < size; ++i) {
    const std::size_t at = i % data.size();
    const auto encoded = static_cast<char>(data[at] + 42);
    const auto escapedForm = static_cast<char>(encoded + 64);
    const bool critical = encoded == '\0' || encoded == '\n' || encoded == '\r' || encoded == '=';
    // A byte of `chance` below the threshold asks for an escape: 0 asks for none, 256 for one at
    // every position that `chance` covers. With evenly spread bytes, 64 asks for about a quarter.
    const bool wanted =
        at < chance.size() &&
        static_cast<unsigned>(static_cast<unsigned char>(chance[at])) < escapesIn256;
    // Refuses an extra escape whose second character would itself break the line, as 202 + 64
    // wraps to 10, a line feed. At a line's start it also refuses "y" (57 + 64 = 121), since "=y"
    // there marks a yEnc keyword line. Critical characters are escaped regardless and give none of
    // these.
    const bool harmless = escapedForm != '\0' && escapedForm != '\n' && escapedForm != '\r' &&
                          (lineSize > 0 || escapedForm != 'y');
    if (critical || (wanted && harmless)) {
      text += '=';
      text += escapedForm;
      lineSize += 2;
    } else {
      text += encoded;
      ++lineSize;
    }
    if (lineSize >= lineLength) {
      text += lineEnd;
      lineSize = 0;
    }
  }
  // Ends a line that was still open when the size was reached, so the text always ends with a
  // whole line.
  if (lineSize > 0) text += lineEnd;
  return text;
}

}  // namespace vorl::test
