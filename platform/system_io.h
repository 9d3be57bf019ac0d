// Whole writes and single reads at a descriptor's position: the two calls that
// move a File's bytes, made by each system in its own way.
#pragma once

#include <cstddef>

#include "platform/io_channel.h"

namespace vorl {

// Writes all `length` bytes at the descriptor's position, retrying short and
// interrupted writes. Returns 0 or the errno of the failed write (ENOSPC for a
// write that the system cut short).
[[nodiscard]] int WriteAll(int descriptor, const char* data, std::size_t length);

// One read of up to `length` bytes at the descriptor's position, retried when
// interrupted: the bytes read (0 at the end; a pipe whose writer has gone ends
// there too), or the errno of the failure.
[[nodiscard]] IoOutcome ReadSome(int descriptor, char* data, std::size_t length);

}  // namespace vorl
