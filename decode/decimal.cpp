#include "decode/decimal.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace vorl {

// strtoll reads exactly this form (white space, sign, decimal digits) and
// clamps what does not fit instead of overflowing. The program never sets a
// locale, so white space is that of the C locale.
long long ReadDecimal(const char* text) {
  const int savedErrno = errno;
  const long long value = std::strtoll(text, nullptr, 10);
  errno = savedErrno;
  return value;
}

std::int32_t ReadDecimal32(const char* text) {
  const long long value = ReadDecimal(text);
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace vorl
