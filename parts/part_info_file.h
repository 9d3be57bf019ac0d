// The part-info file of a multipart posting: its lines and its first content.
#pragma once

#include <cstddef>

namespace vorl {

// Room for one line "first,last\r\n" of two 64-bit numbers.
constexpr std::size_t kRangeLineCapacity = 48;

// Formats the range line "%lld,%lld\r\n" into `out` (kRangeLineCapacity bytes)
// and returns its length.
std::size_t FormatRangeLine(char* out, long long first, long long last);

// Reading the list where it lies in the read buffer. Lines are read as ReadLine
// reads them with the bound kPartInfoLineBound; these find the lines for which
// that reading, and writing them again, changes nothing, so that they can be
// passed on as they stand, many at a time.

// Reads a range line at the start of `text` (`size` bytes) written exactly as
// FormatRangeLine writes it: first from 1, last from 0, each of at most 18
// digits without a leading zero, no sign, no blank, then CR LF. Sets `first`
// and `last` and returns the line's length with its line end; returns 0 (and
// leaves both alone) when the bytes hold anything else or end before the line.
[[nodiscard]] std::size_t ReadPlainRangeLine(const char* text, std::size_t size, long long& first,
                                             long long& last);

// Length of the longest run of whole lines at the start of `text` (`size`
// bytes) that reading and then writing each followed by CR LF leaves as they
// are: each line ends with CR LF (the last CR, where ReadLine cuts it), holds
// no zero byte, and has at most kPartInfoLineBound - 1 bytes with its line
// end. Adds the run's lines to `lineCount`.
[[nodiscard]] std::size_t MeasureVerbatimLines(const char* text, std::size_t size, int& lineCount);

// Path of the temporary part file: `partInfoPath` + ".des", into `out`
// (`capacity` bytes). Returns false when it would not fit.
[[nodiscard]] bool FormTemporaryPartPath(char* out, std::size_t capacity, const char* partInfoPath);

// Creates the part-info file of a new posting, listing 1..`fileSize` as
// missing: the line goes to the temporary part file, which is then renamed over
// `partInfoPath`, so no one ever sees an empty or half-written record. On a
// failure the temporary file is removed. Returns 0 or the errno of the failure.
[[nodiscard]] int CreatePartInfoFile(const char* partInfoPath, long long fileSize);

}  // namespace vorl
