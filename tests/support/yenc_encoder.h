// A small yEnc encoder for making test inputs, and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::test {

struct EncodeOptions {
  int lineLength = 128;                 // encoded characters per data line (an escape may add one)
  std::string lineEnd = "\r\n";         // "\r\n" or "\n"
  bool escapeWhitespaceAtEdges = true;  // escape TAB and blank at the start and end of a line
  bool escapeLeadingDot = true;         // escape "." at the start of a line
};

// CRC-32 (the standard one, 0xCBF43926 for "123456789") of `data`, computed
// independently of the program's own code.
std::uint32_t ReferenceCrc32(std::string_view data);

// The data lines of `data`, each ended by options.lineEnd. The critical bytes
// NUL, LF, CR and "=" are always escaped.
std::string EncodeLines(std::string_view data, const EncodeOptions& options = {});

// The characters of one data line that holds `data`, without a line end: each
// byte plus 42, the critical bytes escaped, and any other byte escaped as
// well where the byte of `escapeAlso` at the same place is not zero. Made for
// the line kernels' tests, which take any characters as a line.
std::string EncodeLine(std::string_view data, std::string_view escapeAlso = {});

// Data lines of at least `size` characters, made for the kernels' tests and
// benchmarks: the bytes of `data` in turn (from its start again when they run
// out), each plus 42, the critical bytes escaped, and every other byte whose
// escape is harmless (its escaped form no NUL, CR or LF, and no "=y" at a
// line start) escaped as well where the byte of `chance` at the same place is
// below `escapesIn256` (256 escapes them all). A line ends once it holds
// `lineLength` characters, with `lineEnd`; the text ends with a whole line,
// and every line of it decodes the same alone as in a run of lines.
std::string EncodeLinesToSize(std::string_view data, std::string_view chance, unsigned escapesIn256,
                              std::size_t lineLength, std::string_view lineEnd, std::size_t size);

// The lines around the data lines, each ended by options.lineEnd. Of a
// single-part block: "=ybegin line=L size=N name=NAME" and
// "=yend size=N crc32=xxxxxxxx"; of a part: "=ybegin part=P line=L size=N
// name=NAME" with "=ypart begin=B end=E", and "=yend size=S part=P pcrc32=xxxxxxxx".
std::string SinglePartHeader(long long size, std::string_view name,
                             const EncodeOptions& options = {});
std::string SinglePartTrailer(long long size, std::uint32_t crc, const EncodeOptions& options = {});
std::string PartHeader(int partNumber, long long size, std::string_view name, long long begin,
                       long long end, const EncodeOptions& options = {});
std::string PartTrailer(int partNumber, long long dataSize, std::uint32_t crc,
                        const EncodeOptions& options = {});

// A whole single-part block:
// "=ybegin line=L size=N name=NAME", data lines, "=yend size=N crc32=xxxxxxxx".
std::string EncodeSinglePart(std::string_view data, std::string_view name,
                             const EncodeOptions& options = {});

// One part of a multipart posting of `whole` bytes: the bytes
// whole[begin - 1 .. end - 1] (1-based, inclusive) as
// "=ybegin part=P line=L size=N name=NAME", "=ypart begin=B end=E", data lines,
// "=yend size=S part=P pcrc32=xxxxxxxx".
std::string EncodePart(std::string_view whole, std::string_view name, int partNumber,
                       long long begin, long long end, const EncodeOptions& options = {});

// Every part of `whole` split into parts of `partSize` bytes (the last one
// shorter), numbered from 1, in order.
std::vector<std::string> EncodeMultipart(std::string_view whole, std::string_view name,
                                         long long partSize, const EncodeOptions& options = {});

}  // namespace vorl::test
