// The part-info file of a multipart posting: its lines and its first content.
#pragma once

#include <cstddef>

namespace vorl {

// Room for one line "first,last\r\n" of two 64-bit numbers.
constexpr std::size_t kRangeLineCapacity = 48;

// Formats the range line "%lld,%lld\r\n" into `out` (kRangeLineCapacity bytes)
// and returns its length.
std::size_t FormatRangeLine(char* out, long long first, long long last);

// Path of the temporary part file: `partInfoPath` + ".des", into `out`
// (`capacity` bytes). Returns false when it would not fit.
[[nodiscard]] bool FormTemporaryPartPath(char* out, std::size_t capacity, const char* partInfoPath);

// Creates the part-info file of a new posting, listing 1..`fileSize` as
// missing: the line goes to the temporary part file, which is then renamed over
// `partInfoPath`, so no one ever sees an empty or half-written record. On a
// failure the temporary file is removed. Returns 0 or the errno of the failure.
[[nodiscard]] int CreatePartInfoFile(const char* partInfoPath, long long fileSize);

}  // namespace vorl
