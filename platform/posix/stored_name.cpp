#include "platform/stored_name.h"

#include <algorithm>
#include <cstring>

namespace vorl {

// A POSIX name may hold every byte but "/" and NUL, and the scanner has
// dropped everything up to the last "/" already.
std::size_t FormStoredName(const char* announced, char* stored, std::size_t capacity) {
  const std::size_t length = std::strlen(announced);
  const std::size_t kept = std::min(length, capacity - 1);
  std::memcpy(stored, announced, kept);
  stored[kept] = '\0';
  return length;
}

}  // namespace vorl
