// Calls of the GNU C library that the C runtime of Windows lacks, given to
// every translation unit of the Windows build (-include), so that the shared
// code needs no test of the system it is built for.
#pragma once

#include <cstddef>

// The last `c` in the first `length` bytes at `data`, or nullptr.
inline void* memrchr(const void* data, int c, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (length > 0) {
    if (bytes[--length] == static_cast<unsigned char>(c))
      return const_cast<unsigned char*>(bytes + length);
  }
  return nullptr;
}
