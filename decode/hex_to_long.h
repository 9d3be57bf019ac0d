// Reading the hexadecimal CRC of a trailer.
#pragma once

#include <cstdint>

namespace vorl {

// Value of the hexadecimal digits at the start of `text`, up to the first other
// character; only the last eight digits count. No digit gives 0; a null
// `text` gives 0xFFFFFFFF.
[[nodiscard]] std::uint32_t HexToLong(const char* text);

}  // namespace vorl
