// Whole writes and single reads at a handle's position.
#pragma once

#include <cstddef>

#include "platform/io_channel.h"

namespace vorl {

// Writes all `length` bytes at the position of the handle that `descriptor`
// holds, retrying short writes (WriteFile). Returns 0 or the errno of the
// failed write (ENOSPC for a write that the system cut short).
[[nodiscard]] int WriteAll(int descriptor, const char* data, std::size_t length);

// One read at the handle's position (ReadFile): the bytes read, 0 at the end
// (a pipe whose writer has gone ends there too), or the errno of the failure.
[[nodiscard]] IoOutcome ReadSome(int descriptor, char* data, std::size_t length);

}  // namespace vorl
