// Reading the decimal numbers of header, part and part-info lines.
#pragma once

#include <cstdint>

namespace vorl {

// Value of the decimal number at the start of `text`: white space skipped, one
// optional sign, then digits up to the first other character; no digit gives 0.
// Values beyond the 64-bit range are clamped to it.
[[nodiscard]] long long ReadDecimal(const char* text);

// The same, clamped to the 32-bit range.
[[nodiscard]] std::int32_t ReadDecimal32(const char* text);

}  // namespace vorl
