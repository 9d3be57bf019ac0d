// Whole writes and single reads at a descriptor's position.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace vorl {

// Writes all `length` bytes at the descriptor's position, retrying short and
// interrupted writes (write). Returns 0 or the errno of the failed write
// (ENOSPC for a write that the system cut short).
[[nodiscard]] int WriteAll(int descriptor, const char* data, std::size_t length);

// One read at the descriptor's position, retried when interrupted (read): the
// byte count, 0 at the end, or -1 with errno set.
[[nodiscard]] ssize_t ReadSome(int descriptor, char* data, std::size_t length);

}  // namespace vorl
